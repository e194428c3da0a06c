#pragma once

#include "data/Schema.h"
#include "transfer/RowSource.h"

#include <QVariant>

namespace transfer {

// One source value made into what a column of the schema stores: text and codes as text (a
// whole number as its digits), Money exactly (an amount, a whole number, or a text of at most
// four decimals with "."; never through a double), dates as dates (ISO text, mdb-export's
// "MM/DD/YY HH:MM:SS", or a Jet Date/Time), numbers as doubles, automatic numbers as whole
// numbers.
struct Mapped {
    QVariant value;            // null for no value
    QString problem;           // why the value does not convert; empty when it does
    bool twoDigitYear = false; // a year of two digits, read as the Jet engine reads it
    bool timeDropped = false;  // a date with a time of day, kept without it
};

Mapped mapValue(const data::Column &column, const Value &value);

} // namespace transfer
