// The angle edit control, offscreen: values, radians, the compact text, typing with its
// automatic moves between fields, the sign button, and the language switch of the translator.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "model/Sexag2rad.h"
#include "translate/Ttranslator.h"
#include "widgets/Tangleeditb.h"
#include "widgets/Tmybutton.h"
#include "widgets/Tnumericfieldedit.h"

namespace {

// The decimal separator the user sees: "," on the French desktops the suite also runs under.
std::string Sep() {
    // When LC_ALL names fr_FR the display separator must be ","; in any other locale the test
    // accepts whatever the display reports, so the expected texts follow the environment running
    // the suite.
    const char* all = std::getenv("LC_ALL");
    if (all != nullptr && std::strncmp(all, "fr_FR", 5) == 0) {
        EXPECT_EQ(kv::DisplayDecimalSeparator(), ",");
        return ",";
    }
    return kv::DisplayDecimalSeparator();
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// Seconds are doubles, so they are compared within 1e-9; the other values are compared exactly.
void ExpectValues(const TAngleEditB& edit, int degrees, int minutes, double seconds,
                  bool positive) {
    EXPECT_EQ(edit.GetDegrees(), degrees);
    EXPECT_EQ(edit.GetMinutes(), minutes);
    EXPECT_NEAR(edit.GetSeconds(), seconds, 1e-9);
    EXPECT_EQ(edit.GetPositiveState(), positive);
}

// A form holding the control between two other controls, shown and active, so that the focus
// moves as it does for a user.
class Form : public QDialog {
  public:
    Form() {
        setObjectName("FormAngle");
        resize(400, 100);
        Before = new QLineEdit(this);
        Before->setObjectName("EditBefore");
        Before->setGeometry(5, 5, 60, 22);
        Angle = new TAngleEditB(this);
        Angle->setObjectName("AngleEdit1");
        Angle->move(80, 5);
        After = new QLineEdit(this);
        After->setObjectName("EditAfter");
        After->setGeometry(240, 5, 60, 22);
        // The control's first field follows Before and its sign button precedes After, so Tab from
        // Before enters the degrees field and leaving the button reaches After.
        setTabOrder(Before, Angle->DegreesEdit());
        setTabOrder(Angle->SignButton(), After);
        Translator = new TTranslator(this);
        // The angle edit is listed among the translator's components, which is how
        // TheTranslatorSwitchesItsLanguage reaches it.
        Translator->SetOwnedComponents({Translator, Before, Angle, After});
    }
    void ShowActive() {
        show();
        activateWindow();
        // Focus follows user actions only in the active window, so the tests wait until the window
        // is active before typing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
    }
    // Types into whatever has the focus, one key at a time, letting posted events through.
    void Type(const std::string& keys) {
        // The focus widget is looked up before each key because a key can move the focus to the
        // next field; processing events lets that move take effect before the next key.
        for (char c : keys) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, c);
            QCoreApplication::processEvents();
        }
    }
    void Focus(QWidget* widget) {
        // TabFocusReason acts like tabbing in, and the assertion stops the test if the focus did
        // not move.
        widget->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(widget->hasFocus());
    }

    QLineEdit* Before;
    TAngleEditB* Angle;
    QLineEdit* After;
    TTranslator* Translator;
};

