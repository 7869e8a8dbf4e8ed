#pragma once
// A numeric field of a composite control: a line edit holding a non-negative number with a
// display format ("00", "000", "00.00": leading zeros and decimals), a maximum length, a range
// and whole numbers only or not. While focused it shows what is typed; leaving it shows the value
// in the display format, with the user's decimal separator. Typing accepts "," and "." alike.
// The whole text is selected on entry, and Enter moves to the next control.

#include <QLineEdit>
#include <string>

namespace kv {

class TNumericFieldEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TNumericFieldEdit(QWidget* parent = nullptr);

    // "0" digits before the optional "." give the minimum integer digits, those after it the
    // decimals.
    void SetDisplayFormat(const std::string& format);
    const std::string& GetDisplayFormat() const { return DisplayFormat; }
    void SetIntegersOnly(bool integersOnly);
    bool GetIntegersOnly() const { return IntegersOnly; }
    void SetRange(double minimum, double maximum);
    double GetMin() const { return Min; }
    double GetMax() const { return Max; }

    // The number shown or being typed; 0 when the field is empty (or holds no number).
    double Value() const;
    bool IsEmpty() const { return text().isEmpty(); }
    // Shows `value` in the display format.
    void SetValue(double value);
    // `value` in the display format ("07", "045", "05,25" on a French desktop).
    std::string FormatValue(double value) const;

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void UpdateValidator();

    std::string DisplayFormat = "00";
    int IntegerDigits = 2;
    int Decimals = 0;
    bool IntegersOnly = true;
    double Min = 0.0;
    double Max = 0.0;
};

}  // namespace kv
