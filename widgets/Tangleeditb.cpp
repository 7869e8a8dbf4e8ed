/*
 * Builds the angle edit and holds its behaviour. The constructor creates three numeric fields,
 * three mark labels and the sign button as children, routes their focus and key events through
 * eventFilter, and connects their text changes to the slots that move the focus on. Degrees,
 * minutes and seconds live only in the fields, so the radian and compact-text conversions read and
 * write them through the field setters. The sign, kind, hint, colour and language settings are
 * members that UpdateButtonCaption, ApplyHints and ReSizeControls turn into what is shown.
 */
#include "widgets/Tangleeditb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <algorithm>

#include "common/Convert.h"
#include "common/Numbers.h"
#include "model/Rad2sexag.h"
#include "widgets/Tmybutton.h"
#include "widgets/Tnumericfieldedit.h"

namespace {

// Degrees to radians as this control has always converted them (not Pi / 180 to the last digit),
// so that stored angles read back the same.
constexpr double ControlDegToRad = 0.0174532925199;

// The seconds field's maximum length, the width of "00.00"; a caret at this position means the
// field is full, and SecondsChanged then moves on.
constexpr int SecondsLength = 5;

}  // namespace

TAngleEditB::TAngleEditB(QWidget* owner) : QFrame(owner) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);  // bevel outer raised, inner none
    setFocusPolicy(Qt::NoFocus);                    // the fields take the focus, not the panel
    setMinimumSize(125, 20);

    Button = new TMyButton(this);
    Button->setObjectName("SignButton");
    EditDegrees = new kv::TNumericFieldEdit(this);
    EditDegrees->setObjectName("DegreesEdit");
    // The degree field starts in latitude form (two digits, 0..90) to match the default
    // ComponentType; SetComponentType widens it for longitudes and plain angles.
    EditDegrees->SetIntegersOnly(true);
    EditDegrees->SetDisplayFormat("00");
    EditDegrees->setMaxLength(2);
    EditDegrees->SetRange(0, 90);
    EditMinutes = new kv::TNumericFieldEdit(this);
    EditMinutes->setObjectName("MinutesEdit");
    EditMinutes->SetIntegersOnly(true);
    EditMinutes->SetDisplayFormat("00");
    EditMinutes->setMaxLength(2);
    EditMinutes->SetRange(0, 59);
    EditSeconds = new kv::TNumericFieldEdit(this);
    EditSeconds->setObjectName("SecondsEdit");
    EditSeconds->SetIntegersOnly(false);
    EditSeconds->SetDisplayFormat("00.00");
    EditSeconds->setMaxLength(SecondsLength);
    // The upper bound 59.99 keeps the seconds below a full minute.
    EditSeconds->SetRange(0, 59.99);
    // Makes a centred label owned by the panel; ReSizeControls gives it its place after the field
    // it follows.
    auto mark = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    LabelDegrees = mark("DegreesMark", QString::fromUtf8("°"));
    LabelMinutes = mark("MinutesMark", "'");
    LabelSeconds = mark("SecondsMark", "\"");
    // The tab order follows the auto-advance of the change slots: degrees, minutes, seconds, then
    // the button.
    setTabOrder(EditDegrees, EditMinutes);
    setTabOrder(EditMinutes, EditSeconds);
    setTabOrder(EditSeconds, Button);

    // EditColor starts as the panel's base colour, so GetEditColor has a value before SetEditColor
    // is first called.
    EditColor = palette().color(QPalette::Base);
    // The filter lets eventFilter see focus and key events of each field and of the button; the
    // button maps to field 0.
    for (kv::TNumericFieldEdit* field : {EditDegrees, EditMinutes, EditSeconds}) {
        field->installEventFilter(this);
    }
    Button->installEventFilter(this);
    connect(Button, &QPushButton::clicked, this, &TAngleEditB::ButtonClick);
    connect(EditDegrees, &QLineEdit::textChanged, this, &TAngleEditB::DegreesChanged);
    connect(EditMinutes, &QLineEdit::textChanged, this, &TAngleEditB::MinutesChanged);
    connect(EditSeconds, &QLineEdit::textChanged, this, &TAngleEditB::SecondsChanged);
    // The application-wide focus signal is needed because the panel itself never takes the focus;
    // FocusChanged reduces it to OnEnter and OnExit for the whole control.
    connect(qApp, &QApplication::focusChanged, this, &TAngleEditB::FocusChanged);

    // The caption is set for the default latitude, and the size is set before the layout because
    // ReSizeControls reads width() and height().
    UpdateButtonCaption();
    resize(145, 30);
    ReSizeControls();
}

