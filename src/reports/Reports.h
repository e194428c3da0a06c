#pragma once

#include "data/Cursor.h"

#include <QString>
#include <memory>
#include <vector>

namespace books {
struct CheckResult;
struct InterestListing;
} // namespace books
namespace data {
class RowBlock;
}

// The report windows the rest of the program opens.
namespace reports {

// Shows a report over the cursor as the module variable holds it at this moment (non-modal).
void ShowCustomersReport(const std::shared_ptr<data::Cursor> &dataSource);
void ShowDepositsReport(const std::shared_ptr<data::Cursor> &dataSource);
void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &dataSource);

// Shows the history rows read with their values (books::readHistory): for a changed row the
// fields that changed, for an added or deleted one every field that holds a value.
// `filter` says what the rows were chosen by; the report states it and the number of rows.
void ShowHistoryReport(const data::RowBlock &history, const QString &filter);
// Shows the balance check's findings; with none, a line saying the books agree.
// The chain's head it read ends the report.
void ShowBalanceCheckReport(const books::CheckResult &result);

// Shows an interest run's list: period, rates, who made it and when, each customer's line and the
// total.
void ShowInterestReport(const books::InterestListing &listing);

// Runs the statement command for the customer code and shows the statement in a new preview.
void ShowStatement(const QString &customerId);
// Shows the last statement run again; false when none was run yet.
bool ShowLastStatement();

} // namespace reports
