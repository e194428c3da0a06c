#pragma once

#include <QDate>
#include <QDateEdit>

namespace toolkit {

// A date picker holding a date without time of day, shown in the regional short-date order with
// two-digit day and month and a four-digit year, with a drop-down calendar.
//
// What the clerk types is kept as typed: each digit overwrites the next position, so a date typed
// whole (all three parts) is taken whole, whatever date the box showed before. A text that is no
// date (31/02) is told as soon as it is typed whole and stays in the box for correction, through
// focus changes; reading the box's value then refuses it.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    // No date (an invalid QDate) is shown as an empty box until a date is picked or typed.
    // Throws toolkit::EntryRefused, naming this box, while the box holds a text that is no date.
    QDate value() const;
    void setValue(const QDate &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    // The text shows the empty value or a date the box takes.
    bool holdsDate() const;
    // The text has the shape of the display form: digits in the digit positions, the separators
    // between them.
    bool hasDateShape(const QString &text) const;
    bool isDigitPosition(int position) const;
    void typeDigit(QChar digit);
    void stepBack();
    // Puts the typed text and the cursor in the text part; a date is taken at once.
    void showTyped(const QString &text, int cursor);
    QString impossibleDateMessage() const;
};

} // namespace toolkit
