#pragma once

#include <QString>

namespace app {

// `caixolo --post-interest FROM TO [--date D]`, for a month-end job: credits the interest of the
// period (ISO dates) as the "Lançar Juros" window does, dated D (today when not given), and
// prints the run's number, the total and the count, and each customer left out. Returns 0 when
// the run was posted whole, 1 when a customer was left out or nothing could be posted, 2 for a
// date that is not a date.
int runInterestPosting(const QString &databasePath, const QString &from, const QString &to,
                       const QString &dated);

} // namespace app
