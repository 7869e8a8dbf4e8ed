#pragma once
// Whether every text of a form shows whole in the form's own font: each label, button, check box
// and group box title is measured with its font metrics against the room its control gives it
// (the style's contents rectangle of a button, the text area beside a check box's indicator, the
// title area of a group box), and each control must lie inside its parent. Labels that wrap must
// hold all their lines; labels that shorten user data by design (TElidedLabel) must show the
// middle-elided text with the whole text in their tool tip.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolTip>
#include <string>
#include <vector>

#include "translate/Telidedlabel.h"
#include "translate/Timage.h"

namespace kvtest {

// One text that does not show whole: "Form/Control (language): why".
using TFitProblems = std::vector<std::string>;

class FormTextFit {
  public:
    explicit FormTextFit(std::string where) : Where(std::move(where)) {}

    // Checks every label, button, check box and group box of `form` (hidden ones too: they show
    // their text when the form shows them).
    void CheckForm(QWidget& form) {
        for (QWidget* widget : form.findChildren<QWidget*>()) {
            if (widget->window() == &form) {  // not a tool tip or a box it opened
                CheckControl(*widget);
            }
        }
    }

    void CheckControl(QWidget& widget) {
        if (auto* elided = qobject_cast<kv::TElidedLabel*>(&widget)) {
            CheckElided(*elided);
        } else if (qobject_cast<TImage*>(&widget) != nullptr) {
            return;  // a picture
        } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
            CheckLabel(*label);
        } else if (auto* box = qobject_cast<QCheckBox*>(&widget)) {
            CheckCheckBox(*box);
        } else if (auto* button = qobject_cast<QPushButton*>(&widget)) {
            CheckButton(*button);
        } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
            CheckGroupBox(*group);
        } else {
            return;
        }
        CheckInsideParent(widget);
    }

    TFitProblems Problems;

  private:
    void Problem(const QWidget& widget, const QString& why) {
        Problems.push_back(Where + "/" + widget.objectName().toStdString() + ": " +
                           why.toStdString());
    }
    static QString Size(int width, int height) { return QString("%1 x %2").arg(width).arg(height); }
    // The text as it is drawn: an '&' marks the mnemonic and is not drawn.
    static QSize TextSize(const QFontMetrics& metrics, const QString& text) {
        return metrics.size(Qt::TextShowMnemonic, text);
    }
    void NeedRoom(const QWidget& widget, const QString& text, QSize needed, QSize room) {
        if (needed.width() > room.width() || needed.height() > room.height()) {
            Problem(widget, "\"" + text + "\" needs " + Size(needed.width(), needed.height()) +
                                ", has " + Size(room.width(), room.height()));
        }
    }

    void CheckLabel(const QLabel& label) {
        const QString text = label.text();
        if (text.isEmpty()) {
            return;
        }
        const QFontMetrics metrics(label.font());
        const QRect room = label.contentsRect();
        if (!label.wordWrap()) {
            const QSize needed =
                label.buddy() != nullptr ? TextSize(metrics, text) : metrics.size(0, text);
            NeedRoom(label, text, needed, room.size());
            return;
        }
        // Wrapped: every word fits a line and all the lines fit the height.
        for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room.width()) {
                Problem(label,
                        "the word \"" + word + "\" is wider than " + QString::number(room.width()));
            }
        }
        const int height = label.heightForWidth(label.width());
        if (height > label.height()) {
            Problem(label, "\"" + text + "\" wraps to " + QString::number(height) +
                               " pixels, has " + QString::number(label.height()));
        }
    }

    void CheckElided(const kv::TElidedLabel& label) {
        const QString text = label.text();
        if (text.isEmpty()) {
            return;
        }
        const QFontMetrics metrics(label.font());
        const QString shown = label.ShownText();
        const bool fits = label.wordWrap()
                              ? label.heightForWidth(label.width()) <= label.height()
                              : metrics.horizontalAdvance(text) <= label.contentsRect().width();
        if (fits) {
            if (shown != text) {
                Problem(label, "\"" + text + "\" fits but is shown as \"" + shown + "\"");
            }
            return;
        }
        if (!label.wordWrap()) {
            const QString expected =
                metrics.elidedText(text, Qt::ElideMiddle, label.contentsRect().width());
            if (shown != expected) {
                Problem(label, "\"" + text + "\" is shown as \"" + shown + "\", not as \"" +
                                   expected + "\"");
            }
        } else {
            // Cut between its first and its last lines: the sentence that says what failed and
            // the reason stay in view.
            const QStringList lines = shown.split('\n');
            if (lines.size() < 3 || !text.startsWith(lines.front()) ||
                !text.endsWith(lines.back()) || !lines.contains(QString(u'\u2026'))) {
                Problem(label, "\"" + text + "\" is shown as \"" + shown + "\"");
            }
        }
        const QSize needed = metrics.size(0, shown);
        NeedRoom(label, shown, needed, label.contentsRect().size());
        // Hovering shows the whole text.
        QHelpEvent hover(QEvent::ToolTip, label.rect().center(),
                         label.mapToGlobal(label.rect().center()));
        QApplication::sendEvent(const_cast<kv::TElidedLabel*>(&label), &hover);
        if (!hover.isAccepted() || QToolTip::text() != text) {
            Problem(label, "the tool tip holds \"" + QToolTip::text() + "\", not \"" + text + "\"");
        }
        QToolTip::hideText();
    }

    void CheckButton(const QPushButton& button) {
        if (button.text().isEmpty()) {
            return;
        }
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        option.icon = button.icon();
        option.iconSize = button.iconSize();
        if (button.isDefault() || button.autoDefault()) {
            option.features |= QStyleOptionButton::AutoDefaultButton;
        }
        const QRect room =
            button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
        QSize needed = TextSize(QFontMetrics(button.font()), button.text());
        if (!button.icon().isNull()) {
            needed.rwidth() += button.iconSize().width() + 4;  // the icon and its gap
        }
        NeedRoom(button, button.text(), needed, room.size());
    }

    void CheckCheckBox(const QCheckBox& box) {
        QStyleOptionButton option;
        option.initFrom(&box);
        option.text = box.text();
        const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
        // The text area starts after the indicator and its spacing, and ends at the box's edge.
        const QSize available(box.rect().right() - room.left() + 1, box.height());
        NeedRoom(box, box.text(), TextSize(QFontMetrics(box.font()), box.text()), available);
    }

    void CheckGroupBox(const QGroupBox& group) {
        if (group.title().isEmpty()) {
            return;
        }
        QStyleOptionGroupBox option;
        option.initFrom(&group);
        option.text = group.title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = group.style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                          QStyle::SC_GroupBoxLabel, &group);
        if (!group.rect().contains(title)) {
            Problem(group, "the title \"" + group.title() + "\" needs " +
                               QString::number(title.right() + 1) + " pixels, has " +
                               QString::number(group.width()));
        }
    }

    void CheckInsideParent(const QWidget& widget) {
        const QWidget* parent = widget.parentWidget();
        if (parent != nullptr && !widget.isWindow() &&
            !parent->rect().contains(widget.geometry())) {
            const QRect g = widget.geometry();
            Problem(widget, QString("(%1, %2, %3 x %4) is cut by its parent of %5")
                                .arg(g.x())
                                .arg(g.y())
                                .arg(g.width())
                                .arg(g.height())
                                .arg(Size(parent->width(), parent->height())));
        }
    }

    std::string Where;
};

// The font every form is drawn in: its family must be the one installed, so widths are the same
// on every machine.
inline std::string FontProblem(const QWidget& form) {
    const QFontInfo shown(form.font());
    if (shown.family() != "DejaVu Sans" || form.font().pointSize() != 8) {
        return form.objectName().toStdString() + " shows " + shown.family().toStdString() + " " +
               std::to_string(form.font().pointSize()) + " pt";
    }
    return "";
}

}  // namespace kvtest