TEST(AngleEditTest, CreatedAsALatitudeLaidOutOnItsSize) {
    TAngleEditB edit;
    // A new control is 145 x 30 and a latitude; it edits field 1 (degrees), is positive and in
    // English, and has hints and tab-on-Enter turned off.
    EXPECT_EQ(edit.size(), QSize(145, 30));
    EXPECT_EQ(edit.minimumSize(), QSize(125, 20));
    EXPECT_EQ(edit.GetComponentType(), st_Latitude);
    EXPECT_EQ(edit.GetEditState(), 1);
    EXPECT_TRUE(edit.GetPositiveState());
    EXPECT_FALSE(edit.GetFrench());
    EXPECT_FALSE(edit.GetShowHint());
    EXPECT_FALSE(edit.GetTabOnEnter());
    EXPECT_EQ(edit.SignButton()->text(), "N");
    // The control itself takes no focus; only its fields and button do.
    EXPECT_EQ(edit.focusPolicy(), Qt::NoFocus);
    ExpectValues(edit, 0, 0, 0.0, true);
    EXPECT_EQ(edit.DegreesEdit()->maxLength(), 2);
    EXPECT_EQ(edit.DegreesEdit()->GetMax(), 90.0);
    EXPECT_EQ(edit.MinutesEdit()->GetMax(), 59.0);
    EXPECT_EQ(edit.SecondsEdit()->GetMax(), 59.99);
    EXPECT_EQ(edit.SecondsEdit()->maxLength(), 5);

    // 145 x 30: the button from 120 (145 * 0.83), then x = 118 shared 25 / 6 / 21.5 / 6 /
    // 35.5 / 6 percent.
    EXPECT_EQ(edit.SignButton()->geometry(), QRect(120, 3, 23, 24));
    // Worked example for 118 pixels: 25% is 29.5 and becomes 29, 6% is 7.08 and becomes 7, 21.5%
    // gives 25 and 35.5% gives 41, so the fields start at 2, 38 and 70 and the last mark ends at
    // 118; each height is the control's 30 less 6, at top 3.
    EXPECT_EQ(edit.DegreesEdit()->geometry(), QRect(2, 3, 29, 24));
    EXPECT_EQ(edit.findChild<QWidget*>("DegreesMark")->geometry(), QRect(31, 5, 7, 19));
    EXPECT_EQ(edit.MinutesEdit()->geometry(), QRect(38, 3, 25, 24));
    EXPECT_EQ(edit.findChild<QWidget*>("MinutesMark")->geometry(), QRect(63, 5, 7, 19));
    EXPECT_EQ(edit.SecondsEdit()->geometry(), QRect(70, 3, 41, 24));
    EXPECT_EQ(edit.findChild<QWidget*>("SecondsMark")->geometry(), QRect(111, 5, 7, 19));

    // Without the button the fields share the whole width: x = 198 at 200 x 40.
    edit.show();  // a hidden widget gets its resize events when shown
    // The spy is created after show and SetComponentType, so it counts only the resize below.
    QSignalSpy resized(&edit, &TAngleEditB::OnResize);
    edit.SetComponentType(st_SexaAngle);
    EXPECT_TRUE(edit.SignButton()->isHidden());
    edit.resize(200, 40);
    EXPECT_EQ(resized.count(), 1);
    // Out of 198 pixels the shares give 49, 11, 42, 11 and 70, and a height of 40 less 6 gives 34.
    EXPECT_EQ(edit.DegreesEdit()->geometry(), QRect(2, 3, 49, 34));
    EXPECT_EQ(edit.MinutesEdit()->geometry(), QRect(2 + 49 + 11, 3, 42, 34));
    EXPECT_EQ(edit.SecondsEdit()->geometry(), QRect(62 + 42 + 11, 3, 70, 34));
}

TEST(AngleEditTest, RadiansBothWays) {
    TAngleEditB edit;
    QSignalSpy changes(&edit, &TAngleEditB::OnChange);
    // Worked example: 0.7944 rad is 45.51577 degrees; the fraction times 60 is 30.946 minutes, and
    // 0.946 times 60 is 56.762, which rounds to 56.76 seconds.
    edit.SetRadianCoordinates(0.7944);
    ExpectValues(edit, 45, 30, 56.76, true);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(Text(edit.DegreesEdit()), "45");
    EXPECT_EQ(Text(edit.SecondsEdit()), "56" + Sep() + "76");
    EXPECT_NEAR(edit.GetRadianCoordinates(), kv::Sexag2Rad(45, 30, 56.76, true), 1e-11);

    // A negative value keeps the same magnitudes and only clears the positive state, so a latitude
    // shows S.
    edit.SetRadianCoordinates(-0.7944);
    ExpectValues(edit, 45, 30, 56.76, false);
    EXPECT_EQ(edit.SignButton()->text(), "S");
    EXPECT_NEAR(edit.GetRadianCoordinates(), -kv::Sexag2Rad(45, 30, 56.76, true), 1e-11);

    // Seconds that round to 60.00 carry into the minutes, and 60 minutes into the degrees.
    const double rad = (10.0 + 59.0 / 60.0 + 59.999 / 3600.0) * M_PI / 180.0;
    // 59.999 seconds round to 60.00, which carries into 60 minutes and on into 11 degrees.
    edit.SetRadianCoordinates(rad);
    ExpectValues(edit, 11, 0, 0.0, true);
    // 59.996 also rounds to 60.00 but carries only once, so 10 degrees 20 minutes becomes 10
    // degrees 21 minutes.
    edit.SetRadianCoordinates((10.0 + 20.0 / 60.0 + 59.996 / 3600.0) * M_PI / 180.0);
    ExpectValues(edit, 10, 21, 0.0, true);
}

