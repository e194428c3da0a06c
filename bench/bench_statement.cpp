// The account statement of the customer with the most ledger rows: the statement command run,
// paginated, shown in its preview and exported to PDF, with its CPU time and peak memory.
//
//   bench_statement LARGE.mdb

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "data/Connection.h"
#include "data/Mdl.h"
#include "reports/Reports.h"
#include "toolkit/ReportPreview.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace bench;

namespace {

// args: FILE CUSTOMER PDF. extra["shownCpu"] is the CPU until the preview shows its first page;
// the export lays out the rest first.
Result statement(const QStringList &args) {
    // The path is set before the span begins, so the timing covers opening the connection, running
    // the report and settling the windows.
    Mdl::SetDatabasePath(args[0]);
    const Span span;
    reports::ShowStatement(*data::Connection::open(args[0]), args[1]);
    settle();
    // Nothing from the call above is kept, so the preview has to be found among the top-level
    // widgets; with several open, the last one listed would be taken.
    toolkit::ReportPreview *preview = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<toolkit::ReportPreview *>(w)) preview = p;
    if (!preview) {
        std::fprintf(stderr, "bench: the statement showed no preview\n");
        std::exit(3);
    }
    // Both readings come from the one span begun before the report ran: this one before the
    // export, the next after it.
    const Result shown = span.stop();
    preview->exportTo(args[2]);
    Result r = span.stop();
    r.extra["shownWall"] = shown.wall;
    r.extra["shownCpu"] = shown.cpu;
    // Read after the export, because until then the pages beyond the first may not be laid out and
    // the count could fall short.
    r.extra["pages"] = preview->document().pageCount();
    return r;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_statement LARGE.mdb\n");
        return 2;
    }
    const QString large = args[0];
    const QString biggest = busiestCustomer(large);
    const long long rowCount =
        scalar(large, QStringLiteral("SELECT count(*) FROM tblTransactions WHERE CustomerID = ?"),
               {biggest});
    const QString pdf = QFileInfo(large).absolutePath() + QStringLiteral("/statement.pdf");
    // The list order is what statement() reads by index: file, customer, PDF path.
    const auto r = child("statement", {large, biggest, pdf});
    // The size must be read before the file is removed. 3,145,728 bytes give 3.0, and a PDF that
    // was never written counts as 0.
    const double pdfMb = double(QFileInfo(pdf).size()) / 1048576.0;
    QFile::remove(pdf);

    title(QStringLiteral("Statement of customer %1 (%2 ledger rows)").arg(biggest).arg(rowCount));
    // A run without a result still gets its row in the table, and the exit status stays 0.
    if (!r) {
        figure(QStringLiteral("statement run, paginated and exported to PDF"),
               QStringLiteral("not measured"), QString(), QString(),
               QStringLiteral("under 1 s of CPU"), std::nullopt);
        return 0;
    }
    figure(QStringLiteral("statement run, preview shown on page 1 (%1 pages in all)")
               .arg(r->extra.at("pages")),
           QStringLiteral("%1 (cpu %2)")
               .arg(seconds(r->extra.at("shownWall")), seconds(r->extra.at("shownCpu"))),
           QString(), QString(), QString(), std::nullopt);
    // The limit is strict: 0.99 s of CPU meets it, 1.0 s does not.
    figure(QStringLiteral("… and exported to PDF (%1)").arg(megabytes(pdfMb)),
           QStringLiteral("%1 (cpu %2)").arg(seconds(r->wall), seconds(r->cpu)), QString(),
           QString(), QStringLiteral("under 1 s of CPU"), r->cpu < 1.0);
    figure(QStringLiteral("statement peak resident memory"), megabytes(r->peakMb), QString(),
           QString(), QString(), std::nullopt);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // The key must match the name harness() passes to child().
    return bench::main(argc, argv, {{"statement", statement}}, harness);
}
