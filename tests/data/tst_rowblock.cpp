/*
 * Checks that rows read from a database into a RowBlock come back unchanged by three routes:
 * straight from SQL on a Connection, through a Cursor, and on the thread of a BackgroundRead.
 * Tests that need a database make a TestDatabase of their own and open connections by its path.
 * Reads append to the block they are given, and some tests lean on that by reading twice into one
 * block. Expected values are mostly computed from the row number, so a row that is lost, moved or
 * repeated shows up.
 */
#include "TestDatabase.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/RowBlock.h"

#include <QtTest>

using data::RowBlock;

namespace {

// Rows 1..n of a counter named i, for SELECTs over many rows.
QString counted(int n, const QString &select) {
    // The SELECT is filled in last, so percent signs of its own, as in i % 7 or %08d, are not
    // scanned for markers. The recursion tests i before adding one: n = 3 gives 1, 2, 3, and the
    // first row is there even for n = 0.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < %1) %2 FROM n")
        .arg(n)
        .arg(select);
}

} // namespace

class tst_RowBlock : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then the slot of the same name once per row it
    // added, so the two names must change together.
    void cells_read_back_as_stored_data();
    void cells_read_back_as_stored();
    void many_rows_read_back_and_repeated_texts_are_held_once();
    void a_failed_read_keeps_the_rows_read_before();
    void progress_hears_the_rows_read();
    void the_same_query_read_again_or_inside_itself_reads_its_own_rows();
    void rows_found_through_an_index_are_listed_in_insertion_order();
    void a_background_read_hands_the_table_over_in_rowid_order_from_one_snapshot_data();
    void a_background_read_hands_the_table_over_in_rowid_order_from_one_snapshot();
    void a_background_read_that_fails_says_why_data();
    void a_background_read_that_fails_says_why();
};

void tst_RowBlock::cells_read_back_as_stored_data() {
    QTest::addColumn<QString>("values"); // one column, one row each
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<qint64>>("integers");
    QTest::addColumn<QList<bool>>("nulls");

    QTest::newRow("small whole numbers")
        << "(1), (-7), (2147483647)" << QStringList{"1", "-7", "2147483647"}
        << QList<qint64>{1, -7, 2147483647} << QList<bool>{false, false, false};
    // 158248791900 does not fit in 32 bits, and the -2 stored before it must still read back after
    // it arrives.
    QTest::newRow("a wide number after narrow ones")
        << "(-2), (158248791900), (3)" << QStringList{"-2", "158248791900", "3"}
        << QList<qint64>{-2, 158248791900, 3} << QList<bool>{false, false, false};
    // A null reads as empty text and as 0, so isNull() is what tells it from a stored '' or 0. The
    // first two come before the column has held any value.
    QTest::newRow("nulls before and between numbers")
        << "(NULL), (NULL), (5), (NULL)" << QStringList{"", "", "5", ""}
        << QList<qint64>{0, 0, 5, 0} << QList<bool>{true, true, false, true};
    QTest::newRow("texts, accents and empty")
        << "('CONCEIÇÃO'), (''), ('N/A'), ('N/A')" << QStringList{"CONCEIÇÃO", "", "N/A", "N/A"}
        << QList<qint64>{0, 0, 0, 0} << QList<bool>{false, false, false, false};
    // Each cell keeps its own kind: integer() gives 0 for the text 'x' and cuts 2.5 to 2, while
    // text() still gives 2.5.
    QTest::newRow("kinds mixed in one column")
        << "('x'), (2), (NULL), (2.5), (9000000000)"
        << QStringList{"x", "2", "", "2.5", "9000000000"} << QList<qint64>{0, 2, 0, 2, 9000000000}
        << QList<bool>{false, false, true, false, false};
    QTest::newRow("only nulls") << "(NULL), (NULL)" << QStringList{"", ""} << QList<qint64>{0, 0}
                                << QList<bool>{true, true};
}