TEST(AngleEditTest, CompactTextBothWays) {
    TAngleEditB edit;
    edit.SetComponentType(st_Longitude);
    // For a longitude the compact text is an optional sign, three degree digits, two minute
    // digits, two second digits and optional decimals, so "-0753000" gives 75, 30, 0 and west.
    edit.SetCoordinatesValue("-0753000");
    ExpectValues(edit, 75, 30, 0.0, false);
    EXPECT_EQ(edit.SignButton()->text(), "W");
    edit.SetFrench(true);
    // The west letter is O in French and W in English.
    EXPECT_EQ(edit.SignButton()->text(), "O");
    edit.SetEnglish(true);
    EXPECT_EQ(edit.SignButton()->text(), "W");
    // The compact text is written back with its sign, padded degrees and two-decimal seconds in
    // the display separator.
    EXPECT_EQ(edit.GetCoordinatesValue(), "-0753000" + Sep() + "00");

    edit.SetComponentType(st_Latitude);
    QSignalSpy changes(&edit, &TAngleEditB::OnChange);
    // A latitude takes two degree digits; both separators are accepted on input, and a leading
    // plus means positive.
    for (const char* text : {"453012.50", "453012,50", "+453012.5"}) {
        // Clearing before each text makes each one set the values on its own.
        edit.Clear();
        edit.SetCoordinatesValue(text);
        ExpectValues(edit, 45, 30, 12.5, true);
    }
    EXPECT_GT(changes.count(), 0);
    edit.SetPositiveState(false);
    EXPECT_EQ(edit.GetCoordinatesValue(), "-453012" + Sep() + "50");

    // Ignored: too short, two separators, no room for the minutes.
    for (const char* text : {"", "12345", "-1234", "45.30.12", "4530,12.5", "12.5000"}) {
        // A rejected text raises no error and leaves the previous value untouched, including the
        // negative sign set above.
        edit.SetCoordinatesValue(text);
        ExpectValues(edit, 45, 30, 12.5, false);
    }
    // Not a number: an error, and nothing changed.
    for (const char* text : {"4x3012.50", "45a012.50", "453012.5z"}) {
        // A non-digit inside a field throws EConvertError and also leaves the value untouched.
        EXPECT_THROW(edit.SetCoordinatesValue(text), kv::EConvertError) << text;
        ExpectValues(edit, 45, 30, 12.5, false);
    }
}

TEST(AngleEditTest, ChangingTheKindLimitsTheDegrees) {
    TAngleEditB edit;
    edit.SetComponentType(st_Longitude);
    EXPECT_EQ(edit.SignButton()->text(), "E");
    EXPECT_EQ(edit.DegreesEdit()->maxLength(), 3);
    // 120 is within the longitude's limit of 180.
    edit.SetDegrees(120);
    EXPECT_EQ(Text(edit.DegreesEdit()), "120");
    edit.SetComponentType(st_Latitude);
    // Here a switch to a latitude, with its limit of 90, brings the degrees back to 0.
    EXPECT_EQ(edit.GetDegrees(), 0);
    EXPECT_EQ(edit.DegreesEdit()->GetMax(), 90.0);
    EXPECT_EQ(edit.DegreesEdit()->maxLength(), 2);
    edit.SetDegrees(7);
    // The degrees are zero-padded to the field's maximum length: two digits for a latitude and
    // three for a plain angle.
    EXPECT_EQ(Text(edit.DegreesEdit()), "07");
    edit.SetComponentType(st_SexaAngle);
    EXPECT_EQ(Text(edit.DegreesEdit()), "007");
    EXPECT_EQ(edit.DegreesEdit()->GetMax(), 360.0);
    // A plain angle has its sign button hidden and disabled; SetButtonVisibleState shows it.
    EXPECT_FALSE(edit.GetButtonVisibleState());
    EXPECT_FALSE(edit.SignButton()->isEnabled());
    edit.SetButtonVisibleState(true);
    EXPECT_FALSE(edit.SignButton()->isHidden());
}

