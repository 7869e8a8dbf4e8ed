#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

#include "translate/Telidedlabel.h"
#include "translate/Ttranslator.h"

namespace {

const QString kAddress = "http://broadcast.orvant.example/infoback/plkt/dbf/baserad.zip";
const QChar kEllipsis(0x2026);

class ElidedLabelTest : public testing::Test {
  protected:
    void SetUp() override {
        SetDesignStyle(&Form);
        Form.resize(400, 200);
        Label = new kv::TElidedLabel(&Form);
        Label->setGeometry(10, 10, 200, 16);
        Form.show();
    }
    // What hovering the label shows; empty when no tool tip comes up.
    QString Hover() {
        QToolTip::hideText();
        QHelpEvent hover(QEvent::ToolTip, Label->rect().center(),
                         Label->mapToGlobal(Label->rect().center()));
        QApplication::sendEvent(Label, &hover);
        // A label that has no tool tip to show leaves the event unaccepted.
        const QString shown = hover.isAccepted() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return shown;
    }
    int Advance(const QString& text) const {
        return QFontMetrics(Label->font()).horizontalAdvance(text);
    }

    QDialog Form;
    kv::TElidedLabel* Label = nullptr;
};

TEST_F(ElidedLabelTest, ATextThatFitsIsShownAsItIsWithoutToolTip) {
    Label->setText("/home/engineer/broadcast/");
    EXPECT_EQ(Label->ShownText(), "/home/engineer/broadcast/");
    EXPECT_EQ(Hover(), "");
}

// One line: both ends stay, the middle goes, and the shortened text follows every change of
// text, width and font (a bold row, a language whose layout makes the label narrower).
TEST_F(ElidedLabelTest, OneLineLosesItsMiddleAndFollowsTextSizeAndFont) {
    Label->setText(kAddress);
    ASSERT_GT(Advance(kAddress), 200);
    auto checkShortened = [&](const char* when) {
        const QString shown = Label->ShownText();
        const int cut = shown.indexOf(kEllipsis);
        ASSERT_GT(cut, 0) << when;
        EXPECT_TRUE(kAddress.startsWith(shown.left(cut))) << when;
        EXPECT_TRUE(kAddress.endsWith(shown.mid(cut + 1))) << when;
        EXPECT_LE(Advance(shown), Label->contentsRect().width()) << when;
        EXPECT_GT(Advance(shown), Label->contentsRect().width() - 2 * Advance("W")) << when;
        EXPECT_EQ(Label->text(), kAddress) << when;  // the data itself is whole
        EXPECT_EQ(Hover(), kAddress) << when;
    };
    checkShortened("200 pixels");
    const QString at200 = Label->ShownText();

    Label->resize(120, 16);
    checkShortened("120 pixels");
    EXPECT_LT(Label->ShownText().size(), at200.size());

    QFont bold = Label->font();
    bold.setBold(true);
    Label->setFont(bold);
    checkShortened("bold");

    Label->resize(200, 16);
    Label->setText("http://127.0.0.1/baserad.zip");
    EXPECT_EQ(Label->ShownText(), "http://127.0.0.1/baserad.zip");
    EXPECT_EQ(Hover(), "");

    Label->setText(kAddress);
    Label->resize(Advance(kAddress), 16);
    EXPECT_EQ(Label->ShownText(), kAddress);  // wide enough again
}

// Wrapped: the first line and the last ones stay in view, "…" on a line between them.
TEST_F(ElidedLabelTest, AWrappedTextKeepsItsFirstAndLastLines) {
    Label->setWordWrap(true);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int line = QFontMetrics(Label->font()).lineSpacing();
    Label->setGeometry(10, 10, 380, 4 * line + 1);
    const QString text =
        "Unable to install the files.\nFirst layer has failed.\nSecond layer has failed.\n"
        "Third layer has failed.\nThe reason.";
    Label->setText(text);
    EXPECT_EQ(Label->ShownText(), QString("Unable to install the files.\n") + kEllipsis +
                                      "\nThird layer has failed.\nThe reason.");
    EXPECT_EQ(Hover(), text);

    Label->resize(380, 5 * line + 1);
    EXPECT_EQ(Label->ShownText(), text);
    EXPECT_EQ(Hover(), "");
}

}  // namespace
