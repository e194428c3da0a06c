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

    QDate value() const { return date(); }
    void setValue(const QDate &value) { setDate(value); }
};

} // namespace toolkit
