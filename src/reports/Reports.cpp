#include "reports/Reports.h"

#include "data/Errors.h"
#include "data/Mdl.h"
#include "reports/Institution.h"
#include "reports/Layouts.h"
#include "reports/Report.h"
#include "reports/deBank.h"
#include "toolkit/ReportPreview.h"

namespace reports {

namespace {

using LayoutFor = ReportLayout (*)(const Institution &);

void show(LayoutFor layout, std::shared_ptr<const ReportData> data) {
    auto report =
        std::make_shared<Report>(layout(Institution::load(Mdl::DatabasePath())), std::move(data));
    auto *preview = new toolkit::ReportPreview(std::move(report));
    preview->show();
}

void showOver(const std::shared_ptr<data::Cursor> &cursor, LayoutFor layout) {
    if (!cursor) throw data::Error(QStringLiteral("O banco de dados não está aberto."));
    show(layout, std::make_shared<ReportData>(ReportData::fromCursor(*cursor)));
}

} // namespace

void ShowCustomersReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptCustomers);
}

void ShowDepositsReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptDeposits);
}

void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptWithdrawals);
}

void ShowStatement(const QString &customerId) {
    deBank &environment = deBank::instance();
    if (environment.isStatementOpen()) environment.closeStatement();
    environment.cmdStatement_Grouping(customerId);
    show(rptStatement, environment.rscmdStatement_Grouping());
}

bool ShowLastStatement() {
    const deBank &environment = deBank::instance();
    if (!environment.isStatementOpen()) return false;
    show(rptStatement, environment.rscmdStatement_Grouping());
    return true;
}

} // namespace reports
