/*
 * Decides from the label's current size whether its text fits, and paintEvent draws a shortened
 * copy when it does not, while text() stays whole. ShownText picks middle elision for one line and
 * WrappedShownText for wrapped text; event shows the whole text as a tooltip.
 */
#include "translate/Telidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace kv {
namespace {

const QChar kEllipsis(0x2026);

}  // namespace

bool TElidedLabel::Fits() const {
    if (wordWrap()) {
        // Wrapped text is tested by height: the height it needs at the current width against the
        // height it has.
        return heightForWidth(width()) <= height();
    }
    return fontMetrics().horizontalAdvance(text()) <= contentsRect().width();
}

QString TElidedLabel::ShownText() const {
    if (text().isEmpty() || Fits()) {
        return text();
    }
    if (!wordWrap()) {
        return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
    }
    return WrappedShownText();
}

// The lines the text wraps to, its first one, "…", then the last ones that still fit.
QString TElidedLabel::WrappedShownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    QStringList lines;
    for (const QString& paragraph : text().split('\n')) {
        if (paragraph.isEmpty()) {
            lines.push_back(QString());
            continue;
        }
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    // The number of whole lines the height holds, at least 1 so that a label shorter than one line
    // still shows a line.
    const int room = std::max(1, contentsRect().height() / metrics.lineSpacing());
    if (lines.size() <= room) {
        return lines.join('\n');
    }
    // With room 2 and 5 lines, the first two lines are shown and the second ends in "…".
    if (room < 3) {
        // No room for the gap: as many first lines as fit, the last one ending in "…".
        QStringList shown = lines.mid(0, room);
        QString& last = shown.back();
        last =
            metrics.elidedText(last, Qt::ElideRight, width - metrics.horizontalAdvance(kEllipsis));
        if (!last.endsWith(kEllipsis)) {
            last += kEllipsis;
        }
        return shown.join('\n');
    }
    QStringList shown{lines.front(), QString(kEllipsis)};
    shown += lines.mid(lines.size() - (room - 2));
    return shown.join('\n');
}

void TElidedLabel::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    // An unshortened text is left to QLabel, so its own drawing is kept.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // Word wrap is dropped because the shown text is already broken into lines that must not be
    // broken again.
    const int flags = static_cast<int>(alignment()) & ~Qt::TextWordWrap;
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), shown,
                          foregroundRole());
}

bool TElidedLabel::event(QEvent* event) {
    // A tooltip set by code wins; the whole text only takes the place of an empty tooltip, and
    // only when it does not fit.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !text().isEmpty() && !Fits()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

}  // namespace kv
