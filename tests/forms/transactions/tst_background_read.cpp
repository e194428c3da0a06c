/*
 * Checks that a ledger read in the background ends up exactly as one read whole before the window
 * shows. Lowering the threshold to a few rows forces the background read, and building the Browser
 * without its wait keeps the event loop still, so a test can act while rows are outstanding.
 * QTRY_VERIFY then runs the loop until the progress bar is hidden. The threshold is static in
 * frmTransactions and so outlives a window: it has to be set before a Browser is built and put
 * back afterwards.
 */
#include "MsgBoxCatcher.h"
#include "ProgressWatcher.h"
#include "TestDatabase.h"
#include "browser_helper.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "toolkit/ListView.h"
#include "toolkit/Progress.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

namespace {

constexpr int kCodeColumn = 9;
// The four rows of the small ledger and the 3000 generated ones.
constexpr int kLedgerRows = 3004;
constexpr int kFirstRows = 7; // the background threshold that forces a background read

// The small ledger and 3000 rows more spread over its three customers, four days and narrations
// that differ in case only, so that sorts meet many equal texts.
void addLedger(TestDatabase &db) {
    addSmallLedger(db);
    // Row i takes its customer from i % 3 and both its narration and its date from i % 4. For i =
    // 1 that is 2004002, 'DEPOSITO', 20 Nov and a debit of 10000, which is 1 in the stored
    // ten-thousandths. Debits repeat every 50 rows, so a sort by debit meets many ties too.
    // Customer 2004004 gets no rows.
    db.exec(QStringLiteral(
        "INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, Dated, Debit, "
        "Mode, Credit, Balance) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 3000) SELECT '200400' || (1 + i % 3), 'ACC' || (1 + i % 3), "
        "CASE i % 4 WHEN 0 THEN 'deposito' WHEN 1 THEN 'DEPOSITO' WHEN 2 THEN 'Saque' "
        "ELSE 'saque' END, 'N/A', date('2004-11-' || (19 + i % 4)), (i % 50) * 10000, 'DINHEIRO', "
        "0, "
        "i * 10000 FROM n"));
}

// Every cell of the list as shown, row by row.
QStringList contents(const Browser &b) {
    // Cells are joined into one string per row, so that a comparison checks the order of rows as
    // well as their text.
    QStringList rows;
    for (int r = 0; r < b.list()->count(); ++r) {
        QStringList cells;
        for (int c = 0; c < b.list()->columnHeaderCount(); ++c)
            cells << b.list()->cellText(r, c);
        rows << cells.join(u'|');
    }
    return rows;
}

QProgressBar *readProgress(const Browser &b) {
    return b.find<QProgressBar>(QStringLiteral("prgLedger"));
}

// Asks whether the bar would be visible within its window, so the answer does not depend on the
// window being on screen yet.
bool reading(const Browser &b) {
    return readProgress(b)->isVisibleTo(b.window());
}

} // namespace

class tst_BackgroundRead : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Qt Test runs this after a failed test as well, so a lowered threshold does not reach the
    // next one. At 4096 the 3004 rows are read whole during loading.
    void cleanup() {
        QLocale::setDefault(QLocale::c());
        frmTransactions::setBackgroundThreshold(4096);
    }

    void opening_lists_the_first_rows_and_reads_the_rest_in_the_window();
    void steps_during_the_read_list_what_they_list_after_it_data();
    void steps_during_the_read_list_what_they_list_after_it();
    void closing_the_window_during_the_read_ends_it();
};

void tst_BackgroundRead::opening_lists_the_first_rows_and_reads_the_rest_in_the_window() {
    TestDatabase db;
    addLedger(db);
    toolkit::Progress::setThreshold(0); // a modal progress would show at once
    MsgBoxCatcher boxes;
    ProgressWatcher modal;
    frmTransactions::setBackgroundThreshold(kFirstRows);
    // No event loop has run when this returns, so the counts below see the read at its very start.
    Browser b(false);

    QCOMPARE(b.list()->count(), kFirstRows);
    QVERIFY(reading(b));
    QVERIFY(readProgress(b)->format().startsWith(QStringLiteral("Lendo as transações...")));
    QCOMPARE(b.list()->selectedIndex(), 0);

    // The rows shown can be worked on at once.
    b.list()->setSelectedIndex(2);
    // Row 2 of the unsorted list is code 3. It is opened while the remaining rows are still to
    // come.
    b.click(QStringLiteral("cmdEdit"));
    auto *edit = b.window()->findChild<frmTransaction *>(QStringLiteral("frmTransaction"));
    QVERIFY(edit && edit->isVisible());
    QCOMPARE(edit->findChild<QLineEdit *>(QStringLiteral("txtCode"))->text(), QStringLiteral("3"));

    QTRY_VERIFY(!reading(b));
    QCOMPARE(b.list()->count(), kLedgerRows);
    // Rows arriving later must not move the selection away from the row being worked on.
    QCOMPARE(b.list()->selectedIndex(), 2);
    QVERIFY(modal.shown.empty());
    QCOMPARE(boxes.count(), 0);

    frmTransactions::setBackgroundThreshold(4096);
    const Browser whole;
    QVERIFY(!reading(whole));
    QCOMPARE(contents(b), contents(whole));
    toolkit::Progress::setThreshold(500);
}