// Typing moves on as soon as a field can take no more digits.
TEST(AngleEditTest, TypingMovesBetweenFields) {
    // Focus leaves the degrees as soon as no further digit could stay within the maximum: for a
    // longitude "2" stays, but after "20" any third digit exceeds 180; "18" stays because 180
    // fits; after "19" nothing fits, so the 5 of "195" lands in the minutes. For a latitude "9"
    // stays because 90 fits, while "95" fills both digits. For a plain angle "36" stays because
    // 360 fits, and "37" moves on.
    const struct {
        ComponentID kind;
        const char* typed;
        int field;    // 1 degrees, 2 minutes: where the focus is after typing
        int degrees;  // then, once shown in range
    } cases[] = {
        {st_Longitude, "2", 1, 2},     {st_Longitude, "20", 2, 20},   {st_Longitude, "18", 1, 18},
        {st_Longitude, "180", 2, 180}, {st_Longitude, "195", 2, 19},  {st_Latitude, "9", 1, 9},
        {st_Latitude, "95", 2, 90},    {st_Latitude, "45", 2, 45},    {st_SexaAngle, "36", 1, 36},
        {st_SexaAngle, "37", 2, 37},   {st_SexaAngle, "360", 2, 360},
    };
    for (const auto& c : cases) {
        Form form;
        form.Angle->SetComponentType(c.kind);
        form.ShowActive();
        form.Focus(form.Angle->DegreesEdit());
        form.Type(c.typed);
        QWidget* expected = c.field == 1 ? static_cast<QWidget*>(form.Angle->DegreesEdit())
                                         : form.Angle->MinutesEdit();
        EXPECT_EQ(QApplication::focusWidget(), expected) << c.kind << " " << c.typed;
        // Moving the focus out makes the control show its degrees in range, so the typed 95
        // becomes 90.
        form.Focus(form.After);
        EXPECT_EQ(form.Angle->GetDegrees(), c.degrees) << c.kind << " " << c.typed;
    }
    const struct {
        const char* typed;
        bool movesOn;
    } minutes[] = {{"5", false}, {"6", true}, {"59", true}, {"0", false}, {"07", true}};
    // Minutes move on after two digits, or at once on a first digit of 6 or more, since 60 and
    // above exceed 59.
    for (const auto& c : minutes) {
        Form form;
        form.ShowActive();
        form.Focus(form.Angle->MinutesEdit());
        form.Type(c.typed);
        EXPECT_EQ(QApplication::focusWidget() == form.Angle->SecondsEdit(), c.movesOn) << c.typed;
        EXPECT_EQ(form.Angle->GetMinutes(), std::atoi(c.typed));
    }
}

TEST(AngleEditTest, TypingAWholeLongitude) {
    for (const char* separator : {",", "."}) {
        Form form;
        form.Angle->SetComponentType(st_Longitude);
        form.ShowActive();
        QSignalSpy areas(form.Angle, &TAngleEditB::OnChangeEditArea);
        QSignalSpy entered(form.Angle, &TAngleEditB::OnEnter);
        QSignalSpy left(form.Angle, &TAngleEditB::OnExit);
        form.Focus(form.Before);
        QTest::keyClick(form.Before, Qt::Key_Tab);  // into the degrees field
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), form.Angle->DegreesEdit());
        EXPECT_EQ(entered.count(), 1);
        // Three degree digits fill the longitude's field, two digits fill the minutes, and "12,50"
        // or "12.50" makes five characters; each full field moves the focus on without Tab.
        form.Type(std::string("0753012") + separator + "50");
        // Five characters in the seconds field end it: the focus goes on to the sign button.
        EXPECT_EQ(QApplication::focusWidget(), form.Angle->SignButton()) << separator;
        ExpectValues(*form.Angle, 75, 30, 12.5, true);
        EXPECT_EQ(Text(form.Angle->DegreesEdit()), "075");
        EXPECT_EQ(Text(form.Angle->SecondsEdit()), "12" + Sep() + "50");  // as the user's
        EXPECT_EQ(areas.count(), 2);  // minutes, then seconds (degrees was already the area)
        EXPECT_EQ(form.Angle->GetEditState(), 0);  // left the seconds
        EXPECT_TRUE(form.Angle->Focused());

        // Space presses the sign button: OnBtnClick, then the sign flips and OnChange fires.
        std::vector<std::string> events;
        // These are connected in this order; the recorded events show that OnBtnClick sees the
        // state before the flip and OnChange sees it after.
        QObject::connect(form.Angle, &TAngleEditB::OnBtnClick, [&] {
            events.push_back("click:" + std::to_string(form.Angle->GetPositiveState()));
        });
        QObject::connect(form.Angle, &TAngleEditB::OnChange, [&] {
            events.push_back("change:" + std::to_string(form.Angle->GetPositiveState()));
        });
        QTest::keyClick(form.Angle->SignButton(), Qt::Key_Space);
        EXPECT_EQ(events, (std::vector<std::string>{"click:1", "change:0"}));
        EXPECT_EQ(form.Angle->SignButton()->text(), "W");
        // The west sign makes the radian value the negative of the positive one.
        EXPECT_NEAR(form.Angle->GetRadianCoordinates(), -kv::Sexag2Rad(75, 30, 12.5, true), 1e-11);

        // Enter on the button stays there unless TabOnEnter is set.
        QTest::keyClick(form.Angle->SignButton(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), form.Angle->SignButton());
        form.Angle->SetTabOnEnter(true);
        QTest::keyClick(form.Angle->SignButton(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), form.After);
        // Moving between the fields and the button was not counted as leaving; only reaching After
        // fires OnExit.
        EXPECT_EQ(left.count(), 1);
        EXPECT_FALSE(form.Angle->Focused());
    }
}

