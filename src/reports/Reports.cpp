#include "reports/Reports.h"

#include "books/BalanceCheck.h"
#include "books/HistoryRows.h"
#include "books/Interest.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "reports/Institution.h"
#include "reports/Layouts.h"
#include "reports/Report.h"
#include "reports/deBank.h"
#include "toolkit/FreeWindow.h"
#include "toolkit/ReportPreview.h"

namespace reports {

namespace {

using LayoutFor = ReportLayout (*)(const Institution &);

// The preview is made only once its report is made (fields found, page 1 laid out): a failure on
// the way shows none. A failure in what is left (the rest of the rows read, the totals summed)
// is told by the preview, which then closes.
void show(ReportLayout layout, std::shared_ptr<ReportData> data, toolkit::Progress &progress) {
    auto report = std::make_shared<Report>(std::move(layout), std::move(data), QDate::currentDate(),
                                           &progress);
    auto *preview = new toolkit::ReportPreview(std::move(report));
    toolkit::keepAboveFrame(*preview);
    toolkit::keepOnScreen(*preview);
    preview->show();
}

void show(LayoutFor layout, const data::Connection &connection, std::shared_ptr<ReportData> data) {
    toolkit::Progress progress;
    show(layout(Institution::load(connection.location())), std::move(data), progress);
}

void showOver(const std::shared_ptr<data::Cursor> &cursor, LayoutFor layoutFor) {
    if (!cursor) throw data::Error(QStringLiteral("O banco de dados não está aberto."));
    toolkit::Progress progress;
    ReportLayout layout = layoutFor(Institution::load(cursor->connection()->location()));
    show(std::move(layout),
         ReportData::read(*cursor, boundFields(layout), Report::firstRowsToRead()), progress);
}

std::shared_ptr<ReportData> textData(data::RowBlock rows) {
    std::vector<data::ColumnType> types(size_t(rows.columnCount()), data::ColumnType::Text);
    return std::make_shared<ReportData>(std::move(rows), std::move(types));
}

// One side of a history row, a field a line.
QString side(const std::vector<books::FieldChange> &fields, bool after, bool changedOnly) {
    QStringList lines;
    for (const books::FieldChange &f : fields) {
        const QString &value = after ? f.after : f.before;
        if ((changedOnly && !f.changed) || (!changedOnly && value.isEmpty())) continue;
        lines << QStringLiteral("%1: %2").arg(f.field, value);
    }
    return lines.join(u'\n');
}

// Who made a change (unknown for another program's) over where it was made.
QString whoAndWhere(const QString &who, const QString &place) {
    return who.isEmpty() ? place : who + u'\n' + place;
}

} // namespace

void ShowHistoryReport(const data::Connection &connection, const data::RowBlock &history,
                       const QString &filter) {
    data::RowBlock rows({QStringLiteral("Code"), QStringLiteral("At"), QStringLiteral("Who"),
                         QStringLiteral("TableName"), QStringLiteral("Before"),
                         QStringLiteral("After")});
    for (int r = 0; r < history.rowCount(); ++r) {
        const books::HistoryRow h = books::historyRow(history, r);
        const auto fields = books::fieldChanges(h.table, h.before, h.after);
        const bool changedOnly = !h.before.isEmpty() && !h.after.isEmpty();
        rows.append({h.code, books::localTime(h.at),
                     whoAndWhere(h.who, books::placeText(h.window, h.action)),
                     QStringLiteral("%1\n%2").arg(h.table, h.rowKey),
                     side(fields, false, changedOnly), side(fields, true, changedOnly)});
    }
    const int count = rows.rowCount();
    ReportLayout layout = rptHistory(Institution::load(connection.location()));
    addNote(layout, SectionKind::ReportHeader,
            QStringLiteral("Filtro: %1. %2 alteração(ões).").arg(filter).arg(count));
    toolkit::Progress progress;
    show(std::move(layout), textData(std::move(rows)), progress);
}

void ShowBalanceCheckReport(const data::Connection &connection, const books::CheckResult &result) {
    data::RowBlock rows({QStringLiteral("CustomerID"), QStringLiteral("What"),
                         QStringLiteral("Row"), QStringLiteral("Stored"),
                         QStringLiteral("Expected")});
    for (const books::Finding &f : result.findings)
        rows.append({f.customerId, f.what, f.row, books::figureText(f.stored),
                     books::figureText(f.expected)});
    if (!result.disagrees())
        rows.append({QString(), books::kBooksAgree, QString(), QString(), QString()});
    ReportLayout layout = rptBalanceCheck(Institution::load(connection.location()));
    addNote(layout, SectionKind::ReportFooter,
            books::headText(result.head) + u'\n' + books::anchorsText(result));
    toolkit::Progress progress;
    show(std::move(layout), textData(std::move(rows)), progress);
}

void ShowInterestReport(const data::Connection &connection, const books::InterestListing &listing) {
    const QLocale locale;
    QStringList rates;
    for (const auto &[type, rate] : listing.rates)
        rates << QStringLiteral("%1 %2").arg(type, locale.toString(rate));
    const QString madeAt = locale.toString(listing.madeAt.date(), QLocale::ShortFormat) +
                           listing.madeAt.toString(QStringLiteral(" HH:mm"));
    const QString made =
        listing.run.isEmpty()
            ? QStringLiteral("Calculado por %1 em %2; não lançado.").arg(listing.madeBy, madeAt)
            : QStringLiteral("Lançamento nº %1, por %2 em %3%4.")
                  .arg(listing.run, listing.madeBy, madeAt,
                       listing.reversed ? QStringLiteral("; estornado") : QString());
    const QStringList heading{
        QStringLiteral("Período: %1 a %2")
            .arg(locale.toString(listing.from, QLocale::ShortFormat),
                 locale.toString(listing.to, QLocale::ShortFormat)),
        QStringLiteral("Taxas de juros (% ao ano): %1").arg(rates.join(QStringLiteral("; "))),
        made};
    data::RowBlock rows({QStringLiteral("CustomerID"), QStringLiteral("Name"),
                         QStringLiteral("AccountType"), QStringLiteral("Basis"),
                         QStringLiteral("Days"), QStringLiteral("Interest")});
    for (const books::InterestProposal &p : listing.lines)
        rows.append({p.customerId, p.name, p.accountType, books::centsText(p.line.basis),
                     QString::number(p.line.days), books::centsText(p.line.interest)});
    toolkit::Progress progress;
    show(rptInterest(Institution::load(connection.location()), heading,
                     QStringLiteral("Total: %1 para %2 cliente(s)")
                         .arg(books::centsText(listing.total))
                         .arg(listing.lines.size())),
         textData(std::move(rows)), progress);
}

void ShowCustomersReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptCustomers);
}

void ShowDepositsReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptDeposits);
}

void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptWithdrawals);
}

void ShowStatement(data::Connection &connection, const QString &customerId) {
    deBank &environment = deBank::instance();
    if (environment.isStatementOpen()) environment.closeStatement();
    environment.cmdStatement_Grouping(connection, customerId);
    show(rptStatement, connection, environment.rscmdStatement_Grouping());
}

bool ShowLastStatement(const data::Connection &connection) {
    const deBank &environment = deBank::instance();
    if (!environment.isStatementOpen()) return false;
    show(rptStatement, connection, environment.rscmdStatement_Grouping());
    return true;
}

} // namespace reports
