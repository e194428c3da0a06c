#pragma once

#include "reports/Institution.h"
#include "reports/ReportLayout.h"

// The four printed reports.
namespace reports {

// One page per customer row of tblCustomers.
ReportLayout rptCustomers(const Institution &institution);
// One line per deposit voucher of tblDeposits; the narration grows to fit.
ReportLayout rptDeposits(const Institution &institution);
// One line per withdrawal voucher of tblWithdrawals; the narration is cut to its box.
ReportLayout rptWithdrawals(const Institution &institution);
// The grouped statement: one group per customer with its ledger rows and their totals.
ReportLayout rptStatement(const Institution &institution);

} // namespace reports
