#include "reports/Reports.h"

namespace reports {

void ShowCustomersReport(const std::shared_ptr<data::Cursor> &) {}
void ShowDepositsReport(const std::shared_ptr<data::Cursor> &) {}
void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &) {}
void ShowStatement(const QString &) {}
bool ShowLastStatement() { return false; }

} // namespace reports