TAngleEditB::~TAngleEditB() = default;

// --- values --------------------------------------------------------------------------------

int TAngleEditB::GetDegrees() const {
    // A fractional field value is truncated by the cast.
    return static_cast<int>(EditDegrees->Value());
}

void TAngleEditB::SetDegrees(int degrees) {
    EditDegrees->SetValue(degrees);
}

int TAngleEditB::GetMinutes() const {
    return static_cast<int>(EditMinutes->Value());
}

void TAngleEditB::SetMinutes(int minutes) {
    EditMinutes->SetValue(minutes);
}

double TAngleEditB::GetSeconds() const {
    return EditSeconds->Value();
}

void TAngleEditB::SetSeconds(double seconds) {
    EditSeconds->SetValue(seconds);
}

void TAngleEditB::SetPositiveState(bool positive) {
    PositiveState = positive;
    UpdateButtonCaption();
    emit OnChange();
}

void TAngleEditB::SetComponentType(ComponentID type) {
    // Returning on an unchanged type keeps the degree field's text untouched.
    if (type == ComponentType) {
        return;
    }
    ComponentType = type;
    UpdateButtonCaption();
    // Example: a longitude of 175 switched to latitude is read as 175 here, exceeds the new
    // maximum 90 and becomes 0; a latitude of 45 switched to longitude is rewritten as "045"; an
    // empty field stays empty.
    const int degrees = GetDegrees();  // before a shorter field cuts the text
    const bool latitude = type == st_Latitude;
    const int maximum = latitude ? 90 : (type == st_Longitude ? 180 : 360);
    EditDegrees->setMaxLength(latitude ? 2 : 3);
    EditDegrees->SetDisplayFormat(latitude ? "00" : "000");
    EditDegrees->SetRange(0, maximum);
    SetButtonVisibleState(type != st_SexaAngle);
    if (degrees > maximum) {
        SetDegrees(0);
    } else if (!EditDegrees->IsEmpty()) {
        SetDegrees(degrees);  // in the new format
    }
}

// --- radians and the compact text ----------------------------------------------------------

double TAngleEditB::GetRadianCoordinates() const {
    // Example: 45°30'36" gives 45 + 0.5 + 0.01 = 45.51 degrees, times 0.0174532925199 ≈ 0.794299
    // rad; the sign comes only from PositiveState, never from the fields.
    const double r = (GetDegrees() + GetMinutes() * (1.0 / 60.0) + GetSeconds() * (1.0 / 3600.0)) *
                     ControlDegToRad;
    return PositiveState ? r : -r;
}

void TAngleEditB::Rad2Sexag(double radians, int& degrees, int& minutes, double& seconds) {
    kv::Rad2Sexag(radians, degrees, minutes, seconds);
}

void TAngleEditB::SetRadianCoordinates(double radians) {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    Rad2Sexag(radians, degrees, minutes, seconds);
    SetDegrees(degrees);
    SetMinutes(minutes);
    SetSeconds(seconds);
    // Zero counts as positive. PositiveState is set directly rather than through SetPositiveState
    // so that OnChange fires once here.
    PositiveState = radians >= 0.0;
    UpdateButtonCaption();
    emit OnChange();
}

std::string TAngleEditB::GetCoordinatesValue() const {
    // Example: 45°30'12.5" south gives "-" + "45" + "30" + "12.50", each part in its field's
    // display format.
    return std::string(PositiveState ? "" : "-") + EditDegrees->FormatValue(GetDegrees()) +
           EditMinutes->FormatValue(GetMinutes()) + EditSeconds->FormatValue(GetSeconds());
}

void TAngleEditB::SetCoordinatesValue(const std::string& text) {
    if (text.size() <= 5) {
        return;
    }
    // The separator is the one the text was written with: the user's, or ".".
    const std::size_t separators =
        std::count(text.begin(), text.end(), ',') + std::count(text.begin(), text.end(), '.');
    if (separators > 1) {
        return;
    }
    // Without a separator the last two digits are taken as whole seconds: "453012" becomes
    // "453012.0".
    std::string value = separators == 0 ? text + ".0" : text;
    const bool positive = value[0] != '-';
    if (value[0] == '-' || value[0] == '+') {
        value.erase(0, 1);
    }
    const std::size_t separator = value.find_first_of(",.");
    if (separator < 4) {
        return;  // no room for the minutes and at least one degree digit
    }
    // Example: "-453012.50" loses its sign, leaving "453012.50" with the separator at 6, so
    // seconds are "12.50", minutes "30" and degrees "45"; the degrees take every digit before the
    // last four.
    const std::string secondsText = value.substr(separator - 2);
    const std::string minutesText = value.substr(separator - 4, 2);
    const std::string degreesText = value.substr(0, separator - 4);
    // Everything is converted before anything changes.
    const int degrees = kv::StrToInt(degreesText);
    const int minutes = kv::StrToInt(minutesText);
    const double seconds = kv::StrToFloatAnySeparator(secondsText);
    SetDegrees(degrees);
    SetMinutes(minutes);
    SetSeconds(seconds);
    SetPositiveState(positive);
    emit OnChange();
}