TEST(AngleEditTest, EnterInAFieldMovesOnAndLeavingShowsTheFormat) {
    Form form;
    form.ShowActive();
    form.Focus(form.Angle->DegreesEdit());
    form.Type("4");
    // Enter on a field pads the degrees to two digits and selects all the text of the next field,
    // so typing replaces it.
    QTest::keyClick(form.Angle->DegreesEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form.Angle->MinutesEdit());
    EXPECT_EQ(Text(form.Angle->DegreesEdit()), "04");
    EXPECT_EQ(form.Angle->MinutesEdit()->selectedText(), form.Angle->MinutesEdit()->text());
    // Letters are refused; a second separator too.
    form.Focus(form.Angle->SecondsEdit());
    // The letter is refused, the comma is taken as the separator, and the final dot is refused
    // because a separator is already there.
    form.Type("1a,2.");
    EXPECT_EQ(Text(form.Angle->SecondsEdit()), "1,2");
    EXPECT_NEAR(form.Angle->GetSeconds(), 1.2, 1e-12);
}

TEST(AngleEditTest, TheTranslatorSwitchesItsLanguage) {
    Form form;
    form.Angle->SetComponentType(st_Longitude);
    form.Angle->SetPositiveState(false);
    ASSERT_EQ(form.Angle->SignButton()->text(), "W");
    // The translator sets the control's French state, which changes its sign letter, rather than
    // storing a text row for it.
    form.Translator->Translate(kv::lgFrench);
    EXPECT_TRUE(form.Angle->GetFrench());
    EXPECT_EQ(form.Angle->SignButton()->text(), "O");
    form.Translator->Translate(kv::lgEnglish);
    EXPECT_FALSE(form.Angle->GetFrench());
    EXPECT_EQ(form.Angle->SignButton()->text(), "W");
    // It has no row of its own among the form's translated texts.
    for (const std::string& name : form.Translator->ComponentName) {
        EXPECT_EQ(name.find("AngleEdit1"), std::string::npos) << name;
    }
}

TEST(AngleEditTest, HintsColourAndEnabled) {
    TAngleEditB edit;
    edit.SetHint("Latitude of the site");
    // SetHint does not reach the button's tool tip while ShowHint is off.
    EXPECT_TRUE(edit.SignButton()->toolTip().isEmpty());  // ShowHint is off
    edit.SetParentShowHint(true);
    edit.SetShowHint(true);
    // Setting ShowHint turns ParentShowHint off; the hint then reaches the control, its button and
    // its three fields.
    EXPECT_FALSE(edit.GetParentShowHint());
    for (QWidget* w : std::vector<QWidget*>{&edit, edit.SignButton(), edit.DegreesEdit(),
                                            edit.MinutesEdit(), edit.SecondsEdit()}) {
        EXPECT_EQ(w->toolTip(), "Latitude of the site");
    }
    edit.SetEditColor(QColor(255, 255, 192));
    // EditColor becomes the Base colour of the fields and can also be read as a Qt property.
    EXPECT_EQ(edit.SecondsEdit()->palette().color(QPalette::Base), QColor(255, 255, 192));
    EXPECT_EQ(edit.property("EditColor").value<QColor>(), QColor(255, 255, 192));
    // SetEnabled also disables the sign button.
    edit.SetEnabled(false);
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_FALSE(edit.SignButton()->isEnabled());
    // Degrees can also be written as a Qt property through setProperty.
    edit.setProperty("Degrees", 33);
    EXPECT_EQ(edit.GetDegrees(), 33);
}

}  // namespace
