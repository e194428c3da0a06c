#pragma once

#include <QDate>
#include <QDateEdit>

namespace toolkit {

// A date picker holding a date without time of day, shown in the regional short-date form,
// with a drop-down calendar.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    // No date (an invalid QDate) is shown as an empty box until a date is picked or typed.
    QDate value() const;
    void setValue(const QDate &value);
};

} // namespace toolkit
