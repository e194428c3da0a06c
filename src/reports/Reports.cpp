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

// The preview is made only once its report is made (fields found, totals summed, page 1 laid
// out; what is left of the pagination cannot fail): a failure on the way shows none.
void show(ReportLayout layout, std::shared_ptr<const ReportData> data,
          toolkit::Progress &progress) {
    auto report = std::make_shared<Report>(std::move(layout), std::move(data), QDate::currentDate(),
                                           &progress);
    auto *preview = new toolkit::ReportPreview(std::move(report));
    preview->show();
}

void show(LayoutFor layout, std::shared_ptr<const ReportData> data) {
    toolkit::Progress progress;
    show(layout(Institution::load(Mdl::DatabasePath())), std::move(data), progress);
}

void showOver(const std::shared_ptr<data::Cursor> &cursor, LayoutFor layoutFor) {
    if (!cursor) throw data::Error(QStringLiteral("O banco de dados não está aberto."));
    toolkit::Progress progress;
    ReportLayout layout = layoutFor(Institution::load(Mdl::DatabasePath()));
    auto data = std::make_shared<ReportData>(
        ReportData::fromCursor(*cursor, boundFields(layout), progress));
    show(std::move(layout), std::move(data), progress);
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
