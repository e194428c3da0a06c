// The transactions browser on a large ledger: opening until every row is listed, a text sort,
// each filter, and the browser's peak memory, against the bare database.
//
//   bench_ledger LARGE.mdb [SMALL.mdb]

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "forms/transactions/frmTransactions.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace bench;

namespace {

// The CLI dump and the step loop both run this statement, so the two yardsticks read the same
// rows.
const QString kWholeLedger = QStringLiteral("select * from tblTransactions");

// The browser opened until its first screenful is painted, the rest still being read.
// args: FILE
Result firstScreen(const QStringList &args) {
    // One expected row is enough to end the wait, where the "browser" child is given the full
    // ledger count.
    return browserOpened({args[0], QStringLiteral("1")});
}

// The program's own bulk read of the ledger (what the list is filled from), without the window.
// args: FILE
Result reader(const QStringList &args) {
    // The span takes in opening the connection and the cursor as well as the read.
    const Span span;
    auto connection = data::Connection::open(args[0]);
    auto cursor = data::Cursor::open(connection, QStringLiteral("tblTransactions"));
    data::RowBlock block;
    cursor->readToEnd(cursor->table().columnNames(), block);
    Result r = span.stop();
    r.extra["rows"] = block.rowCount();
    // Bytes become mebibytes here, so 52428800 is stored as 50; harness prints this under the
    // memory title.
    r.extra["blockMb"] = double(block.memoryUsage()) / (1024.0 * 1024.0);
    return r;
}

// args: FILE ROWS COLUMN
Result sort(const QStringList &args) {
    // openBrowser hands the list back through this pointer, and it runs before the span, so
    // loading the ledger is not part of the sort's time.
    QAbstractItemView *list = nullptr;
    openBrowser(args[0], args[1].toInt(), &list);
    const int column = args[2].toInt();
    const Span span;
    clickHeader(list, column);
    settle();
    const Result r = span.stop();
    const QAbstractItemModel *m = list->model();
    // A click that did nothing would otherwise pass for a very fast sort. The first and last shown
    // texts are compared: "B" above "A" ends the child with code 3, while equal texts pass. A
    // descending order is refused too.
    if (m->index(0, column).data().toString() >
        m->index(m->rowCount() - 1, column).data().toString()) {
        std::fprintf(stderr, "bench: the header click left the list unsorted\n");
        std::exit(3);
    }
    return r;
}

// args: FILE ROWS COMBO VALUE EXPECTED, or FILE ROWS dates FROM TO EXPECTED
Result filter(const QStringList &args) {
    QAbstractItemView *list = nullptr;
    frmTransactions *w = openBrowser(args[0], args[1].toInt(), &list);
    // This click and its repaint are settled before either branch starts the clock.
    control<QAbstractButton>(w, "Option1")->click();
    settle();
    // The expected count stands last in both argument forms, at index 4 for a combo and 5 for
    // dates, so it is taken from the end.
    const int expected = args.last().toInt();
    // Constructing a Span starts its clock. It is optional so that each branch can start it just
    // before the action that filters, once its own preparation is done.
    std::optional<Span> span;
    if (args[2] == QLatin1String("dates")) {
        control<QDateEdit>(w, "dtFrom")->setDate(QDate::fromString(args[3], Qt::ISODate));
        control<QDateEdit>(w, "dtTo")->setDate(QDate::fromString(args[4], Qt::ISODate));
        // Both dates are already set, so the clock covers the OK click and what follows.
        span.emplace();
        control<QAbstractButton>(w, "cmdOk")->click();
    } else {
        auto *combo = control<QComboBox>(w, qPrintable(args[2]));
        combo->showPopup(); // the list as the clerk opens it
        combo->hidePopup();
        // The match is exact and gives -1 when the entry is absent; without the check below, the
        // combo would be cleared and the wait would be for the wrong rows.
        const int index = combo->findText(args[3], Qt::MatchExactly);
        if (index < 0) {
            std::fprintf(stderr, "bench: %s does not list %s\n", qPrintable(args[2]),
                         qPrintable(args[3]));
            std::exit(3);
        }
        // A pick from the list: the combo stands on the entry, then reports the activation.
        combo->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is
        // emitted by hand, with the clock already running.
        span.emplace();
        emit combo->activated(index);
    }
    // The test is for equality because a filter shrinks the list: one still showing 1000 rows
    // would satisfy "at least 40" at once.
    waitUntil([&] { return rows(list) == expected; }, "the filtered rows to be listed");
    settle();
    Result r = span->stop();
    r.extra["rows"] = rows(list);
    return r;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_ledger LARGE.mdb [SMALL.mdb]\n");
        return 2;
    }
    const QString large = args[0];
    const long long ledger = scalar(large, QStringLiteral("SELECT count(*) FROM tblTransactions"));
    const QString n = QString::number(ledger);

