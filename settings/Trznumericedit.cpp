/*
 * A QSpinBox over the whole int range that shows values with group separators and negatives in
 * parentheses. Parse reads back those forms as well as a leading '-', and both valueFromText and
 * validate go through it, so typing and final conversion agree.
 */
#include "settings/Trznumericedit.h"

#include <QLocale>
#include <limits>

namespace kv {

TRzNumericEdit::TRzNumericEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setGroupSeparatorShown(true);
    // When editing ends on text that is not Acceptable, the last valid value comes back.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

QString TRzNumericEdit::textFromValue(int value) const {
    QLocale locale = this->locale();
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Widened before qAbs so that the int minimum has a positive counterpart: -2147483648 becomes
    // "(2,147,483,648)" in an English locale.
    const QString digits = locale.toString(qAbs(static_cast<qint64>(value)));
    return value < 0 ? "(" + digits + ")" : digits;
}

bool TRzNumericEdit::Parse(const QString& text, qint64& number, bool& complete) const {
    QString digits = text.trimmed();
    bool negative = false;
    complete = true;
    if (digits.startsWith('(')) {
        negative = true;
        digits.remove(0, 1);
        // "(12" is still being typed, so it counts as Intermediate rather than Invalid.
        if (digits.endsWith(')')) {
            digits.chop(1);
        } else {
            complete = false;
        }
    } else if (digits.startsWith('-')) {
        negative = true;
        digits.remove(0, 1);
    }
    // Separators typed anywhere are accepted, the locale's as well as plain spaces and commas.
    const QString group = locale().groupSeparator();
    if (!group.isEmpty()) {
        digits.remove(group);
    }
    digits.remove(' ');
    digits.remove(QChar(0x00A0));
    digits.remove(QChar(0x202F));
    digits.remove(',');
    if (digits.isEmpty()) {
        complete = false;
        number = 0;
        return true;
    }
    // Ten digits reach past the int range but still fit qint64, so the range test below sees the
    // true number; longer input is refused before conversion.
    if (digits.size() > 10) {
        return false;
    }
    for (QChar c : digits) {
        if (!c.isDigit()) {
            return false;
        }
    }
    number = digits.toLongLong() * (negative ? -1 : 1);
    // "2147483648" fails here, while "(2147483648)" passes as the int minimum.
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

int TRzNumericEdit::valueFromText(const QString& text) const {
    qint64 number = 0;
    bool complete = false;
    // Text that does not parse keeps the current value.
    return Parse(text, number, complete) ? static_cast<int>(number) : value();
}

QValidator::State TRzNumericEdit::validate(QString& input, int& /*pos*/) const {
    qint64 number = 0;
    bool complete = false;
    if (!Parse(input, number, complete)) {
        return QValidator::Invalid;
    }
    return complete ? QValidator::Acceptable : QValidator::Intermediate;
}

}  // namespace kv