void TAngleEditB::Clear() {
    SetDegrees(0);
    SetMinutes(0);
    SetSeconds(0.0);
    // SetPositiveState also fires OnChange.
    SetPositiveState(true);
}

// --- appearance ----------------------------------------------------------------------------

void TAngleEditB::UpdateButtonCaption() {
    // A plain angle leaves the caption as it is; its button is hidden by SetComponentType.
    switch (ComponentType) {
        case st_Latitude:
            Button->setText(PositiveState ? "N" : "S");
            break;
        case st_Longitude:
            // English false gives "O" for west.
            Button->setText(PositiveState ? "E" : (English ? "W" : "O"));
            break;
        case st_SexaAngle:
            break;  // no hemisphere
    }
    Button->update();
}

void TAngleEditB::SetEnglish(bool english) {
    English = english;
    UpdateButtonCaption();
}

void TAngleEditB::SetFrench(bool french) {
    SetEnglish(!french);
}

void TAngleEditB::SetHint(const std::string& hint) {
    Hint = hint;
    ApplyHints();
}

void TAngleEditB::SetShowHint(bool show) {
    ShowHint = show;
    // Only SetShowHint clears ParentShowHint; SetParentShowHint just stores the flag, which
    // nothing here reads.
    ParentShowHint = false;
    ApplyHints();
}

void TAngleEditB::SetParentShowHint(bool parentShowHint) {
    ParentShowHint = parentShowHint;
}

void TAngleEditB::ApplyHints() {
    // A hint is shown only when ShowHint is set.
    const QString tip = ShowHint ? QString::fromStdString(Hint) : QString();
    // The same tooltip goes on the panel, the button and each field, so whichever part is under
    // the pointer shows it.
    setToolTip(tip);
    Button->setToolTip(tip);
    for (kv::TNumericFieldEdit* field : {EditDegrees, EditMinutes, EditSeconds}) {
        field->setToolTip(tip);
    }
}

void TAngleEditB::SetEditColor(const QColor& color) {
    EditColor = color;
    // Only the fields take the colour, in their Base role; the button and labels keep theirs.
    for (kv::TNumericFieldEdit* field : {EditDegrees, EditMinutes, EditSeconds}) {
        QPalette p = field->palette();
        p.setColor(QPalette::Base, color);
        field->setPalette(p);
    }
}

void TAngleEditB::SetTabOnEnter(bool tabOnEnter) {
    TabOnEnter = tabOnEnter;
    // The button's keyPressEvent reads its own copy of the flag.
    Button->TabOnEnter = tabOnEnter;
}

void TAngleEditB::SetEnabled(bool enabled) {
    setEnabled(enabled);
    Button->setEnabled(enabled);
}

void TAngleEditB::SetButtonVisibleState(bool visible) {
    ButtonVisible = visible;
    Button->setVisible(visible);
    Button->setEnabled(visible);
    ReSizeControls();
}

// Example at 145×30: the button gets x 120, width 23, height 24; the rest is x = 118, marks 7
// wide, fields 29, 25 and 41 wide, placed at 2, 38 and 70, so the last mark ends at 118.
void TAngleEditB::ReSizeControls() {
    const int W = width();
    const int H = height();
    int w = W;
    if (ButtonVisible) {
        const int left = static_cast<int>(W * 0.83);
        Button->setGeometry(left, 3, W - left - 2, H - 6);
        w = left;
    }
    const int x = w - 2;
    const int markWidth = static_cast<int>(x * 0.06);
    const int fieldHeight = H - 6;
    const int markHeight = H - 11;
    int left = 2;
    // Each call places one widget at the running left edge and advances it; marks sit 2 pixels
    // lower and 5 shorter than fields.
    auto place = [&](QWidget* widget, int width, bool isMark) {
        widget->setGeometry(left, isMark ? 5 : 3, width, isMark ? markHeight : fieldHeight);
        left += width;
    };
    place(EditDegrees, static_cast<int>(x * 0.25), false);
    place(LabelDegrees, markWidth, true);
    place(EditMinutes, static_cast<int>(x * 0.215), false);
    place(LabelMinutes, markWidth, true);
    place(EditSeconds, static_cast<int>(x * 0.355), false);
    place(LabelSeconds, markWidth, true);
}

