#pragma once

#include "data/Cursor.h"

#include <QString>
#include <memory>

// The report windows the rest of the program opens.
namespace reports {

// Shows a report over the cursor as the module variable holds it at this moment (non-modal).
void ShowCustomersReport(const std::shared_ptr<data::Cursor> &dataSource);
void ShowDepositsReport(const std::shared_ptr<data::Cursor> &dataSource);
void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &dataSource);

// Runs the statement command for the customer code and shows the statement in a new preview.
void ShowStatement(const QString &customerId);
// Shows the last statement run again; false when none was run yet.
bool ShowLastStatement();

} // namespace reports
