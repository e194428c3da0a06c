#pragma once

#include "data/Cursor.h"

#include <QString>
#include <memory>
#include <vector>

namespace books {
namespace cash {
struct Bulletin;
}
struct CheckResult;
struct Receipt;
struct InterestListing;
struct PeriodStatement;
} // namespace books
namespace data {
class Connection;
class RowBlock;
} // namespace data

// The report windows the rest of the program opens.
namespace reports {

// Shows a report over the cursor as the module variable holds it at this moment (non-modal).
void ShowCustomersReport(const std::shared_ptr<data::Cursor> &dataSource);
void ShowDepositsReport(const std::shared_ptr<data::Cursor> &dataSource);
void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &dataSource);

// Shows the history rows read with their values (books::readHistory): for a changed row the
// fields that changed, for an added or deleted one every field that holds a value.
// `filter` says what the rows were chosen by; the report states it and the number of rows.
// The reports below name the institution of the connection's database.
void ShowHistoryReport(const data::Connection &connection, const data::RowBlock &history,
                       const QString &filter);
// Shows the balance check's findings; with none, a line saying the books agree.
// The chain's head it read ends the report.
void ShowBalanceCheckReport(const data::Connection &connection, const books::CheckResult &result);

// Shows an interest run's list: period, rates, who made it and when, each customer's line and the
// total.
void ShowInterestReport(const data::Connection &connection, const books::InterestListing &listing);

// Shows a posting's receipt: the institution, when, the voucher, customer and account, the amount
// in figures and in words, mode and cheque, the new balance, the clerk, the verification code
// from the history's chain, and the lines to sign.
void ShowReceipt(data::Connection &connection, const books::Receipt &receipt);

// Shows a cash session's bulletin: the session and its opening, each posting linked to it, the
// totals by mode, the expected and counted cash and the difference, and the lines to sign.
void ShowCashBulletin(const data::Connection &connection, const books::cash::Bulletin &bulletin);

// Shows a customer's statement for a period in the statement's layout, its first line
// "SALDO ANTERIOR" with the balance carried into the period.
void ShowPeriodStatement(data::Connection &connection, const books::PeriodStatement &statement);

// Runs the statement command for the customer code on the connection's database and shows the
// statement in a new preview.
void ShowStatement(data::Connection &connection, const QString &customerId);
// Shows the last statement run again; false when none was run yet.
bool ShowLastStatement(const data::Connection &connection);

} // namespace reports
