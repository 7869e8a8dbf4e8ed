#pragma once
// A whole-number edit without spin buttons, shown with thousands separators and negative values
// in parentheses ("12,345", "(12,345)"). It accepts any 32-bit integer; there is no range.

#include <QSpinBox>

namespace kv {

class TRzNumericEdit : public QSpinBox {
    Q_OBJECT
  public:
    explicit TRzNumericEdit(QWidget* parent = nullptr);

  protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& input, int& pos) const override;

  private:
    // The number a text stands for, with `complete` false for a text still being typed ("", "(",
    // "-"); false when the text is no number or out of range.
    bool Parse(const QString& text, qint64& number, bool& complete) const;
};

}  // namespace kv
