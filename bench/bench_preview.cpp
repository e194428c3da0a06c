// The report preview on the large file against the small one: the time until page 1 is shown,
// and until every page is laid out behind it, against the same report laid out whole before it
// shows and against the read of its data alone.
//
//   bench_preview LARGE.mdb SMALL.mdb

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "data/Mdl.h"
#include "data/Schema.h"
#include "reports/Institution.h"
#include "reports/Layouts.h"
#include "reports/Report.h"
#include "reports/Reports.h"
#include "reports/deBank.h"
#include "toolkit/ReportPreview.h"

#include <QApplication>
#include <climits>
#include <cstdio>
#include <optional>

using namespace bench;

namespace {

const QStringList kReports = {QStringLiteral("rptCustomers"), QStringLiteral("rptDeposits"),
                              QStringLiteral("rptWithdrawals"), QStringLiteral("rptStatement")};

// A report the toolbar shows over a shared cursor: its layout, table, cursor and command.
struct ToolbarReport {
    reports::ReportLayout (*layout)(const reports::Institution &);
    QString table;
    const std::shared_ptr<data::Cursor> *cursor;
    void (*show)(const std::shared_ptr<data::Cursor> &);
};
// None for the statement.
std::optional<ToolbarReport> toolbarReport(const QString &report) {
    if (report == QLatin1String("rptCustomers"))
        return ToolbarReport{reports::rptCustomers, QStringLiteral("tblCustomers"),
                             &Mdl::rsCustomers, reports::ShowCustomersReport};
    if (report == QLatin1String("rptDeposits"))
        return ToolbarReport{reports::rptDeposits, QStringLiteral("tblDeposits"), &Mdl::rsDeposits,
                             reports::ShowDepositsReport};
    if (report == QLatin1String("rptWithdrawals"))
        return ToolbarReport{reports::rptWithdrawals, QStringLiteral("tblWithdrawals"),
                             &Mdl::rsWithdrawals, reports::ShowWithdrawalsReport};
    return std::nullopt;
}

// The one statement that reads a toolbar report's data: the printed fields, in rowid order.
QString readingStatement(const ToolbarReport &report) {
    const QStringList fields = reports::boundFields(report.layout({}));
    QStringList columns;
    for (const QString &column : data::schema::table(report.table).columnNames())
        if (fields.contains(column, Qt::CaseInsensitive)) columns << column;
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
        .arg(columns.join(QStringLiteral(", ")), report.table);
}

// The report as the toolbar shows it, or "Print Statement" for the customer.
void show(const QString &report, const QString &customer) {
    if (const auto toolbar = toolbarReport(report))
        toolbar->show(*toolbar->cursor);
    else
        reports::ShowStatement(*Mdl::cnDatabase, customer);
}

// The statement's customer, found before a clock starts; empty for the other reports.
QString statementCustomer(const QString &report, const QString &file) {
    if (report != QLatin1String("rptStatement")) return {};
    return busiestCustomer(file);
}

toolkit::ReportPreview *shownPreview() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<toolkit::ReportPreview *>(w)) return p;
    std::fprintf(stderr, "bench: the report showed no preview\n");
    std::exit(3);
}

// Paints the page view when it is first asked to, and notes the time then.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const Span &span) : m_span(span) { qApp->installEventFilter(this); }
    std::optional<Result> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (painted || event->type() != QEvent::Paint ||
            watched->objectName() != QLatin1String("picPage"))
            return false;
        watched->event(event);
        painted = m_span.stop();
        return true;
    }

private:
    const Span &m_span;
};

// args: REPORT FILE [whole]. From the command to page 1 painted (laid out whole first with
// "whole"); extra["fullWall"] and ["fullCpu"] until the last page is laid out, ["pages"].
Result preview(const QStringList &args) {
    const QString &report = args[0];
    const QString &file = args[1];
    Mdl::SetDatabasePath(file);
    Mdl::OpenDatabase();
    if (args.value(2) == QLatin1String("whole")) reports::Report::setBackgroundRows(INT_MAX);
    const QString customer = statementCustomer(report, file);
    const Span span;
    FirstPaint first(span);
    show(report, customer);
    waitUntil([&] { return bool(first.painted); }, "page 1");
    Result r = *first.painted;
    toolkit::ReportPreview *shown = shownPreview();
    r.extra["pagesShown"] = shown->document().pageCount();
    waitUntil([&] { return shown->document().isComplete(); }, "the last page");
    const Result full = span.stop();
    r.extra["fullWall"] = full.wall;
    r.extra["fullCpu"] = full.cpu;
    r.extra["pages"] = shown->document().pageCount();
    return r;
}

