// The balance check (caixolo --check, as a nightly job runs it) against sqlite3 running the
// equivalent GROUP BY on the same file and reading every row the check reads, and the history
// window opened on a history as long as the ledger against the transactions browser opened on the
// ledger.
//
//   bench_check LARGE.mdb

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/Schema.h"
#include "forms/history/frmHistory.h"
#include "forms/transactions/frmTransactions.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

using namespace bench;

namespace {

// Every customer whose stored balance is not its opening balance plus its ledger's movements:
// the stored balances the check compares, as one statement.
const QString kGroupBy = QStringLiteral(
    "SELECT b.CustomerID FROM tblBalances b JOIN tblCustomers c ON c.CustomerID = b.CustomerID "
    "LEFT JOIN (SELECT CustomerID, sum(Debit) - sum(Credit) AS moved FROM tblTransactions GROUP "
    "BY CustomerID) t ON t.CustomerID = b.CustomerID WHERE b.Balance IS NOT c.OpeningBalance + "
    "coalesce(t.moved, 0)");
const QString kHistoryRows =
    QStringLiteral("SELECT Hash, Code, At, Who, WindowName, Action, TableName, RowKey, "
                   "CustomerID, Before, After FROM tblHistory ORDER BY Code");

// Every row the check reads, each once, as one run of the sqlite3 CLI reads them: the recorded
// tables and the history.
QString bareRead() {
    QStringList statements;
    for (const data::Table *t : data::schema::recordedTables())
        statements << QStringLiteral("SELECT * FROM %1").arg(t->name);
    return (statements << kHistoryRows).join(QStringLiteral("; "));
}

template <class Window> QWidget *loaded() {
    auto *w = new Window;
    w->Form_Load();
    w->show();
    return w;
}

// The window opened as the frame opens it, until it lists `expected` rows and is painted.
// args: WINDOW FILE ROWS
Result open(const QStringList &args) {
    Mdl::SetDatabasePath(args[1]);
    const int expected = args[2].toInt();
    const bool history = args[0] == QLatin1String("frmHistory");
    const Span span;
    QWidget *w = history ? loaded<frmHistory>() : loaded<frmTransactions>();
    auto *list = control<QAbstractItemView>(w, history ? "lvwHistory" : "lvwTransactions");
    waitUntil([&] { return rows(list) >= expected; }, "the whole list");
    settle();
    Result r = span.stop();
    r.extra["rows"] = rows(list);
    return r;
}

// The balance check as caixolo --check runs it, in a process of its own so that its peak memory
// is the check's. args: FILE
Result check(const QStringList &args) {
    auto connection = data::Connection::open(args[0]);
    const Span span;
    const books::CheckResult result = books::checkBooks(*connection, {});
    Result r = span.stop();
    r.extra["findings"] = double(result.findings.size());
    return r;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_check LARGE.mdb\n");
        return 2;
    }
    const QString large = args[0];
    // The program beside the benchmarks' folder.
    const QString program =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
            .dir()
            .filePath(QStringLiteral("../caixolo"));
    const long long history = scalar(large, QStringLiteral("SELECT count(*) FROM tblHistory"));
    const long long ledger = scalar(large, QStringLiteral("SELECT count(*) FROM tblTransactions"));

    const Paired check = inTurns(
        [&] {
            return std::optional(command({program, "--check", "--database", large}));
        },
        {[&] { return sqliteCli(large, kGroupBy, {}, 1); },
         [&] { return sqliteCli(large, kHistoryRows, {}, 1); },
         [&] { return sqliteCli(large, bareRead(), {}, 1); }});
    title(
        QStringLiteral("Balance check, %1 ledger rows, %2 history rows").arg(ledger).arg(history));
    ratio(QStringLiteral("caixolo --check (process start to exit)"), check.figure,
          QStringLiteral("sqlite3 CLI, the stored balances' GROUP BY"), check.yardsticks[0], 2.0);
    Result both = check.yardsticks[0];
    both.wall += check.yardsticks[1].wall;
    ratio(QStringLiteral("caixolo --check (process start to exit)"), check.figure,
          QStringLiteral("sqlite3 CLI, that GROUP BY and a dump of the history"), both, 0);
    ratio(QStringLiteral("caixolo --check (process start to exit)"), check.figure,
          QStringLiteral("sqlite3 CLI, a bare read of every row it reads (each table, the "
                         "history)"),
          check.yardsticks[2], 1.5);

    // The check reads a page at a time: its memory does not grow with the ledger.
    if (const std::optional<Result> alone = child("check", {large}, 1))
        figure(QStringLiteral("the check's peak memory (%1 findings)")
                   .arg(alone->extra.at("findings")),
               megabytes(alone->peakMb), QString(), QString(), QStringLiteral("< 300 MB"),
               alone->peakMb < 300);

    const Paired opened = inTurns(
        [&] {
            return child("open", {"frmHistory", large, QString::number(history)}, 1);
        },
        {[&] {
            return child("open", {"frmTransactions", large, QString::number(ledger)}, 1)
                .value_or(Result{});
        }});
    title(QStringLiteral("History window, %1 rows").arg(history));
    ratio(QStringLiteral("history window opened until every row is listed"), opened.figure,
          QStringLiteral("the transactions browser until the whole ledger is listed"),
          opened.yardsticks[0], 1.0);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"open", open}, {"check", check}}, harness);
}