void tst_RowBlock::cells_read_back_as_stored() {
    QFETCH(QString, values);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, integers);
    QFETCH(QList<bool>, nulls);

    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    RowBlock block;
    // The values go into the SQL as literals instead of bound parameters, so the database decides
    // the kind of each one.
    block.read(*connection, QStringLiteral("SELECT * FROM (VALUES %1)").arg(values), {});

    QCOMPARE(block.rowCount(), texts.size());
    QCOMPARE(block.columnCount(), 1);
    for (int r = 0; r < block.rowCount(); ++r) {
        QCOMPARE(block.text(r, 0), texts[r]);
        QCOMPARE(block.integer(r, 0), integers[r]);
        QCOMPARE(block.isNull(r, 0), nulls[r]);
    }
}

void tst_RowBlock::many_rows_read_back_and_repeated_texts_are_held_once() {
    constexpr int rows = 200000;
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    RowBlock block;
    // The true after the parameters makes the first selected column the row's key. Five columns
    // are selected and four remain, so i * 100000 is column 0.
    block.read(*connection,
               counted(rows, QStringLiteral("SELECT i, i * 100000, 'MODE ' || (i % 7), "
                                            "printf('%08d UNIQUE', i), "
                                            "CASE WHEN i % 3 = 0 THEN NULL ELSE i * 0.5 END")),
               {}, true);

    QCOMPARE(block.rowCount(), rows);
    QCOMPARE(block.columnNames().size(), 4);
    for (int r = 0; r < rows; ++r) {
        // Rows count from 0 and the counter from 1. The 64-bit type also matters for the product
        // below: i * 100000 passes the 32-bit limit from i = 21475 on.
        const qint64 i = r + 1;
        QCOMPARE(block.key(r), i);
        QCOMPARE(block.integer(r, 0), i * 100000);
        QCOMPARE(block.utf8(r, 1), std::string("MODE ") + std::to_string(i % 7));
        // Pads to eight digits as the query's %08d does: 7 gives "00000007 UNIQUE".
        QCOMPARE(block.text(r, 2), QStringLiteral("%1 UNIQUE").arg(i, 8, 10, QLatin1Char('0')));
        QCOMPARE(block.isNull(r, 3), i % 3 == 0);
        if (i % 3) QCOMPARE(block.real(r, 3), double(i) * 0.5);
    }

    // Seven texts over every row: the column holds its offsets and little more.
    RowBlock modes;
    modes.read(*connection, counted(rows, QStringLiteral("SELECT 'MODE ' || (i % 7)")), {});
    // The limit is 1000000 bytes. Offsets of four bytes would take 800000 of them, while a
    // separate copy of the six characters of "MODE 3" for each row would need 1200000 and fail.
    QVERIFY2(modes.memoryUsage() < size_t(rows) * 5,
             qPrintable(QString::number(modes.memoryUsage())));
}

void tst_RowBlock::a_failed_read_keeps_the_rows_read_before() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    RowBlock block;
    block.read(*connection, counted(3, QStringLiteral("SELECT i, 'A' || i")), {});
    // abs() of the smallest integer fails with an overflow on the 5000th row.
    QVERIFY_THROWS_EXCEPTION(
        data::DatabaseError,
        block.read(*connection,
                   counted(10000, QStringLiteral("SELECT CASE WHEN i < 5000 THEN i ELSE "
                                                 "abs(-9223372036854775807 - 1) END, NULL")),
                   {}));
    // Rows 1 to 4999 of the failing query are good, yet none of them may stay: the block goes back
    // to the three rows of the first read.
    QCOMPARE(block.rowCount(), 3);
    // The nulls of the rows given back are gone too.
    block.read(*connection, QStringLiteral("SELECT 4, 'D'"), {});
    QCOMPARE(block.rowCount(), 4);
    QCOMPARE(block.text(2, 1), QStringLiteral("A3"));
    QCOMPARE(block.integer(3, 0), qint64(4));
    // The failed read had NULL in this column for its rows, so a null mark left behind at row 3
    // would hide the 'D' just read.
    QVERIFY(!block.isNull(3, 1));
    QCOMPARE(block.text(3, 1), QStringLiteral("D"));
}

