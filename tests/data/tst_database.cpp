/*
 * Runs the data layer against a real bank, a SQLite file or a PostgreSQL database as
 * TestDatabase::onServer() tells, and compares what connections and cursors report with what is
 * stored. Apart from the tests of refused files and folders, a test builds its own TestDatabase,
 * fills it through that helper, then opens a connection, a cursor or the Mdl globals on the same
 * path and works through them. Rows written by the helper while a cursor is open stand for changes
 * made elsewhere. Data functions hold the cases as table rows, and the test of the same name runs
 * once for each row.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/Money.h"
#include "data/NextCode.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "forms/entry/Navigation.h"

#include <QFile>
#include <QtTest>

using data::Cursor;
using data::Money;

namespace {

// Steps: F first, L last, N next, P previous, B to the bookmark given, D delete, R requery,
// A add-new of account type 2000 "Par" and update.
void applySteps(Cursor &cursor, const QString &steps, qint64 bookmark = 0) {
    // Steps run from left to right on the same cursor, so "LDP" is last, delete, previous. An
    // empty string leaves the cursor as it was opened, and a letter outside the list does nothing.
    for (QChar step : steps) {
        switch (step.unicode()) {
        case 'F':
            cursor.moveFirst();
            break;
        case 'L':
            cursor.moveLast();
            break;
        case 'N':
            cursor.moveNext();
            break;
        case 'P':
            cursor.movePrevious();
            break;
        case 'B':
            // A failed QVERIFY returns from this helper only: the remaining steps are dropped, the
            // failure is recorded, and the calling test still goes on to its own checks.
            QVERIFY(cursor.moveToBookmark(bookmark));
            break;
        case 'D':
            cursor.deleteCurrent();
            break;
        case 'R':
            cursor.requery();
            break;
        case 'A':
            // The values stay pending until update() stores them. Afterwards the cursor stands on
            // the new row, which the cases ending in A count on.
            cursor.addNew();
            cursor.setValue("AccountID", "2000");
            cursor.setValue("AccountName", "Par");
            cursor.update();
            break;
        }
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and takes a slot ending in _data
// as the table of cases for the slot with the same name without that ending. A new data-driven
// test therefore needs both declarations here.
class TestDatabaseLayer : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and again before each data row. Amounts such as "50,5" are
    // read with the default locale, and assignments_convert_or_refuse changes that locale, so
    // without this reset later tests would depend on the order of running.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void new_file_gets_the_six_tables_with_typed_columns();
    void statements_sent_together_stop_at_the_first_that_fails_and_write_nothing();
    void a_background_read_hands_over_every_row_in_its_order_data();
    void a_background_read_hands_over_every_row_in_its_order();
    void a_bank_from_before_the_version_row_gets_it();
    void a_bank_of_a_later_version_is_refused_untouched();
    void money_and_date_columns_refuse_wrong_types_from_any_program_data();
    void money_and_date_columns_refuse_wrong_types_from_any_program();
    void codes_are_unique_in_the_file();
    void file_of_an_older_version_gets_the_tables_and_indexes_it_lacks();
    void a_bank_once_opened_lacks_no_part_of_its_engine();
    void a_server_database_drops_on_open_an_index_only_a_file_keeps();
    void files_that_are_not_ours_are_refused_and_left_untouched_data();
    void files_that_are_not_ours_are_refused_and_left_untouched();
    void a_folder_without_write_permission_is_a_clear_error();

    void cursor_moves_and_flags_data();
    void cursor_moves_and_flags();
    void rows_added_through_the_cursor_are_visible_others_after_requery();
    void delete_leaves_the_cursor_between_the_neighbours();
    void cursor_does_not_read_the_table_when_opened();
    void moves_past_the_first_and_last_rows_read_the_keys_in_between_data();
    void moves_past_the_first_and_last_rows_read_the_keys_in_between();
    void rows_written_elsewhere_after_the_first_question_stay_out_until_requery();
    void a_row_deleted_elsewhere_keeps_its_place_when_the_keys_are_read();
    void read_to_end_from_the_last_row_reads_that_row_alone();
    void query_cursor_binds_parameters_as_data();
    void read_to_end_reads_the_remaining_rows_in_one_pass();

    void assignments_convert_or_refuse_data();
    void assignments_convert_or_refuse();
    void update_of_a_row_changed_elsewhere_is_a_conflict();
    void update_of_a_row_deleted_elsewhere_is_a_conflict();

    void next_code_data();
    void next_code();

    void navigation_messages_data();
    void navigation_messages();
    void closed_database_reopens_for_windows_still_using_it();
    void write_transaction_rolls_back_unless_committed();
    void inner_write_transaction_joins_the_outer_one();
};

// Compares the sorted table names with a fixed list, 18 on a server and 19 in a file, so a table
// added to the schema must be added here too. Names are compared in lower case because PostgreSQL
// folds unquoted names that way, while SQLite keeps them as written.
void TestDatabaseLayer::new_file_gets_the_six_tables_with_typed_columns() {
    TestDatabase db;
    const bool server = TestDatabase::onServer();
    QCOMPARE(
        db.column(server ? "SELECT table_name FROM information_schema.tables WHERE "
                           "table_schema = current_schema() ORDER BY 1"
                         : "SELECT lower(name) FROM sqlite_master WHERE type = 'table' AND "
                           "name LIKE 'tbl%' ORDER BY 1"),
        // A server keeps the history's context in each transaction, not in a table.
        server
            ? (QVariantList{"tblacctypes", "tblbalancemoves", "tblbalances", "tblcashcounts",
                            "tblcashpostings", "tblcashsessions", "tblcustomers", "tbldeposits",
                            "tblhistory", "tblhistoryacks", "tblhistoryseal", "tblinterestruns",
                            "tblledgervouchers", "tblopeninterestruns", "tblschema",
                            "tbltransactions", "tbltransfers", "tblwithdrawals"})
            : (QVariantList{"tblacctypes", "tblbalancemoves", "tblbalances", "tblcashcounts",
                            "tblcashpostings", "tblcashsessions", "tblcustomers", "tbldeposits",
                            "tblhistory", "tblhistoryacks", "tblhistorycontext", "tblhistoryseal",
                            "tblinterestruns", "tblledgervouchers", "tblopeninterestruns",
                            "tblschema", "tbltransactions", "tbltransfers", "tblwithdrawals"}));
    QCOMPARE(db.column("SELECT Version FROM tblSchema"), QVariantList{data::schema::kVersion});
    // Write-ahead logging is a property kept in a SQLite file, so it can be asked of the finished
    // bank. No file with the suffix .new may be left beside it.
    if (!server) {
        QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QString("wal"));
        QVERIFY(!QFile::exists(db.path() + ".new"));
    }
    // Money is stored as a whole number of ten-thousandths: 1500.5 × 10000 = 15005000. Asking the
    // engine for the type as well shows that the column holds an integer and not a real or a text
    // that merely looks the same.
    db.addCustomer("2004001", "ANA", "100", "1500.5");
    QCOMPARE(db.scalar(server ? "SELECT pg_typeof(OpeningBalance) || ':' || OpeningBalance FROM "
                                "tblCustomers"
                              : "SELECT typeof(OpeningBalance) || ':' || OpeningBalance FROM "
                                "tblCustomers")
                 .toString(),
             QString(server ? "bigint:15005000" : "integer:15005000"));
    QCOMPARE(db.scalar("SELECT DateJoined FROM tblCustomers").toString(), QString("2004-11-02"));
}

// Without tblSchema the bank carries no version at all. Opening it has to put the table and its
// row back while the customer stored earlier stays.
void TestDatabaseLayer::a_bank_from_before_the_version_row_gets_it() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    db.exec("DROP TABLE tblSchema");
    db.closeConnection();
    // The returned connection is not kept: what counts is the change that opening makes to the
    // bank, which the helper then reads.
    data::Connection::open(db.path());
    QCOMPARE(db.column("SELECT Version FROM tblSchema"), QVariantList{data::schema::kVersion});
    QCOMPARE(db.count("tblCustomers"), 1);
}

// Raises the stored version to one above the program's own and expects open to throw with a
// message about a newer version. Comparing the bytes before and after shows that the refusal came
// before any write.
void TestDatabaseLayer::a_bank_of_a_later_version_is_refused_untouched() {
    TestDatabase db;
    db.exec("UPDATE tblSchema SET Version = ?", {data::schema::kVersion + 1});
    // In a SQLite bank, closing the last connection moves the write-ahead log into the main file.
    // The bytes taken next then include the raised version, and no later checkpoint can change
    // them.
    db.closeConnection();
    const QByteArray before = db.bytes();
    try {
        data::Connection::open(db.path());
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains("versão mais nova"), qPrintable(e.message()));
    }
    QCOMPARE(db.bytes(), before);
}

// Each case writes a single column. SQLite would by itself store 'abc' in an integer column, since
// its ordinary column types only express a preference, so the refusal has to come from what the
// schema declares.
void TestDatabaseLayer::money_and_date_columns_refuse_wrong_types_from_any_program_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("money as text") << "INSERT INTO tblBalances (Balance) VALUES ('abc')";
    // PostgreSQL's bigint column rounds a real that another program writes to it.
    if (!TestDatabase::onServer())
        QTest::newRow("money as real") << "INSERT INTO tblBalances (Balance) VALUES (1.5)";
    QTest::newRow("date not iso") << "INSERT INTO tblDeposits (Dated) VALUES ('20/11/2004')";
    // This value has the shape of an ISO date but names month 13 and day 45, so a check of the
    // pattern alone would let it through.
    QTest::newRow("date impossible") << "INSERT INTO tblDeposits (Dated) VALUES ('2004-13-45')";
    QTest::newRow("rate as text") << "INSERT INTO tblAccTypes (InterestRate) VALUES ('x')";
    // The engine builds the 4001 characters itself: repeat() on PostgreSQL, and on SQLite printf,
    // where the precision given for %c is the number of times the character is written.
    QTest::newRow("narration too long")
        << (TestDatabase::onServer()
                ? "INSERT INTO tblTransactions (Narration) VALUES (repeat('N', 4001))"
                : "INSERT INTO tblTransactions (Narration) VALUES (printf('%.*c', 4001, 'N'))");
}

// The statement goes straight to execute() and not through Cursor::setValue, so the conversions of
// the cursor have no part in the refusal and the bank has to hold the rule on its own.
void TestDatabaseLayer::money_and_date_columns_refuse_wrong_types_from_any_program() {
    QFETCH(QString, sql);
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    QVERIFY_THROWS_EXCEPTION(data::DatabaseError, connection->execute(sql));
}

// The version row is left at the current number, so open cannot rely on it to find what is
// lacking. Dropping tblInterestRuns takes its index along, which makes three parts to restore: the
// table, its index and the index dropped by name.
void TestDatabaseLayer::file_of_an_older_version_gets_the_tables_and_indexes_it_lacks() {
    TestDatabase db;
    db.exec("DROP INDEX ixDepositsCustomerID");
    db.exec("DROP TABLE tblInterestRuns");
    data::Connection::open(db.path());
    QCOMPARE(db.scalar(TestDatabase::onServer()
                           ? "SELECT (SELECT count(*) FROM pg_indexes WHERE indexname IN "
                             "('ixdepositscustomerid', 'ixinterestrunscustomerid')) + (SELECT "
                             "count(*) FROM information_schema.tables WHERE table_name = "
                             "'tblinterestruns')"
                           : "SELECT count(*) FROM sqlite_master WHERE name IN "
                             "('ixDepositsCustomerID', 'tblInterestRuns', "
                             "'ixInterestRunsCustomerID')")
                 .toInt(),
             3);
}

// A part asked for that the engine is never given would bring the bank up again on every open.
void TestDatabaseLayer::a_bank_once_opened_lacks_no_part_of_its_engine() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    QVERIFY(!data::schema::lacksParts(*connection));
}

// Opening must take away as well as add. The partial index is created by hand on the server,
// opening the bank has to remove it, and a file skips the test because there the index belongs to
// the schema.
void TestDatabaseLayer::a_server_database_drops_on_open_an_index_only_a_file_keeps() {
    if (!TestDatabase::onServer()) QSKIP("a file keeps it");
    TestDatabase db;
    db.exec("CREATE INDEX ixHistoryUnsealed ON tblHistory(Code) WHERE Hash IS NULL");
    auto connection = data::Connection::open(db.path());
    QCOMPARE(
        db.scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'ixhistoryunsealed'").toInt(),
        0);
    // The list of expected parts must leave this index out on a server. Otherwise the bank would
    // count as incomplete right after the index was dropped.
    QVERIFY(!data::schema::lacksParts(*connection));
}

// Codes are unique within a table and not across tables: 1001 is accepted once as a deposit and
// once as a withdrawal, and only the second deposit 1001 is refused. The inserts go through
// execute(), so it is the bank that refuses them.
void TestDatabaseLayer::codes_are_unique_in_the_file() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    auto connection = data::Connection::open(db.path());
    for (const char *sql : {"INSERT INTO tblCustomers (CustomerID) VALUES ('2004001')",
                            "INSERT INTO tblBalances (CustomerID) VALUES ('2004001')"})
        QVERIFY_THROWS_EXCEPTION(data::DatabaseError, connection->execute(sql));
    connection->execute("INSERT INTO tblDeposits (TransactionID) VALUES ('1001')");
    connection->execute("INSERT INTO tblWithdrawals (TransactionID) VALUES ('1001')");
    QVERIFY_THROWS_EXCEPTION(
        data::DatabaseError,
        connection->execute("INSERT INTO tblDeposits (TransactionID) VALUES ('1001')"));
}

void TestDatabaseLayer::files_that_are_not_ours_are_refused_and_left_untouched_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // A page of 4096 zero bytes with the 15-character format name at offset 4. The replacement is
    // as long as the bytes it replaces, so the size stays 4096.
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QTest::newRow("jet") << jet << "formato antigo";
    QTest::newRow("text") << QByteArray("just some notes\n").repeated(20) << "não é um banco";
    // A file that exists with zero bytes is refused, unlike a path where no file exists yet: there
    // open creates a new bank, as the truncated case uses.
    QTest::newRow("empty") << QByteArray() << "não é um banco";
    // The content is left empty here because the test makes it from a real bank.
    QTest::newRow("truncated") << QByteArray() << "truncado";
}

// Puts the content at the path, expects open to throw, then checks that the file still holds the
// same bytes. The truncated case first creates a bank at that path and keeps half of it.
void TestDatabaseLayer::files_that_are_not_ours_are_refused_and_left_untouched() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("dbBank.mdb");
    if (QByteArray(QTest::currentDataTag()) == "truncated") {
        {
            // The inner scope releases the connection before the file is read. The 200 narrations
            // of 500 characters make about 100000 characters of data, so cutting the file in half
            // takes away pages that are in use.
            auto c = data::Connection::open(path);
            for (int i = 0; i < 200; ++i)
                c->execute("INSERT INTO tblTransactions (Narration) VALUES (?)",
                           {QString(500, u'x')});
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        content = f.read(f.size() / 2);
        f.close();
        // The side files of the real bank must go: a leftover log could take part in the next
        // open, and the last check of this test expects no log to exist.
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
    }
    {
        // The scope closes the file, which flushes the content to disk before open looks at it.
        // Truncate discards the longer bank that the truncated case left at this path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    try {
        data::Connection::open(path);
        QFAIL("the file was opened");
    } catch (const data::DatabaseError &e) {
        // The user has to learn both the reason and which file it concerns, with the path written
        // in the separators of the platform.
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
    // A log file beside the refused one would show that open had already started working on it as
    // a bank.
    QVERIFY(!QFile::exists(path + "-wal"));
}

// Covers three places where no bank can be created: a folder that does not exist, a path that is
// itself a folder, and a folder its owner may read and enter but not write to.
void TestDatabaseLayer::a_folder_without_write_permission_is_a_clear_error() {
    QTemporaryDir dir;
    for (const QString &path : {dir.filePath("missing/dbBank.mdb"), dir.path()})
        QVERIFY_THROWS_EXCEPTION(data::DatabaseError, data::Connection::open(path));
    // Permission bits do not hold root back, so for that user the case below would create the bank
    // instead of failing.
    if (geteuid() == 0) QSKIP("root writes into read-only folders");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY_THROWS_EXCEPTION(data::DatabaseError,
                             data::Connection::open(dir.filePath("dbBank.mdb")));
    // Gives the owner write permission again, which removing entries from the folder would need
    // when QTemporaryDir cleans up.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Steps as applySteps takes them.
void TestDatabaseLayer::cursor_moves_and_flags_data() {
    // Position counts from 1 and is 0 when the cursor stands before the first row or after the
    // last. Both flags are true together only in the cases where no rows are left.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0 << "" << true << true << 0 << 0;
    QTest::newRow("empty then add") << 0 << "A" << false << false << 1 << 1;
    QTest::newRow("one row opened") << 1 << "" << false << false << 1 << 1;
    QTest::newRow("one row next") << 1 << "N" << false << true << 0 << 1;
    QTest::newRow("one row previous") << 1 << "P" << true << false << 0 << 1;
    QTest::newRow("three last") << 3 << "L" << false << false << 3 << 3;
    QTest::newRow("three next next") << 3 << "NN" << false << false << 3 << 3;
    QTest::newRow("three past end") << 3 << "NNN" << false << true << 0 << 3;
    // Three moves from row 1 of 3 go to 2, 3 and past the end. One step back from there lands on
    // row 3, not on row 2.
    QTest::newRow("back from eof") << 3 << "NNNP" << false << false << 3 << 3;
    QTest::newRow("add stands on new") << 3 << "A" << false << false << 4 << 4;
    // Deleting row 1 leaves the cursor in the gap, so the next row is the old second one, now at
    // position 1 of 2. A cursor that moved on by itself while deleting would end at position 2.
    QTest::newRow("delete first then next") << 3 << "DN" << false << false << 1 << 2;
    QTest::newRow("delete last then next") << 3 << "LDN" << false << true << 0 << 2;
    QTest::newRow("delete only row") << 1 << "DN" << true << true << 0 << 0;
    QTest::newRow("requery goes to first") << 3 << "LR" << false << false << 1 << 3;
    QTest::newRow("first on three") << 3 << "LF" << false << false << 1 << 3;
}

// Builds account types 1001, 1002 and so on, applies the steps to a cursor over the whole table
// and compares both flags, the position and the count with the case.
void TestDatabaseLayer::cursor_moves_and_flags() {
    QFETCH(int, rows);
    QFETCH(QString, steps);
    TestDatabase db;
    for (int i = 1; i <= rows; ++i)
        db.addAccountType(QString::number(1000 + i), QString("Tipo %1").arg(i), "10");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    applySteps(*cursor, steps);
    QTEST(cursor->bof(), "bof");
    QTEST(cursor->eof(), "eof");
    QTEST(cursor->absolutePosition(), "position");
    QTEST(cursor->recordCount(), "count");
    // The count of the cursor must also agree with the table, which shows that adds and deletes
    // reached the bank and not only the cursor's own list of rows.
    QCOMPARE(db.count("tblAccTypes"), cursor->recordCount());
}

void TestDatabaseLayer::rows_added_through_the_cursor_are_visible_others_after_requery() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "100");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    QCOMPARE(cursor->recordCount(), 1);
    cursor->addNew();
    cursor->setValue("AccountID", "1002");
    cursor->setValue("AccountName", "Poupança");
    // The comma is the decimal sign of the Brazilian locale set in init(). 50.5 × 10000 gives the
    // 505000 expected after the update.
    cursor->setValue("MinBalance", "50,5");
    // Before update() the cursor already answers with the pending value, although nothing has been
    // stored yet.
    QCOMPARE(cursor->text("AccountName"), QString("Poupança"));
    cursor->update();
    QCOMPARE(cursor->recordCount(), 2);
    QCOMPARE(cursor->text("AccountID"), QString("1002"));
    QCOMPARE(cursor->value("MinBalance").value<Money>(), Money::fromTenThousandths(505000));

    // A row written outside the cursor does not join it: the count stays 2 until requery() reads
    // the keys again and finds 3. The row added through the cursor was counted at once.
    db.addAccountType("1003", "Salário", "0");
    QCOMPARE(cursor->recordCount(), 2);
    cursor->requery();
    QCOMPARE(cursor->recordCount(), 3);
    cursor->moveLast();
    QCOMPARE(cursor->text("AccountName"), QString("Salário"));
}

void TestDatabaseLayer::delete_leaves_the_cursor_between_the_neighbours() {
    TestDatabase db;
    for (int i = 1; i <= 3; ++i)
        db.addAccountType(QString::number(1000 + i), QString("T%1").arg(i), "1");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    cursor->moveNext();
    cursor->deleteCurrent();
    // After the delete the cursor stands on no row, between 1001 and 1003, so reading a column
    // throws instead of giving the values of a neighbour.
    QVERIFY_THROWS_EXCEPTION(data::Error, cursor->text("AccountID"));
    cursor->moveNext();
    QCOMPARE(cursor->text("AccountID"), QString("1003"));
    // The deleted row leaves no empty place behind: one step back from 1003 goes straight to 1001.
    cursor->movePrevious();
    QCOMPARE(cursor->text("AccountID"), QString("1001"));
    QCOMPARE(db.column("SELECT AccountID FROM tblAccTypes"), QVariantList({"1001", "1003"}));
}

// An unknown table name is refused by open itself, as query_cursor_binds_parameters_as_data
// checks. Here the table exists at opening and vanishes before the first question, so the error
// has to come from recordCount().
void TestDatabaseLayer::cursor_does_not_read_the_table_when_opened() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    auto cursor = Cursor::open(connection, "tblCustomers");
    // The keyset is read on first use: a table dropped after opening is noticed only then.
    connection->execute("DROP TABLE tblCustomers");
    QVERIFY_THROWS_EXCEPTION(data::DatabaseError, cursor->recordCount());
}

// Steps as applySteps takes them, B going to the third row. Six account types; the query cursor
// sees the four named "Par" (1002, 1003, 1005, 1006).
void TestDatabaseLayer::moves_past_the_first_and_last_rows_read_the_keys_in_between_data() {
    // moveLast() can reach the last row before the keys between it and the first are known. The
    // cases starting with L check that later moves, positions and counts come out as if every key
    // had been read from the start.
    QTest::addColumn<bool>("query");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    struct Expected {
        const char *code;
        int position;
        int count;
    };
    // Turns one string of steps into two data rows, one for the cursor over the whole table and
    // one for the query cursor, each with its own expected code, position and count.
    const auto add = [](const char *name, const char *steps, Expected table, Expected query) {
        QTest::addRow("table %s", name)
            << false << QString(steps) << QString(table.code) << table.position << table.count;
        QTest::addRow("query %s", name)
            << true << QString(steps) << QString(query.code) << query.position << query.count;
    };
    add("first", "", {"1001", 1, 6}, {"1002", 1, 4});
    add("second", "N", {"1002", 2, 6}, {"1003", 2, 4});
    add("last", "L", {"1006", 6, 6}, {"1006", 4, 4});
    // In the table, one step back from 1006 is 1005 at position 5 of 6. The query cursor holds
    // 1002, 1003, 1005 and 1006, so 1005 is at position 3 of 4.
    add("before last", "LP", {"1005", 5, 6}, {"1005", 3, 4});
    add("before last twice", "LPP", {"1004", 4, 6}, {"1003", 2, 4});
    add("back from eof", "LNP", {"1006", 6, 6}, {"1006", 4, 4});
    add("first after eof", "LNF", {"1001", 1, 6}, {"1002", 1, 4});
    // The first step leaves row 1 and stands before it, so the second comes back to row 1 and not
    // to row 2.
    add("next from bof", "PN", {"1001", 1, 6}, {"1002", 1, 4});
    add("bookmark in between", "LB", {"1003", 3, 6}, {"1005", 3, 4});
    add("delete last", "LDP", {"1005", 5, 5}, {"1005", 3, 3});
    // The added type is named "Par", so it would match the filter too. It takes the place after
    // the last row in both cursors: 7 of 7 and 5 of 5.
    add("add after last", "LA", {"2000", 7, 7}, {"2000", 5, 5});
    add("requery after moves", "LPRN", {"1002", 2, 6}, {"1003", 2, 4});
}

void TestDatabaseLayer::moves_past_the_first_and_last_rows_read_the_keys_in_between() {
    QFETCH(bool, query);
    QFETCH(QString, steps);
    TestDatabase db;
    // The remainder is 1 for i = 1 and i = 4, so 1001 and 1004 are "Impar" and the other four are
    // "Par".
    for (int i = 1; i <= 6; ++i)
        db.addAccountType(QString::number(1000 + i), i % 3 == 1 ? "Impar" : "Par", "1");
    auto connection = data::Connection::open(db.path());
    // A bookmark is the rowid of its row, so the target of step B can be looked up outside the
    // cursor. The third row is 1003 in the table and 1005 in the query.
    const qint64 third =
        db.scalar("SELECT rowid FROM tblAccTypes WHERE AccountID = ?", {query ? "1005" : "1003"})
            .toLongLong();
    auto cursor = query ? Cursor::open(connection, {"tblAccTypes", "AccountName = ?", {"Par"}})
                        : Cursor::open(connection, "tblAccTypes");
    applySteps(*cursor, steps, third);
    QTEST(cursor->text("AccountID"), "code");
    QTEST(cursor->absolutePosition(), "position");
    QTEST(cursor->recordCount(), "count");
    // Ties the row to its key: the bookmark must be the rowid of the account whose code the cursor
    // shows, or a position could be right while the values come from another row.
    QCOMPARE(cursor->bookmark(), db.scalar("SELECT rowid FROM tblAccTypes WHERE AccountID = ?",
                                           {cursor->text("AccountID")})
                                     .toLongLong());
}

// The first question fixes which rows belong to the cursor, even when most keys are read later.
// The two rows added in between must not slip in through moveLast() or through the later read of
// the keys.
void TestDatabaseLayer::rows_written_elsewhere_after_the_first_question_stay_out_until_requery() {
    TestDatabase db;
    for (int i = 1; i <= 4; ++i)
        db.addAccountType(QString::number(1000 + i), "T", "1");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    // This first question sets the limit at four rows. Without it, 1005 and 1006 would exist
    // before the cursor had read anything.
    QCOMPARE(cursor->recordCount(), 4);
    db.addAccountType("1005", "T", "1");
    db.addAccountType("1006", "T", "1");
    cursor->moveLast();
    QCOMPARE(cursor->text("AccountID"), QString("1004"));
    cursor->movePrevious(); // reads the keys in between
    QCOMPARE(cursor->text("AccountID"), QString("1003"));
    QCOMPARE(cursor->recordCount(), 4);
    cursor->moveLast();
    QCOMPARE(cursor->text("AccountID"), QString("1004"));
    cursor->requery();
    QCOMPARE(cursor->recordCount(), 6);
    cursor->moveLast();
    QCOMPARE(cursor->text("AccountID"), QString("1006"));
}

// Separates two kinds of deleted row. 1005 was already visited, so it keeps its place and
// bookmark; 1002 had not been read when it went, so it never appears.
void TestDatabaseLayer::a_row_deleted_elsewhere_keeps_its_place_when_the_keys_are_read() {
    TestDatabase db;
    for (int i = 1; i <= 5; ++i)
        db.addAccountType(QString::number(1000 + i), "T", "1");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    cursor->moveLast();
    const qint64 last = cursor->bookmark();
    QCOMPARE(cursor->text("AccountID"), QString("1005"));
    db.exec("DELETE FROM tblAccTypes WHERE AccountID IN ('1002', '1005')");
    // This step needs the keys before the last one, so they are read only now, after 1002 and 1005
    // are gone from the table.
    cursor->movePrevious();
    QCOMPARE(cursor->text("AccountID"), QString("1004"));
    cursor->moveNext();
    QCOMPARE(cursor->bookmark(), last);
    // The cursor still has the key of 1005 but the row no longer exists, so reading a value is
    // reported as a conflict and not as an empty text.
    QVERIFY_THROWS_EXCEPTION(data::ConflictError, cursor->text("AccountID"));
    cursor->moveFirst();
    // From 1001 the next row is 1003, because 1002 was deleted before its key was read.
    cursor->moveNext();
    QCOMPARE(cursor->text("AccountID"), QString("1003"));
}

// readToEnd() starts at the current row, includes it and leaves the cursor past the end. After
// moveLast() that is one row, 1004; after requery(), which returns to the first row, it is all
// four.
void TestDatabaseLayer::read_to_end_from_the_last_row_reads_that_row_alone() {
    TestDatabase db;
    for (int i = 1; i <= 4; ++i)
        db.addAccountType(QString::number(1000 + i), "T", "1");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    cursor->moveLast();
    data::RowBlock block;
    cursor->readToEnd({"AccountID"}, block);
    QCOMPARE(block.rowCount(), 1);
    QCOMPARE(block.text(0, 0), QString("1004"));
    QVERIFY(cursor->eof());
    cursor->requery();
    data::RowBlock all;
    cursor->readToEnd({"AccountID"}, all);
    QCOMPARE(all.rowCount(), 4);
    QCOMPARE(cursor->recordCount(), 4);
}

// Values reach the statement as parameters, never as part of its text. A name with an apostrophe
// finds its two rows, and a name that reads like SQL matches only the customer who bears it, with
// all three customers still there afterwards.
void TestDatabaseLayer::query_cursor_binds_parameters_as_data() {
    TestDatabase db;
    db.addCustomer("2004001", "O'NEIL", "100");
    db.addCustomer("2004002", "'; DROP TABLE tblCustomers; --", "200");
    db.addCustomer("2004003", "O'NEIL", "300");
    auto connection = data::Connection::open(db.path());
    auto byName = Cursor::open(connection, {"tblCustomers", "FirstName = ?", {QString("O'NEIL")}});
    QCOMPARE(byName->recordCount(), 2);
    QCOMPARE(byName->text("CustomerID"), QString("2004001"));
    auto injected = Cursor::open(
        connection, {"tblCustomers", "FirstName = ?", {QString("'; DROP TABLE tblCustomers; --")}});
    QCOMPARE(injected->recordCount(), 1);
    QCOMPARE(db.count("tblCustomers"), 3);

    db.addLedgerRow("2004001", "100", "2004-11-19", "1", "0", "1");
    db.addLedgerRow("2004001", "100", "2004-11-20", "2", "0", "3");
    db.addLedgerRow("2004001", "100", "2004-11-21", "3", "0", "6");
    // BETWEEN includes both ends, so the same day given twice selects that day: one of the three
    // rows dated the 19th, 20th and 21st.
    auto range = Cursor::open(
        connection,
        {"tblTransactions", "Dated BETWEEN ? AND ?", {QDate(2004, 11, 20), QDate(2004, 11, 20)}});
    QCOMPARE(range->recordCount(), 1);
    QCOMPARE(range->value("Dated").toDate(), QDate(2004, 11, 20));
    QVERIFY_THROWS_EXCEPTION(data::Error, Cursor::open(connection, "tblNoSuchTable"));
}

void TestDatabaseLayer::read_to_end_reads_the_remaining_rows_in_one_pass() {
    TestDatabase db;
    // Debits run from 1 to 5 in the order of insertion, which lets the checks below tell the rows
    // apart by amount.
    for (int i = 1; i <= 5; ++i)
        db.addLedgerRow("2004001", "100", "2004-11-20", QString::number(i), "0",
                        QString::number(i * 10));
    db.exec("UPDATE tblTransactions SET Narration = NULL WHERE Code = 2");
    auto connection = data::Connection::open(db.path());

    auto all = Cursor::open(connection, "tblTransactions");
    data::RowBlock block;
    all->readToEnd({"CustomerID", "Narration", "Debit"}, block);
    QCOMPARE(block.rowCount(), 5);
    QVERIFY(all->eof());
    QCOMPARE(all->recordCount(), 5);
    // A block is addressed by row and then by column in the order asked for, both from 0. Row 1 is
    // the ledger row with Code 2, and column 1 is Narration, set to NULL above.
    QVERIFY(block.isNull(1, 1));
    // Row 4 is the fifth row, with a debit of 5. Read as an integer it comes in ten-thousandths: 5
    // × 10000 = 50000.
    QCOMPARE(block.integer(4, 2), qint64(50000));
    // Reading to the end leaves the cursor usable: one step back from past the end stands on the
    // fifth row.
    all->movePrevious();
    QCOMPARE(all->text("Debit"), QString("5"));

    auto rest = Cursor::open(connection, "tblTransactions");
    // Two steps from the first row stand on the third, so the block holds rows 3, 4 and 5, the
    // current one included.
    rest->moveNext();
    rest->moveNext();
    data::RowBlock tail;
    rest->readToEnd({"Code"}, tail);
    QCOMPARE(tail.rowCount(), 3);
    QCOMPARE(tail.text(0, 0), QString("3"));
}

// A case names the locale, the column and the value assigned, then whether it is accepted and the
// text read back from the bank. That text is left empty for refused values, where it is not looked
// at.
void TestDatabaseLayer::assignments_convert_or_refuse_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    QTest::newRow("pt amount") << "pt_BR"
                               << "MinBalance" << QVariant("1500,5") << true << "15005000";
    QTest::newRow("en amount") << "en_US"
                               << "MinBalance" << QVariant("1500.5") << true << "15005000";
    // In Brazilian notation the dot separates thousands, so "12.5" is no valid number. Refusing it
    // avoids storing 125 where 12.5 was meant.
    QTest::newRow("pt dot refused") << "pt_BR"
                                    << "MinBalance" << QVariant("12.5") << false << "";
    // An empty text is not taken as zero or as null in a money column.
    QTest::newRow("empty amount") << "pt_BR"
                                  << "MinBalance" << QVariant("") << false << "";
    QTest::newRow("letters") << "en_US"
                             << "MinBalance" << QVariant("12a") << false << "";
    // A Money value needs no parsing, so the locale has no effect on it: 7 whole units are stored
    // as 7 × 10000 = 70000.
    QTest::newRow("Money value") << "en_US"
                                 << "MinBalance" << QVariant::fromValue(Money::fromWhole(7)) << true
                                 << "70000";
    QTest::newRow("pt rate") << "pt_BR"
                             << "InterestRate" << QVariant("2,5") << true << "2.5";
    QTest::newRow("rate text") << "pt_BR"
                               << "InterestRate" << QVariant("alto") << false << "";
    QTest::newRow("code text") << "pt_BR"
                               << "AccountID" << QVariant("10x") << true << "10x";
    // An invalid QVariant stands for null, which is accepted in this column and reads back as an
    // empty text.
    QTest::newRow("null") << "pt_BR"
                          << "Description" << QVariant() << true << "";
    // This case and the next fix the limit from both sides: 200 characters are stored whole, and
    // 201 are refused rather than cut.
    QTest::newRow("longest text") << "pt_BR"
                                  << "Description" << QVariant(QString(200, 'D')) << true
                                  << QString(200, 'D');
    QTest::newRow("text too long") << "pt_BR"
                                   << "Description" << QVariant(QString(201, 'D')) << false << "";
}

void TestDatabaseLayer::assignments_convert_or_refuse() {
    QFETCH(QString, locale);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    // Replaces the locale that init() set, before any value is parsed.
    QLocale::setDefault(QLocale(locale));
    TestDatabase db;
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    cursor->addNew();
    if (!accepted) {
        try {
            // The refusal must come from the assignment itself, before update() is called, and its
            // message must name the column so that the user can tell which field is wrong.
            cursor->setValue(column, value);
            QFAIL("accepted");
        } catch (const data::ConversionError &e) {
            QVERIFY2(e.message().contains(column), qPrintable(e.message()));
        }
        return;
    }
    cursor->setValue(column, value);
    cursor->update();
    QCOMPARE(db.scalar(QString("SELECT %1 FROM tblAccTypes").arg(column)).toString(), stored);
}

void TestDatabaseLayer::update_of_a_row_changed_elsewhere_is_a_conflict() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "100");
    auto mine = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    auto theirs = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    // Both cursors read the row before either writes. That leaves "mine" holding the old name when
    // its update runs, which is how the change made through "theirs" can be noticed.
    QCOMPARE(mine->text("AccountName"), QString("Corrente"));
    QCOMPARE(theirs->text("AccountName"), QString("Corrente"));
    theirs->setValue("AccountName", "Deles");
    theirs->update();
    mine->setValue("AccountName", "Meu");
    QVERIFY_THROWS_EXCEPTION(data::ConflictError, mine->update());
    QCOMPARE(db.scalar("SELECT AccountName FROM tblAccTypes").toString(), QString("Deles"));
    // After the refusal the cursor shows the stored row, and a new edit of it goes through.
    QCOMPARE(mine->text("AccountName"), QString("Deles"));
    mine->setValue("AccountName", "Meu");
    mine->update();
    QCOMPARE(db.scalar("SELECT AccountName FROM tblAccTypes").toString(), QString("Meu"));
}

// The row is read first and deleted afterwards. The update must then fail as a conflict and must
// not bring the row back, so the table stays empty.
void TestDatabaseLayer::update_of_a_row_deleted_elsewhere_is_a_conflict() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "100");
    auto mine = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    QCOMPARE(mine->text("AccountID"), QString("1001"));
    db.exec("DELETE FROM tblAccTypes");
    mine->setValue("AccountName", "Meu");
    QVERIFY_THROWS_EXCEPTION(data::ConflictError, mine->update());
    QCOMPARE(db.count("tblAccTypes"), 0);
}

// The code proposed is the last row's plus one when that is free. If it is taken, or the last code
// is no number, the largest number plus one is used; with no number at all, the seed plus one.
// There is no code when the result would pass the 32-bit limit.
void TestDatabaseLayer::next_code_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("expected"); // -1: no code
    QTest::newRow("empty") << QStringList() << 1000 << 1001;
    QTest::newRow("customer seed") << QStringList() << 2004000 << 2004001;
    QTest::newRow("last plus one") << QStringList{"1001", "1002", "1005"} << 1000 << 1006;
    // 1004 is free, so it is used although 1009 is larger.
    QTest::newRow("last row, not largest") << QStringList{"1009", "1003"} << 1000 << 1004;
    QTest::newRow("last not a number") << QStringList{"1001", "1007", "abc"} << 1000 << 1008;
    QTest::newRow("no number at all") << QStringList{"x", "y"} << 1000 << 1001;
    QTest::newRow("at 32-bit limit") << QStringList{"2147483647"} << 1000 << -1;
    // A last code that is a number past 32 bits is not passed over the way "abc" is: the result
    // expected here is no code, not 1002.
    QTest::newRow("beyond 32 bits uses largest fitting")
        << QStringList{"1001", "99999999999"} << 1000 << -1;
    QTest::newRow("just below limit") << QStringList{"2147483646"} << 1000 << 2147483647;
    // The last code gives 1005, which the first row already has, so the largest, 1009, is raised
    // to 1010.
    QTest::newRow("code after the last already used: largest plus one")
        << QStringList{"1005", "1009", "1004"} << 1000 << 1010;
    QTest::newRow("code after the last already used, largest not whole")
        << QStringList{"1005", "x", "1004"} << 1000 << 1006;
}

void TestDatabaseLayer::next_code() {
    QFETCH(QStringList, codes);
    QFETCH(int, seed);
    QFETCH(int, expected);
    TestDatabase db;
    for (const QString &c : codes)
        db.addAccountType(c, "T " + c, "1");
    auto cursor = Cursor::open(data::Connection::open(db.path()), "tblAccTypes");
    const auto code = data::nextCode(*cursor, "AccountID", seed);
    QCOMPARE(code ? *code : -1, expected);
    // nextCode() moves the cursor it is given and leaves it on the last row, where the position
    // equals the number of rows. Callers must not expect the cursor to stay where it was.
    if (!codes.isEmpty()) QCOMPARE(cursor->absolutePosition(), int(codes.size()));
}

// An empty message means that no box may appear. Stepping past either end shows a message and puts
// the cursor back on the row at that end, so the position stays 1 with one row, while an empty
// table always answers with the same text and position 0.
void TestDatabaseLayer::navigation_messages_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("position");
    const QString none = "Não há registros disponíveis para este módulo.";
    const QString first = "Este é o primeiro registro....";
    const QString last = "Este é o último registro....";
    for (const char *move : {"first", "previous", "next", "last"})
        QTest::addRow("empty %s", move) << 0 << QString(move) << none << 0;
    QTest::newRow("one previous") << 1 << "previous" << first << 1;
    QTest::newRow("one next") << 1 << "next" << last << 1;
    QTest::newRow("one first") << 1 << "first"
                               << "" << 1;
    QTest::newRow("one last") << 1 << "last"
                              << "" << 1;
    QTest::newRow("three next") << 3 << "next"
                                << "" << 2;
    QTest::newRow("three last") << 3 << "last"
                                << "" << 3;
}

void TestDatabaseLayer::navigation_messages() {
    QFETCH(int, rows);
    QFETCH(QString, move);
    QFETCH(QString, message);
    TestDatabase db;
    for (int i = 1; i <= rows; ++i)
        db.addAccountType(QString::number(1000 + i), "T", "1");
    Mdl::OpenDatabase();
    // Has to exist before the move, so that a box shown by it is recorded here.
    MsgBoxCatcher boxes;
    // Maps the word in the data row to the function under test. The lookup with at() throws on a
    // word that is not listed, so a misspelt case cannot pass unnoticed.
    const std::map<QString, void (*)(const Mdl::CursorPtr &)> moves = {
        {"first", Mdl::MoveToFirst},
        {"previous", Mdl::MoveToPrevious},
        {"next", Mdl::MoveToNext},
        {"last", Mdl::MoveToLast}};
    moves.at(move)(Mdl::rsAccTypes);
    QCOMPARE(boxes.count(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes.lastText(), message);
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.boxes()[0].title, QString("Caixolo"));
    }
    QTEST(Mdl::rsAccTypes->absolutePosition(), "position");
}

// A window may keep its cursor after the database is closed. Its next update has to open the
// connection again by itself and store the change, and new queries must work as well.
void TestDatabaseLayer::closed_database_reopens_for_windows_still_using_it() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "100");
    Mdl::OpenDatabase();
    // A copy of the pointer, held as a window would hold it, so the cursor can be used whatever
    // closing does to the global one.
    auto types = Mdl::rsAccTypes;
    QCOMPARE(types->text("AccountName"), QString("Corrente"));
    Mdl::CloseDatabase();
    QVERIFY(!Mdl::cnDatabase->isOpen());
    types->setValue("AccountName", "Especial");
    types->update();
    QCOMPARE(db.scalar("SELECT AccountName FROM tblAccTypes").toString(), QString("Especial"));
    QCOMPARE(Mdl::OpenQuery({"tblAccTypes", "AccountID = ?", {"1001"}})->recordCount(), 1);
}

void TestDatabaseLayer::write_transaction_rolls_back_unless_committed() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    try {
        data::Connection::WriteTransaction tx(*connection);
        connection->execute("INSERT INTO tblDeposits (TransactionID) VALUES ('1001')");
        // A text in a money column is refused, so execute() throws and commit() is never reached.
        // Destroying the transaction without a commit undoes the deposit inserted just before.
        connection->execute("INSERT INTO tblTransactions (Debit) VALUES ('bad')");
        tx.commit();
    } catch (const data::DatabaseError &) {
    }
    QCOMPARE(db.count("tblDeposits"), 0);
    {
        // The same deposit can now be stored, which shows that the rollback left neither the row,
        // whose code must be unique, nor an open transaction on the connection.
        data::Connection::WriteTransaction tx(*connection);
        connection->execute("INSERT INTO tblDeposits (TransactionID) VALUES ('1001')");
        tx.commit();
    }
    QCOMPARE(db.count("tblDeposits"), 1);
}

// Only the outermost transaction decides what is kept. The inner commit alone does not make the
// deposit lasting: the failure that follows it undoes both, and the row stays only when the outer
// one commits too.
void TestDatabaseLayer::inner_write_transaction_joins_the_outer_one() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    try {
        data::Connection::WriteTransaction outer(*connection);
        {
            data::Connection::WriteTransaction inner(*connection);
            connection->execute("INSERT INTO tblDeposits (TransactionID) VALUES ('1001')");
            inner.commit(); // the outer one decides
        }
        connection->execute("INSERT INTO tblTransactions (Debit) VALUES ('bad')");
        outer.commit();
    } catch (const data::DatabaseError &) {
    }
    QCOMPARE(db.count("tblDeposits"), 0);
    {
        // Both objects live in one scope and are destroyed in reverse order, the inner one first,
        // after both have been committed.
        data::Connection::WriteTransaction outer(*connection);
        data::Connection::WriteTransaction inner(*connection);
        connection->execute("INSERT INTO tblDeposits (TransactionID) VALUES ('1002')");
        inner.commit();
        outer.commit();
    }
    QCOMPARE(db.count("tblDeposits"), 1);
}

void TestDatabaseLayer::statements_sent_together_stop_at_the_first_that_fails_and_write_nothing() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    // Builds one statement with its text and parameters. Since TransactionID is unique in
    // tblDeposits, using the same code twice is an easy way to make a chosen statement fail.
    const auto deposit = [](const char *code) -> data::Connection::Statement {
        return {QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID) VALUES (?, "
                               "'2004001')"),
                {QString::fromLatin1(code)}};
    };
    {
        data::Connection::WriteTransaction write(*connection);
        // The second statement repeats code 1 and fails, so the third does not run. The
        // transaction then ends without a commit, which also removes the first row and leaves
        // none.
        QVERIFY_THROWS_EXCEPTION(
            data::DatabaseError,
            connection->executeAll({deposit("1"), deposit("1"), deposit("2")}));
    }
    QCOMPARE(db.count("tblDeposits"), 0);

    std::vector<int> changed;
    {
        data::Connection::WriteTransaction write(*connection);
        // The result has one number of changed rows for each statement, in the order sent. The
        // update finds only deposit 1, which it excludes, and changes 0 rows; had deposit 2 been
        // inserted before it, the number would be 1.
        changed = connection->executeAll(
            {deposit("1"),
             {QStringLiteral("UPDATE tblDeposits SET Narration = 'X' WHERE TransactionID <> ?"),
              {QStringLiteral("1")}},
             deposit("2")});
        write.commit();
    }
    QCOMPARE(changed, std::vector<int>({1, 0, 1}));
    QCOMPARE(db.column("SELECT TransactionID FROM tblDeposits ORDER BY rowid"),
             QVariantList({"1", "2"}));
}

// Covers both orders, and reading with a short first block or with everything in one. With five
// rows and a first block of 2, the rows have to come in more than one piece and still join up in
// order.
void TestDatabaseLayer::a_background_read_hands_over_every_row_in_its_order_data() {
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<int>("firstRows");
    QTest::newRow("oldest first, a first block") << false << 2;
    QTest::newRow("newest first, a first block") << true << 2;
    QTest::newRow("newest first, all in one block") << true << 0;
}

void TestDatabaseLayer::a_background_read_hands_over_every_row_in_its_order() {
    QFETCH(bool, newestFirst);
    QFETCH(int, firstRows);
    TestDatabase db;
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        db.addAccountType(QString::number(1000 + i), QStringLiteral("Tipo %1").arg(i), "0");
        expected << QString::number(1000 + i);
    }
    if (newestFirst) std::reverse(expected.begin(), expected.end());
    // The pointer returned by open() lasts only until the end of this declaration, while the read
    // goes on being used after it. The callback does nothing because the loop below asks for the
    // blocks itself.
    data::BackgroundRead read(
        *data::Connection::open(db.path()), QStringLiteral("tblAccTypes"),
        {QStringLiteral("AccountID")}, firstRows, [] {},
        newestFirst ? data::BackgroundRead::Order::NewestFirst
                    : data::BackgroundRead::Order::OldestFirst);
    QStringList got;
    // first() gives the first arrival and wait() each later one, until one is marked as finished.
    // Blocks are collected before that mark is looked at, since the last arrival may carry rows
    // too.
    for (data::BackgroundRead::Arrived a = read.first();; a = read.wait()) {
        QCOMPARE(a.error, QString());
        for (const data::RowBlock &block : a.blocks)
            for (int r = 0; r < block.rowCount(); ++r)
                got << block.text(r, 0);
        if (a.finished) break;
    }
    QCOMPARE(got, expected);
}

// Supplies main() with the application object that the message boxes of the navigation test need.
// The include after it brings in the generated meta-object code, which has to be compiled here
// because the class is declared in this source file and not in a header.
QTEST_MAIN(TestDatabaseLayer)
#include "tst_database.moc"