    title(QStringLiteral("Transactions browser, %1 ledger rows").arg(ledger));
    if (args.size() > 1) {
        const auto onSmall = child("firstScreen", {args[1]}, 5);
        const auto onLarge = child("firstScreen", {large}, 5);
        // The small file's result is dereferenced as the yardstick, so it has to exist; the large
        // file's is passed on as an optional.
        if (onSmall)
            ratio(QStringLiteral("browser opened until its first screen is painted"), onLarge,
                  QStringLiteral("the same on the small file"), *onSmall, 1.2);
    }
    // Index 0 of the yardsticks is the CLI dump and index 1 the step loop.
    const Paired open = inTurns(
        [&] {
            return child("browser", {large, n}, 1);
        },
        {[&] { return sqliteCli(large, kWholeLedger, {}, 1); },
         [&] { return stepLoop(large, kWholeLedger, {}, 1); }});
    // Both references point into open, which lives until harness returns; opened serves again for
    // peak memory, and step for the bulk read.
    const auto &opened = open.figure;
    const Result &step = open.yardsticks[1];
    ratio(QStringLiteral("browser opened until the whole ledger is listed"), opened,
          QStringLiteral("sqlite3 CLI dump"), open.yardsticks[0], 0.7);
    ratio(QStringLiteral("browser opened until the whole ledger is listed"), opened,
          QStringLiteral("bare step loop"), step, 1.3);
    // Kept for the end of harness too, where its blockMb becomes a memory figure.
    const auto read = child("reader", {large});
    ratio(QStringLiteral("the program's bulk read of the ledger alone (no window)"), read,
          QStringLiteral("bare step loop"), step, 0);

    // Text sort of the Narration column against std::sort of the same strings.
    const QStringList narrations =
        texts(large, QStringLiteral("SELECT Narration FROM tblTransactions"));
    const Paired sorted = inTurns(
        [&] {
            // Column 2 is the list's column to click, and has to be the one showing Narration for
            // the yardstick to sort the same texts.
            return child("sort", {large, n, QStringLiteral("2")}, 1);
        },
        {[&] {
            // std::sort works in place, so every turn needs a fresh unsorted copy; it is made
            // outside measure and is not timed.
            std::vector<QString> strings(narrations.begin(), narrations.end());
            return measure([&] { std::sort(strings.begin(), strings.end()); }, 1);
        }});
    ratio(QStringLiteral("one text sort of \"Narration\" (header click until repainted)"),
          sorted.figure, QStringLiteral("std::sort of the texts"), sorted.yardsticks[0], 1.5);

