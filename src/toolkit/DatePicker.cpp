#include "toolkit/DatePicker.h"

#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace toolkit {

namespace {

// The regional short-date order with two-digit day and month and a four-digit year, so that
// every part has its fixed positions to type into.
QString shortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    format.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("dd"));
    format.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MM"));
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

bool isDateLetter(QChar c) {
    return c == u'd' || c == u'M' || c == u'y';
}

bool isEnter(const QKeyEvent &event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace

DatePicker::DatePicker(QWidget *parent) : QDateEdit(QDate::currentDate(), parent) {
    setDisplayFormat(shortDateFormat());
    setCalendarPopup(true);
}

QDate DatePicker::value() const {
    if (!holdsDate()) throw EntryRefused(impossibleDateMessage(), const_cast<DatePicker *>(this));
    return !specialValueText().isEmpty() && date() == minimumDate() ? QDate() : date();
}

void DatePicker::setValue(const QDate &value) {
    lineEdit()->blockSignals(false);
    setSpecialValueText(value.isValid() ? QString() : QStringLiteral(" "));
    setDate(value.isValid() ? value : minimumDate());
}

bool DatePicker::isDigitPosition(int position) const {
    const QString format = displayFormat();
    return position >= 0 && position < format.size() && isDateLetter(format.at(position));
}

bool DatePicker::hasDateShape(const QString &text) const {
    const QString format = displayFormat();
    if (text.size() != format.size()) return false;
    for (int i = 0; i < text.size(); ++i) {
        const bool fits = isDateLetter(format.at(i))
                              ? text.at(i).isDigit() && text.at(i).unicode() < 128
                              : text.at(i) == format.at(i);
        if (!fits) return false;
    }
    return true;
}

bool DatePicker::holdsDate() const {
    const QString text = lineEdit()->text();
    if (!specialValueText().isEmpty() && text == specialValueText()) return true;
    const QDate typed = QDate::fromString(text, displayFormat());
    return typed.isValid() && typed >= minimumDate() && typed <= maximumDate();
}

QString DatePicker::impossibleDateMessage() const {
    return QStringLiteral("A data %1 não existe. Corrija a data.").arg(lineEdit()->text());
}

QValidator::State DatePicker::validate(QString &input, int &pos) const {
    if (!specialValueText().isEmpty() && input == specialValueText())
        return QDateEdit::validate(input, pos);
    if (!hasDateShape(input)) return QValidator::Invalid;
    QString checked = input;
    int checkedPos = pos;
    const QDate typed = QDate::fromString(input, displayFormat());
    if (typed.isValid() && QDateEdit::validate(checked, checkedPos) == QValidator::Acceptable &&
        checked == input)
        return QValidator::Acceptable;
    // Kept as typed, never put right to a nearby date.
    return QValidator::Intermediate;
}

void DatePicker::fixup(QString &) const {}

void DatePicker::typeDigit(QChar digit) {
    QLineEdit *edit = lineEdit();
    QString text = edit->text();
    if (!hasDateShape(text)) { // the empty value: every position starts at zero
        text = displayFormat();
        for (QChar &c : text)
            if (isDateLetter(c)) c = u'0';
    }
    int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    while (at < text.size() && !isDigitPosition(at))
        ++at;
    if (at >= text.size()) return; // the box is full
    text[at] = digit;
    int next = at + 1;
    while (next < text.size() && !isDigitPosition(next))
        ++next;
    showTyped(text, next);
    if (next >= text.size() && !holdsDate()) MsgBox(impossibleDateMessage(), MsgIcon::Warning);
}

void DatePicker::stepBack() {
    QLineEdit *edit = lineEdit();
    int at = (edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition()) - 1;
    while (at > 0 && !isDigitPosition(at))
        --at;
    showTyped(edit->text(), qMax(at, 0));
}

void DatePicker::showTyped(const QString &text, int cursor) {
    // The spin box puts its last date back over any text it does not take, as soon as the text
    // or the cursor moves: it hears nothing of the text part while that holds no date.
    QLineEdit *edit = lineEdit();
    edit->blockSignals(true);
    edit->setText(text);
    edit->setCursorPosition(cursor);
    const bool isDate = holdsDate();
    edit->blockSignals(!isDate);
    if (isDate && text != specialValueText()) setDate(QDate::fromString(text, displayFormat()));
}

void DatePicker::keyPressEvent(QKeyEvent *event) {
    const QString typed = event->text();
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !isReadOnly() && typed.size() == 1 && typed.at(0).isDigit() &&
        typed.at(0).unicode() < 128) {
        typeDigit(typed.at(0));
        event->accept();
        return;
    }
    if (plain && !isReadOnly() && event->key() == Qt::Key_Backspace) {
        stepBack();
        event->accept();
        return;
    }
    // Enter would put the box back to its last date.
    if (isEnter(*event) && !holdsDate()) {
        MsgBox(impossibleDateMessage(), MsgIcon::Warning);
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::focusNextPrevChild(bool next) {
    // Digits step through the parts by themselves: Tab leaves the box.
    return QWidget::focusNextPrevChild(next);
}

void DatePicker::focusOutEvent(QFocusEvent *event) {
    if (holdsDate()) {
        QDateEdit::focusOutEvent(event);
        return;
    }
    // The spin box would put its last date back: only the text part loses the focus.
    QCoreApplication::sendEvent(lineEdit(), event);
    QWidget::focusOutEvent(event);
}

void DatePicker::changeEvent(QEvent *event) {
    // The window losing the activation (a message box over it) would put the last date back too.
    if (event->type() == QEvent::ActivationChange && !holdsDate()) {
        QWidget::changeEvent(event);
        return;
    }
    QDateEdit::changeEvent(event);
}

} // namespace toolkit
