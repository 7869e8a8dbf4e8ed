#pragma once
// A composite input for an angle in degrees, minutes and seconds: a latitude, a longitude or a
// plain sexagesimal angle. Three numeric fields with the marks °, ' and " between them and, for
// latitudes and longitudes, a button that shows and toggles the hemisphere (N/S, E/W; O for
// west in French). It converts to and from radians and a compact text ("-453012.50"), moves the
// focus between its fields as the user types, and reports changes through its signals.
//
// The translator manager finds it by its class name and calls SetEnglish / SetFrench, so it
// stays in the global namespace with those methods invocable.

#include <QColor>
#include <QFrame>
#include <QString>
#include <string>

class QLabel;
class QKeyEvent;
class TMyButton;
namespace kv {
class TNumericFieldEdit;
}

enum ComponentID { st_Latitude = 0, st_Longitude = 1, st_SexaAngle = 2 };

class TAngleEditB : public QFrame {
    Q_OBJECT
    Q_PROPERTY(int Degrees READ GetDegrees WRITE SetDegrees)
    Q_PROPERTY(int Minutes READ GetMinutes WRITE SetMinutes)
    Q_PROPERTY(double Seconds READ GetSeconds WRITE SetSeconds)
    Q_PROPERTY(bool PositiveState READ GetPositiveState WRITE SetPositiveState)
    Q_PROPERTY(int ComponentType READ GetComponentTypeValue WRITE SetComponentTypeValue)
    Q_PROPERTY(QString Hint READ GetHintText WRITE SetHintText)
    Q_PROPERTY(bool ShowHint READ GetShowHint WRITE SetShowHint)
    Q_PROPERTY(bool ParentShowHint READ GetParentShowHint WRITE SetParentShowHint)
    Q_PROPERTY(QColor EditColor READ GetEditColor WRITE SetEditColor)
    Q_PROPERTY(bool TabOnEnter READ GetTabOnEnter WRITE SetTabOnEnter)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)

  public:
    explicit TAngleEditB(QWidget* owner = nullptr);
    ~TAngleEditB() override;

    int GetDegrees() const;
    void SetDegrees(int degrees);
    int GetMinutes() const;
    void SetMinutes(int minutes);
    double GetSeconds() const;
    void SetSeconds(double seconds);
    bool GetPositiveState() const { return PositiveState; }
    // Updates the button and fires OnChange.
    void SetPositiveState(bool positive);
    ComponentID GetComponentType() const { return ComponentType; }
    void SetComponentType(ComponentID type);
    std::string GetHint() const { return Hint; }
    void SetHint(const std::string& hint);
    bool GetShowHint() const { return ShowHint; }
    // Also clears ParentShowHint.
    void SetShowHint(bool show);
    bool GetParentShowHint() const { return ParentShowHint; }
    void SetParentShowHint(bool parentShowHint);
    QColor GetEditColor() const { return EditColor; }
    void SetEditColor(const QColor& color);
    bool GetTabOnEnter() const { return TabOnEnter; }
    void SetTabOnEnter(bool tabOnEnter);
    bool GetEnabled() const { return isEnabled(); }
    void SetEnabled(bool enabled);
    int GetEditState() const { return EditState; }

    void SetButtonVisibleState(bool visible);
    bool GetButtonVisibleState() const { return ButtonVisible; }

    // The angle in radians, negative for south, west or a negative angle.
    double GetRadianCoordinates() const;
    void SetRadianCoordinates(double radians);
    // The compact text: "-" for a negative angle, then the three fields as displayed
    // ("453012,50" on a French desktop). Reading accepts "," or "." as the separator.
    std::string GetCoordinatesValue() const;
    // Ignored when the text is empty, has 5 characters or fewer or holds more than one
    // separator; throws kv::EConvertError, changing nothing, when a part is not a number.
    void SetCoordinatesValue(const std::string& text);
    static void Rad2Sexag(double radians, int& degrees, int& minutes, double& seconds);

    // Degrees, minutes and seconds 0, positive.
    void Clear();
    // Whether one of the fields or the button has the focus.
    bool Focused() const;
    Q_INVOKABLE void SetEnglish(bool english);
    Q_INVOKABLE void SetFrench(bool french);
    Q_INVOKABLE bool GetFrench() const { return !English; }
    void ReSizeControls();

    // The children, for layouts and tests.
    TMyButton* SignButton() const { return Button; }
    kv::TNumericFieldEdit* DegreesEdit() const { return EditDegrees; }
    kv::TNumericFieldEdit* MinutesEdit() const { return EditMinutes; }
    kv::TNumericFieldEdit* SecondsEdit() const { return EditSeconds; }

  signals:
    void OnChange();
    void OnChangeEditArea();
    void OnBtnClick();
    void OnResize();
    void OnEnter();
    void OnExit();

  protected:
    // Hooks for descendants; they do nothing here.
    virtual void ExecuteDegreeKeyPress(QKeyEvent* event);
    virtual void ExecuteMinuteKeyPress(QKeyEvent* event);
    virtual void ExecuteSecondKeyPress(QKeyEvent* event);
    virtual void ExecuteKeyUp(QKeyEvent* event);

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int GetComponentTypeValue() const { return ComponentType; }
    void SetComponentTypeValue(int type) { SetComponentType(static_cast<ComponentID>(type)); }
    QString GetHintText() const { return QString::fromStdString(Hint); }
    void SetHintText(const QString& hint) { SetHint(hint.toStdString()); }

    void UpdateButtonCaption();
    void ApplyHints();
    void ButtonClick();
    void DegreesChanged();
    void MinutesChanged();
    void SecondsChanged();
    // Whether `field` is the control being typed into, with nothing selected.
    static bool TypingIn(const kv::TNumericFieldEdit* field);
    void FocusChanged(QWidget* old, QWidget* now);
    bool Contains(const QWidget* widget) const;

    TMyButton* Button;
    kv::TNumericFieldEdit* EditDegrees;
    kv::TNumericFieldEdit* EditMinutes;
    kv::TNumericFieldEdit* EditSeconds;
    QLabel* LabelDegrees;
    QLabel* LabelMinutes;
    QLabel* LabelSeconds;

    bool PositiveState = true;
    ComponentID ComponentType = st_Latitude;
    std::string Hint;
    bool ShowHint = false;
    bool ParentShowHint = false;
    QColor EditColor;
    bool TabOnEnter = false;
    int EditState = 1;  // 0 none, 1 degrees, 2 minutes, 3 seconds
    bool English = true;
    bool ButtonVisible = true;
};