    title(QStringLiteral("Browser filters"));
    const QString biggest = busiestCustomer(large);
    // UNION ALL keeps both rows even if the texts are equal, so value(0) is the first name and
    // value(1) the account number. Each plain ? takes its own parameter, hence the customer twice.
    const QStringList customer =
        texts(large,
              QStringLiteral("SELECT FirstName FROM tblCustomers WHERE CustomerID = ? UNION ALL "
                             "SELECT AccountNo FROM tblCustomers WHERE CustomerID = ?"),
              {biggest, biggest});
    // The date of the row halfway through the ledger by Code: with 1001 rows the offset is 500.
    const QString middle =
        texts(large, QStringLiteral("SELECT Dated FROM tblTransactions ORDER BY Code LIMIT 1 "
                                    "OFFSET (SELECT count(*) / 2 FROM tblTransactions)"))
            .value(0);
    // Stepping back by the day of the month less one gives its first day: for the 17th, 1 - 17 =
    // -16 days, which lands on the 1st.
    const QDate monthStart = QDate::fromString(middle, Qt::ISODate)
                                 .addDays(1 - QDate::fromString(middle, Qt::ISODate).day());
    const QString from = monthStart.toString(Qt::ISODate);
    // A month on and a day back gives the last day whatever the month's length: 1 April becomes 1
    // May, then 30 April.
    const QString to = monthStart.addMonths(1).addDays(-1).toString(Qt::ISODate);
    // childArgs is the middle of the filter child's arguments; sql and parameters serve both for
    // the expected count and for the yardstick.
    struct Case {
        QString name;
        QStringList childArgs;
        QString sql;
        QStringList parameters;
    };
    // The first name case uses this statement too, so its child waits for exactly the row count of
    // that one customer.
    const QString byCustomer =
        QStringLiteral("select * from tblTransactions where CustomerID = ?1");
    const std::vector<Case> cases = {
        {QStringLiteral("customer code %1").arg(biggest),
         {QStringLiteral("cboCustomerID"), biggest},
         byCustomer,
         {biggest}},
        {QStringLiteral("first name %1").arg(customer.value(0)),
         {QStringLiteral("cboFirst"), customer.value(0)},
         byCustomer,
         {biggest}},
        {QStringLiteral("account number %1").arg(customer.value(1)),
         {QStringLiteral("cboAccNo"), customer.value(1)},
         QStringLiteral("select * from tblTransactions where AccountNo = ?1"),
         {customer.value(1)}},
        {QStringLiteral("dates %1 to %2").arg(from, to),
         {QStringLiteral("dates"), from, to},
         QStringLiteral("select * from tblTransactions where Dated between ?1 and ?2"),
         {from, to}},
    };
    for (const Case &c : cases) {
        // The count comes from the case's own statement, so the two cannot drift apart. The
        // replacement is case-sensitive and needs the literal "select *"; it is made on a copy, as
        // replace changes its string in place.
        const long long matching = scalar(
            large,
            QString(c.sql).replace(QLatin1String("select *"), QLatin1String("select count(*)")),
            c.parameters);
        // The order is the one filter reads: file, ledger rows, the case's arguments, then the
        // expected count.
        const QStringList childArgs =
            QStringList{large, n} + c.childArgs + QStringList{QString::number(matching)};
        const Paired p = inTurns([&] { return child("filter", childArgs, 1); },
                                 {[&] { return sqliteCli(large, c.sql, c.parameters, 1); }});
        ratio(QStringLiteral("filter by %1 (%2 rows)").arg(c.name).arg(matching), p.figure,
              QStringLiteral("sqlite3 CLI, same query"), p.yardsticks[0], 1.0);
    }

    title(QStringLiteral("Browser peak memory"));
    // The ledger's size in mebibytes is the divisor of every ratio below.
    const double rawMb = double(tableBytes(large, QStringLiteral("tblTransactions"))) / 1048576.0;
    const QString raw = QStringLiteral("raw ledger data %1").arg(megabytes(rawMb));
    // A missing measurement is printed without a verdict. Otherwise 300 MB against 200 MB raw
    // shows 1.50× and passes, and exactly 400 MB still passes.
    auto againstRaw = [&](const QString &name, std::optional<double> mb) {
        if (!mb)
            figure(name, QStringLiteral("not measured"), raw, QString(), QStringLiteral("≤ 2×"),
                   std::nullopt);
        else
            figure(name, megabytes(*mb), raw, QStringLiteral("%1×").arg(*mb / rawMb, 0, 'f', 2),
                   QStringLiteral("≤ 2×"), *mb <= 2 * rawMb);
    };
    againstRaw(QStringLiteral("browser peak resident memory, whole ledger listed"),
               opened ? std::optional(opened->peakMb) : std::nullopt);
    if (opened && args.size() > 1) {
        const QString small = args[1];
        const QString smallRows =
            QString::number(scalar(small, QStringLiteral("SELECT count(*) FROM tblTransactions")));
        // Subtracting the small file's peak takes out what the window costs by itself: 380 MB less
        // 80 MB leaves 300 MB for the ledger.
        if (const auto base = child("browser", {small, smallRows}, 1))
            againstRaw(QStringLiteral("  of which the ledger (peak minus the same window on the "
                                      "small file, %1)")
                           .arg(megabytes(base->peakMb)),
                       opened->peakMb - base->peakMb);
    }
    if (read)
        againstRaw(QStringLiteral("  the rows as the bulk read holds them (RowBlock)"),
                   read->extra.at("blockMb"));
    return 0;
}

} // namespace

// The keys are the names harness passes to child; a renamed key has to change in both places.
int main(int argc, char **argv) {
    return bench::main(argc, argv,
                       {{"browser", browserOpened},
                        {"firstScreen", firstScreen},
                        {"reader", reader},
                        {"sort", sort},
                        {"filter", filter}},
                       harness);
}