void TAngleEditB::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ReSizeControls();
    emit OnResize();
}

// --- typing and focus ----------------------------------------------------------------------

void TAngleEditB::ButtonClick() {
    // OnBtnClick fires before the sign flips, so a handler still reads the old sign; OnChange
    // follows with the new one.
    emit OnBtnClick();
    PositiveState = !PositiveState;
    UpdateButtonCaption();
    emit OnChange();
}

bool TAngleEditB::TypingIn(const kv::TNumericFieldEdit* field) {
    // With text selected the user is replacing rather than appending, so the change slots do not
    // move the focus.
    return field->hasFocus() && !field->hasSelectedText();
}

void TAngleEditB::DegreesChanged() {
    if (TypingIn(EditDegrees)) {
        const int caret = EditDegrees->cursorPosition();
        const double typed = EditDegrees->Value();
        // A longitude above 18 or an angle above 36 cannot take a third digit.
        const bool complete = caret >= EditDegrees->maxLength() ||
                              (ComponentType == st_Longitude && typed > 18) ||
                              (ComponentType == st_SexaAngle && typed > 36);
        if (complete) {
            EditMinutes->setFocus(Qt::TabFocusReason);
        }
    }
    emit OnChange();
}

void TAngleEditB::MinutesChanged() {
    if (TypingIn(EditMinutes)) {
        const int caret = EditMinutes->cursorPosition();
        // Minutes above 5 cannot take a second digit.
        if (caret >= 2 || EditMinutes->Value() > 5) {
            EditSeconds->setFocus(Qt::TabFocusReason);
        }
    }
    emit OnChange();
}

void TAngleEditB::SecondsChanged() {
    if (TypingIn(EditSeconds) && EditSeconds->cursorPosition() >= SecondsLength) {
        // A Tab key press is posted to the field rather than setting the focus directly, so it is
        // handled after the current text change as if the user had pressed Tab.
        QCoreApplication::postEvent(EditSeconds,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    }
    emit OnChange();
}

bool TAngleEditB::eventFilter(QObject* watched, QEvent* event) {
    // The codes 1 to 3 match the EditState numbering; 0 stands for the button.
    const int field = watched == EditDegrees   ? 1
                      : watched == EditMinutes ? 2
                      : watched == EditSeconds ? 3
                                               : 0;
    switch (event->type()) {
        case QEvent::FocusIn:
            if (field != 0 && EditState != field) {
                EditState = field;
                emit OnChangeEditArea();
            }
            break;
        case QEvent::FocusOut:
            // Only leaving the seconds field resets EditState to 0; leaving degrees or minutes
            // keeps it.
            if (field != 0 && EditState == 3) {
                EditState = 0;
            }
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (field == 1) {
                ExecuteDegreeKeyPress(key);
            } else if (field == 2) {
                ExecuteMinuteKeyPress(key);
            } else if (field == 3) {
                ExecuteSecondKeyPress(key);
            }
            break;
        }
        case QEvent::KeyRelease:
            ExecuteKeyUp(static_cast<QKeyEvent*>(event));
            break;
        default:
            break;
    }
    // The base filter returns false, so the watched child still receives every event.
    return QFrame::eventFilter(watched, event);
}

bool TAngleEditB::Contains(const QWidget* widget) const {
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

// Moving between the control's own parts emits nothing; only crossing its boundary emits OnEnter
// or OnExit.
void TAngleEditB::FocusChanged(QWidget* old, QWidget* now) {
    const bool was = Contains(old);
    const bool is = Contains(now);
    if (!was && is) {
        emit OnEnter();
    } else if (was && !is) {
        emit OnExit();
    }
}

bool TAngleEditB::Focused() const {
    return EditDegrees->hasFocus() || EditMinutes->hasFocus() || EditSeconds->hasFocus() ||
           Button->hasFocus();
}

// These hooks are called from eventFilter before the field handles the key.
void TAngleEditB::ExecuteDegreeKeyPress(QKeyEvent*) {}
void TAngleEditB::ExecuteMinuteKeyPress(QKeyEvent*) {}
void TAngleEditB::ExecuteSecondKeyPress(QKeyEvent*) {}
void TAngleEditB::ExecuteKeyUp(QKeyEvent*) {}