// "custom" leads wherever a combo or the dates are used, as the filters are disabled until then.
// Combo indexes follow the customers' insertion order: id:1 is 2004002, first:2 the second ANA,
// and id:3 is RUI, who has no rows. Sorting twice by narration checks the descending order, where
// ties are many.
void tst_BackgroundRead::steps_during_the_read_list_what_they_list_after_it_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("opening") << QStringList{};
    QTest::newRow("sort by narration") << QStringList{"sort:2"};
    QTest::newRow("sort by narration twice") << QStringList{"sort:2", "sort:2"};
    QTest::newRow("sort by debit then by code") << QStringList{"sort:4", "sort:9"};
    QTest::newRow("customer code") << QStringList{"custom", "id:1"};
    QTest::newRow("first name, then sort") << QStringList{"custom", "first:2", "sort:4"};
    QTest::newRow("account number") << QStringList{"custom", "acc:2"};
    QTest::newRow("customer without rows keeps the ledger") << QStringList{"custom", "id:3"};
    QTest::newRow("dates") << QStringList{"custom", "dates:2004-11-20:2004-11-21"};
    QTest::newRow("dates without rows keep the ledger")
        << QStringList{"custom", "dates:2005-01-01:2005-01-31"};
    QTest::newRow("Ver Todos") << QStringList{"all"};
    QTest::newRow("sort, then Ver Todos") << QStringList{"sort:3", "all"};
}

// Plays the same steps on two windows over one database, first with the ledger read whole and then
// during a background read, and compares the final lists and the messages.
void tst_BackgroundRead::steps_during_the_read_list_what_they_list_after_it() {
    QFETCH(QStringList, steps);
    TestDatabase db;
    addLedger(db);

    // Today's way: every row read before the window shows, then the steps.
    MsgBoxCatcher boxes;
    QStringList expected;
    {
        const Browser b;
        QVERIFY(!reading(b));
        for (const QString &step : steps)
            QVERIFY(b.take(step));
        expected = contents(b);
    }
    // Two empty lists would compare equal and prove nothing.
    QVERIFY(!expected.isEmpty());
    const QStringList messages = boxes.texts();
    boxes.clear();

    // The steps taken while the rest of the ledger is still being read.
    frmTransactions::setBackgroundThreshold(kFirstRows);
    const Browser b(false);
    // Without this check the read could be over before the steps start, and the test would only
    // repeat its first half.
    QVERIFY(reading(b));
    for (const QString &step : steps)
        QVERIFY(b.take(step));
    QTRY_VERIFY(!reading(b));
    QCOMPARE(contents(b), expected);
    QCOMPARE(boxes.texts(), messages);
}

void tst_BackgroundRead::closing_the_window_during_the_read_ends_it() {
    TestDatabase db;
    addLedger(db);
    MsgBoxCatcher boxes;
    frmTransactions::setBackgroundThreshold(kFirstRows);
    auto b = std::make_unique<Browser>(false);
    QVERIFY(reading(*b));
    b->click(QStringLiteral("cmdQuit"));
    // Closing deletes the window once the event loop runs, which clears the Browser's pointer.
    QTRY_VERIFY(!b->window());
    b.reset();
    QCOMPARE(boxes.count(), 0);

    // Its connection is gone with it: no reader holds the file's log back from being emptied.
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-25"),
                    QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"));
    // The row just added has to be written first, so that there is something in the log to empty.
    QVERIFY(db.checkpointEmptiesLog());
}

QTEST_MAIN(tst_BackgroundRead)
#include "tst_background_read.moc"