void tst_RowBlock::progress_hears_the_rows_read() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    RowBlock block;
    QList<int> heard;
    block.read(*connection, counted(2500, QStringLiteral("SELECT i")), {}, false,
               [&](int rowsRead) { heard << rowsRead; });
    // Progress is told at full multiples of kProgressRows, and the rows after the last multiple
    // are not reported. Two calls are right as long as 2500 is at least twice the constant and
    // less than three times it.
    QCOMPARE(heard, (QList<int>{RowBlock::kProgressRows, 2 * RowBlock::kProgressRows}));
}

void tst_RowBlock::the_same_query_read_again_or_inside_itself_reads_its_own_rows() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    const QString sql = counted(3000, QStringLiteral("SELECT i + ?"));
    RowBlock inner;
    RowBlock outer;
    outer.read(*connection, sql, {1000}, false, [&](int) {
        // Runs the same SQL on the same connection while the outer read is still under way.
        // Progress is heard more than once, and without the check for an empty block each further
        // call would append 3000 rows to inner.
        if (inner.rowCount() == 0) inner.read(*connection, sql, {0});
    });
    QCOMPARE(outer.rowCount(), 3000);
    QCOMPARE(outer.integer(2999, 0), qint64(4000));
    QCOMPARE(inner.rowCount(), 3000);
    QCOMPARE(inner.integer(0, 0), qint64(1));

    RowBlock again;
    // The first row is 1 - 1 = 0. A parameter left over from the earlier reads would give 1001 or
    // 1.
    again.read(*connection, sql, {-1});
    QCOMPARE(again.integer(0, 0), qint64(0));
    QCOMPARE(again.rowCount(), 3000);
}

void tst_RowBlock::rows_found_through_an_index_are_listed_in_insertion_order() {
    TestDatabase db;
    // Later rows bear earlier dates, so the index on Dated finds them backwards.
    for (const char *dated : {"2004-11-23", "2004-11-22", "2004-11-21", "2004-11-20"})
        db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"),
                        QString::fromLatin1(dated), QStringLiteral("1"), QStringLiteral("0"),
                        QStringLiteral("1"));
    auto connection = data::Connection::open(db.path());
    // Three of the four rows fall in the range: Codes 1, 2 and 3, dated the 23rd, 22nd and 21st.
    // In index order they would come as 3, 2, 1.
    auto range = data::Cursor::open(
        connection,
        {"tblTransactions", "Dated BETWEEN ? AND ?", {QDate(2004, 11, 21), QDate(2004, 11, 23)}});
    RowBlock rows;
    range->readToEnd({QStringLiteral("Code"), QStringLiteral("Dated")}, rows);
    QCOMPARE(rows.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(rows.integer(r, 0), qint64(r + 1));
        QCOMPARE(rows.key(r), qint64(r + 1));
    }
    QCOMPARE(rows.text(2, 1), QStringLiteral("2004-11-21"));
    // Reading to the end leaves the cursor past its last row, so one step back lands on Code 3.
    range->movePrevious();
    QCOMPARE(range->text(QStringLiteral("Code")), QStringLiteral("3"));
}

void tst_RowBlock::a_background_read_hands_the_table_over_in_rowid_order_from_one_snapshot_data() {
    // The number of rows the constructor reads itself before the thread takes over; 5000 is more
    // than the table holds.
    QTest::addColumn<int>("firstRows");
    QTest::newRow("all on the thread, one block") << 0;
    QTest::newRow("one row first") << 1;
    QTest::newRow("a screenful first") << 100;
    QTest::newRow("every row first") << 5000;
}

