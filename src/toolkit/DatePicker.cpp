/*
 * Shows a date in the regional short form and keeps "no date" as the minimum date paired with a
 * non-empty special text.
 */
#include "toolkit/DatePicker.h"

#include <QLocale>

namespace toolkit {

namespace {

// The regional short-date form, always with a four-digit year.
QString shortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Without this check "yyyy" would itself be doubled; "dd/MM/yy" becomes "dd/MM/yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace

DatePicker::DatePicker(QWidget *parent) : QDateEdit(QDate::currentDate(), parent) {
    setDisplayFormat(shortDateFormat());
    setCalendarPopup(true);
}

QDate DatePicker::value() const {
    return !specialValueText().isEmpty() && date() == minimumDate() ? QDate() : date();
}

void DatePicker::setValue(const QDate &value) {
    // Clearing the text for a valid date lets the minimum date itself count as a value.
    setSpecialValueText(value.isValid() ? QString() : QStringLiteral(" "));
    setDate(value.isValid() ? value : minimumDate());
}

} // namespace toolkit
