/*
 * Keeps a display format, reduced to counts of integer digits and decimals, a validator chosen by
 * the integers-only flag, and a range. Value parses the typed text with either separator, and
 * FormatValue pads a number back into the format. Leaving the field clamps the parsed value to the
 * range and rewrites the text, entering it selects everything, and Enter is turned into a Tab.
 */
#include "widgets/Tnumericfieldedit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <algorithm>

#include "common/Numbers.h"

namespace kv {

TNumericFieldEdit::TNumericFieldEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    UpdateValidator();
}

void TNumericFieldEdit::SetDisplayFormat(const std::string& format) {
    DisplayFormat = format;
    const std::size_t point = format.find('.');
    const std::string whole = format.substr(0, point);
    // Zeros before the point count as integer digits. With no point, substr keeps the whole
    // format, so "000" gives 3 and "00.00" gives 2.
    IntegerDigits = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
    Decimals = point == std::string::npos
                   ? 0
                   : static_cast<int>(std::count(format.begin() + point, format.end(), '0'));
}

void TNumericFieldEdit::SetIntegersOnly(bool integersOnly) {
    IntegersOnly = integersOnly;
    UpdateValidator();
}

void TNumericFieldEdit::SetRange(double minimum, double maximum) {
    Min = minimum;
    Max = maximum;
}

void TNumericFieldEdit::UpdateValidator() {
    // Digits, and for decimal fields one separator, "," or "."; the length is maxLength's.
    const QRegularExpression pattern(IntegersOnly ? QStringLiteral("[0-9]*")
                                                  : QStringLiteral("[0-9]*([.,][0-9]*)?"));
    // The validator is parented to this widget, so Qt frees it together with the field.
    setValidator(new QRegularExpressionValidator(pattern, this));
}

double TNumericFieldEdit::Value() const {
    const std::string typed = text().toStdString();
    double value = 0.0;
    if (typed.empty() || !TryStrToFloatAnySeparator(typed, value)) {
        return 0.0;
    }
    return value;
}

std::string TNumericFieldEdit::FormatValue(double value) const {
    // The printf width also counts the separator: "00.00" gives 2 + 2 + 1 = 5, so 5.25 prints as
    // "05.25", and with "000" the value 45 prints as "045". The width is only a minimum, so 1234
    // under "00" stays "1234".
    const int width = IntegerDigits + (Decimals > 0 ? Decimals + 1 : 0);
    return ToDisplayDecimal(FormatC("%0*.*f", width, Decimals, value));
}

void TNumericFieldEdit::SetValue(double value) {
    setText(QString::fromStdString(FormatValue(value)));
}

void TNumericFieldEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
    if (event->reason() == Qt::MouseFocusReason) {
        // Again once the mouse press that brought the focus has placed the caret.
        QTimer::singleShot(0, this, [this] {
            if (hasFocus()) {
                selectAll();
            }
        });
    }
}

void TNumericFieldEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!text().isEmpty()) {
        // std::max keeps clamp's low bound no greater than its high one. With the default range
        // 0..0 every value becomes 0, and with a range of 1..12 a typed 15 becomes 12.
        SetValue(std::clamp(Value(), Min, std::max(Min, Max)));
    }
}

void TNumericFieldEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The posted Tab arrives after this handler returns and goes through Qt's ordinary key
        // handling, which moves focus to the next control.
        QCoreApplication::postEvent(this,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace kv