void tst_RowBlock::a_background_read_hands_the_table_over_in_rowid_order_from_one_snapshot() {
    QFETCH(int, firstRows);
    TestDatabase db;
    // The table starts empty, so Code runs from 1 along with i and Narration is 'N' followed by
    // the row's own Code. The loop below relies on this to check that cells of one row stay
    // together.
    db.exec(counted(3000, QStringLiteral("INSERT INTO tblTransactions (CustomerID, Narration) "
                                         "SELECT '2004001', 'N' || i")));
    db.exec(QStringLiteral("DELETE FROM tblTransactions WHERE Code % 7 = 0")); // holes
    const QVariantList expected =
        db.column(QStringLiteral("SELECT Code FROM tblTransactions ORDER BY rowid"));

    // The callback does nothing because the test collects its blocks by calling wait().
    data::BackgroundRead read(*data::Connection::open(db.path()), QStringLiteral("tblTransactions"),
                              {QStringLiteral("Code"), QStringLiteral("Narration")}, firstRows,
                              [] {});
    data::BackgroundRead::Arrived arrived = read.first();
    if (firstRows > 0) {
        QCOMPARE(arrived.blocks.size(), size_t(1));
        // Of the 3000 rows, 428 were deleted, so asking for 5000 gives 2572.
        QCOMPARE(arrived.blocks[0].rowCount(), std::min(firstRows, int(expected.size())));
        // Written after the read began: not in its snapshot.
        db.exec(QStringLiteral("INSERT INTO tblTransactions (CustomerID) VALUES ('2004002')"));
    }
    QVariantList codes;
    size_t blocks = 0;
    // What first() returned is handled before any wait(), as it may already be the whole table.
    for (;;) {
        for (const RowBlock &b : arrived.blocks) {
            ++blocks;
            for (int r = 0; r < b.rowCount(); ++r) {
                QCOMPARE(b.key(r), b.integer(r, 0));
                QCOMPARE(b.text(r, 1), QStringLiteral("N%1").arg(b.integer(r, 0)));
                codes << b.integer(r, 0);
            }
        }
        QVERIFY(arrived.error.isEmpty());
        if (arrived.finished) break;
        arrived = read.wait();
    }
    QCOMPARE(codes, expected);
    // With 1 or 100 rows first, the rest follows as a second block. With 0 the thread hands over a
    // single block, and with 5000 nothing is left for a second one.
    QCOMPARE(blocks, size_t(firstRows > 0 && firstRows < 3000 ? 2 : 1));
    // The last arrival counts the rows of the whole read, including those the constructor took.
    QCOMPARE(arrived.rowsRead, qint64(expected.size()));
}

void tst_RowBlock::a_background_read_that_fails_says_why_data() {
    // Ten rows first makes the constructor meet the missing table; with 0 it is met on the thread.
    QTest::addColumn<int>("firstRows");
    QTest::newRow("in the constructor") << 10;
    QTest::newRow("on the thread") << 0;
}

void tst_RowBlock::a_background_read_that_fails_says_why() {
    QFETCH(int, firstRows);
    TestDatabase db;
    data::BackgroundRead read(*data::Connection::open(db.path()), QStringLiteral("tblNoSuchTable"),
                              {QStringLiteral("Code")}, firstRows, [] {});
    // Neither way throws: the failure arrives as text in Arrived, with finished set, which is also
    // what ends the loop below.
    data::BackgroundRead::Arrived arrived = read.first();
    while (!arrived.finished)
        arrived = read.wait();
    QVERIFY(arrived.blocks.empty());
    QVERIFY2(arrived.error.startsWith(QStringLiteral("O banco de dados não pôde ser lido")),
             qPrintable(arrived.error));
}

// QTEST_MAIN supplies main(). The moc file has to be included after it because a class with
// Q_OBJECT is defined in this .cpp, and its meta-object code would otherwise be missing.
QTEST_MAIN(tst_RowBlock)
#include "tst_rowblock.moc"