// args: REPORT FILE. The read of the report's data alone, as the report makes it.
Result readData(const QStringList &args) {
    const QString &report = args[0];
    Mdl::SetDatabasePath(args[1]);
    Mdl::OpenDatabase();
    const auto toolbar = toolbarReport(report);
    if (!toolbar) {
        const QString customer = statementCustomer(report, args[1]);
        const Span span;
        reports::deBank &environment = reports::deBank::instance();
        environment.cmdStatement_Grouping(*Mdl::cnDatabase, customer);
        const auto data = environment.rscmdStatement_Grouping();
        while (!data->isComplete())
            data->wait();
        return span.stop();
    }
    const QStringList fields =
        reports::boundFields(toolbar->layout(reports::Institution::load(Mdl::DatabasePath())));
    const Span span;
    const auto data = reports::ReportData::read(**toolbar->cursor, fields, 0);
    while (!data->isComplete())
        data->wait();
    Result r = span.stop();
    r.extra["rows"] = data->rowCount();
    return r;
}

Result timeOf(double wall, double cpu) {
    Result r;
    r.wall = wall;
    r.cpu = cpu;
    return r;
}

int harness(const QStringList &args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_preview LARGE.mdb SMALL.mdb\n");
        return 2;
    }
    const QString &large = args[0];
    const QString &small = args[1];
    const long long ledgerRows =
        scalar(large, QStringLiteral("SELECT count(*) FROM tblTransactions"));
    for (const QString &report : kReports) {
        const auto first = child("preview", {report, large});
        const auto smallFirst = child("preview", {report, small});
        const auto whole = child("preview", {report, large, QStringLiteral("whole")});
        const auto data = child("read", {report, large});
        const QString pages =
            first ? QString::number(qRound(first->extra.at("pages"))) : QStringLiteral("?");
        title(QStringLiteral("%1 preview, %2 ledger rows (%3 pages)")
                  .arg(report, QString::number(ledgerRows), pages));
        if (smallFirst)
            ratio(QStringLiteral("page 1 shown"), first, QStringLiteral("on the small file"),
                  *smallFirst, 1.2);
        if (data)
            ratio(QStringLiteral("page 1 shown"), first,
                  QStringLiteral("the read of its data alone"), *data, 0);
        if (const auto toolbar = toolbarReport(report); data && toolbar)
            ratio(QStringLiteral("… the read of its data alone"), data,
                  QStringLiteral("bare step loop of the same statement"),
                  stepLoop(large, readingStatement(*toolbar)), 0);
        if (first && whole) {
            const Result full = timeOf(first->extra.at("fullWall"), first->extra.at("fullCpu"));
            const Result wholeFull =
                timeOf(whole->extra.at("fullWall"), whole->extra.at("fullCpu"));
            ratio(QStringLiteral("every page laid out, page 1 shown first"), full,
                  QStringLiteral("laid out whole before it shows"), wholeFull, 0);
            ratio(QStringLiteral("page 1 shown"), first,
                  QStringLiteral("laid out whole before it shows"), *whole, 0);
        }
        // A small report is laid out whole before it shows: its page 1 is its full pagination.
        if (smallFirst && smallFirst->extra.at("pagesShown") == smallFirst->extra.at("pages"))
            figure(QStringLiteral("on the small file, all %1 pages laid out when page 1 shows")
                       .arg(qRound(smallFirst->extra.at("pages"))),
                   QStringLiteral("%1 (cpu %2)")
                       .arg(bench::seconds(smallFirst->wall), bench::seconds(smallFirst->cpu)),
                   QString(), QString(), QString(), std::nullopt);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"preview", preview}, {"read", readData}}, harness);
}
