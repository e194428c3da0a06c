/*
 * Drives the program's write paths, and raw SQL standing in for other programs, against a
 * throwaway database, then reads tblHistory back and runs the books' check over it. Most tests
 * build their books with addBooks, note the highest history Code, write, and compare the rows
 * above that Code as short text. The same tests serve a file database and a server; where the two
 * seal or number rows differently, they branch or skip on TestDatabase::onServer(). The
 * module-wide Mdl connection is shared state: it must be open before a posting or a cursor write
 * and is released after each test.
 */
#include "MsgBoxCatcher.h"
#include "ServerSession.h"
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Correction.h"
#include "books/CustomerStore.h"
#include "books/HistoryRows.h"
#include "books/Lookups.h"
#include "books/Posting.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "data/pg/ServerSchema.h"
#include "forms/acctypes/frmAccTypes.h"
#include "transfer/Import.h"
#include "transfer/SqliteSource.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

// Every write of the program leaves one history row per row it changed, with who, where and the
// row before and after; a write whose history row cannot be written is not made; writes of other
// programs are recorded as theirs; the chain of hashes shows a history row deleted or edited.
class tst_history : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function, once per data row. A slot whose
    // name ends in _data fills the table that its namesake then reads with QFETCH, so the two
    // names must stay in step.
    void init();
    void cleanup();
    void each_write_path_records_one_row_per_changed_row_data();
    void each_write_path_records_one_row_per_changed_row();
    void a_correction_records_its_row_and_one_move_of_each_customers_later_balances_data();
    void a_correction_records_its_row_and_one_move_of_each_customers_later_balances();
    void a_save_through_a_window_is_recorded_as_that_window_and_button();
    void a_statement_run_by_the_program_is_recorded_as_its_action_and_sealed();
    void a_write_whose_history_row_fails_writes_nothing_data();
    void a_write_whose_history_row_fails_writes_nothing();
    void an_update_by_another_program_is_recorded_as_outside_and_sealed_by_the_next_write();
    void a_tampered_history_is_found_by_the_check_data();
    void a_tampered_history_is_found_by_the_check();
    void a_break_is_found_wherever_it_falls_in_a_long_history_data();
    void a_break_is_found_wherever_it_falls_in_a_long_history();
    void file_of_an_older_version_gets_the_history_on_open();
    void a_history_sealed_before_it_kept_its_places_gets_them_on_open();
    void a_seal_without_its_marks_gets_them_on_open();
    void programs_opening_an_older_database_at_once_bring_it_up_one_after_the_other();
    void two_clerks_writing_at_once_leave_one_chain_each_with_their_own_context();
    void a_clerk_committing_before_one_who_wrote_first_is_sealed_first();
    void a_write_committed_after_later_ones_were_sealed_is_sealed_too();
    void a_row_is_recorded_in_the_same_json_on_both_engines();
    void an_update_that_changes_nothing_records_nothing();
    void a_seal_that_fails_leaves_a_server_write_made_and_unsealed_until_the_next();
    void a_server_posting_is_answered_while_its_seal_waits();
    void rows_sealed_on_either_engine_verify_whatever_they_hold_data();
    void rows_sealed_on_either_engine_verify_whatever_they_hold();
    void an_import_is_recorded_as_the_import_and_leaves_the_source_history_behind();
};

namespace {

// Amounts in the tests are parsed with this locale, and init makes it the default, so the result
// doesn't hang on the language of the machine that runs the tests.
const QLocale enUS(QLocale::English, QLocale::UnitedStates);

// Books of one account type and two customers (one with a deposit posted), written by hand
// and sealed by one write of the program.
void addBooks(TestDatabase &db) {
    // These writes leave nine history rows, and later tests name them by Code: 1 is the account
    // type, 2 to 5 the two customers with their balances, 6 the deposit voucher, 7 the ledger row,
    // 8 their link and 9 the new balance. Adding or reordering a write here shifts the codes that
    // the tampering tests spell out.
    db.addAccountType("1001", "Corrente", "0");
    db.addCustomer("2004001", "ANA", "A1", "1000");
    db.addCustomer("2004002", "RUI", "A2", "50");
    Mdl::OpenDatabase();
    // Amounts are stored times 10000, so ANA's opening 1000 is 10000000 and, after this deposit of
    // 500, her balance is 15000000. RUI stays at 500000 with no ledger row, which is why the tests
    // can delete him.
    books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1001", "2004001", "DEP", "500",
                                   "DINHEIRO", "N/A", QDate(2026, 12, 1)});
}

// Reads the customer afresh from the database, with a value for each field that the store writes
// back. A caller can then change one field and leave the others as stored, so that the history
// shows just that change. The code must exist, as the row is read without a test for an empty
// result.
books::CustomerFields fieldsOf(const QString &code) {
    auto c = Mdl::OpenQuery(books::customer(code));
    auto t = [&](const char *column) { return c->text(QLatin1String(column)); };
    return {.customerId = t("CustomerID"),
            .firstName = t("FirstName"),
            .lastName = t("LastName"),
            .contactTitle = t("ContactTitle"),
            .idNo = t("IDNO"),
            .accountNo = t("AccountNo"),
            .address = t("Address"),
            .postalCode = t("PostalCode"),
            .location = t("Location"),
            .phoneNo = t("PhoneNo"),
            .mobileNo = t("MobileNo"),
            .email = t("Email"),
            .dateJoined = c->value("DateJoined").toDate(),
            .openingBalance = c->value("OpeningBalance").value<data::Money>(),
            .accountType = t("AccountType")};
}

// Rewrites the customer through the store, standing the module's cursor on it.
void rewriteCustomer(const QString &code,
                     const std::function<void(books::CustomerFields &)> &edit) {
    // The stored fields are read first and edited in memory; nothing is written until the rewrite
    // below.
    books::CustomerFields fields = fieldsOf(code);
    edit(fields);
    // Some rows were written by other means than this cursor, so it is read again before the
    // search. The loop has no end test: the code asked for must be in the table.
    Mdl::rsCustomers->requery();
    while (Mdl::rsCustomers->text("CustomerID") != code)
        Mdl::rsCustomers->moveNext();
    books::CustomerStore(*Mdl::cnDatabase).rewrite(Mdl::rsCustomers->held(), fields);
}

// Rebuilds ledger row 1 as it is stored, lets the caller change some of its fields, and hands both
// the row as read and the changed one to Correct. Fields the caller leaves alone go in unchanged,
// so the correction is exactly what the lambda sets.
void correctFirstRow(const std::function<void(books::LedgerRow &)> &edit) {
    auto row = Mdl::OpenQuery(books::ledgerRow(1));
    books::LedgerRow r{.customerId = row->text("CustomerID"),
                       .accountNo = row->text("AccountNo"),
                       .narration = row->text("Narration"),
                       .checkNo = row->text("CheckNO"),
                       .dated = row->value("Dated").toDate(),
                       .debit = row->value("Debit").value<data::Money>(),
                       .credit = row->value("Credit").value<data::Money>(),
                       .balance = row->value("Balance").value<data::Money>(),
                       .mode = row->text("Mode")};
    edit(r);
    books::Correct(*Mdl::cnDatabase, row->held(), r);
}

// The write paths under test, by name. Both the test of recorded rows and the test of refused
// history rows run them, so a path added here is also tried with a failing history, and needs a
// data row of its own to have its records compared. Each entry expects the books of addBooks,
// freshly made, and an open Mdl connection.
const std::map<QString, std::function<void()>> &writes() {
    // A function-local static: the table is built at the first call and handed out by reference
    // after that. The map keeps the names sorted, which sets the order of the data rows made from
    // it.
    static const std::map<QString, std::function<void()>> all = {
        {"account type added",
         [] {
             data::Cursor &c = *Mdl::rsAccTypes;
             c.addNew();
             c.setValue("AccountID", "1002");
             c.setValue("AccountName", "Poupança");
             c.setValue("MinBalance", QVariant::fromValue(*data::Money::parse("100", enUS)));
             c.update();
         }},
        {"account type edited",
         [] {
             data::Cursor &c = *Mdl::rsAccTypes;
             c.moveFirst();
             c.setValue("MinBalance", QVariant::fromValue(*data::Money::parse("20", enUS)));
             c.update();
         }},
        {"customer added",
         [] {
             // Starts from RUI's fields and replaces the code, the first name and the opening
             // balance, so the other fields hold values the store already has for a customer.
             books::CustomerFields f = fieldsOf("2004002");
             f.customerId = "2004003";
             f.firstName = "EVA";
             f.openingBalance = *data::Money::parse("70", enUS);
             Mdl::rsCustomers->moveFirst();
             books::CustomerStore(*Mdl::cnDatabase).add(f);
         }},
        {"customer edited",
         [] { rewriteCustomer("2004002", [](books::CustomerFields &f) { f.firstName = "RUY"; }); }},
        {"opening balance edited",
         [] {
             // ANA has a ledger row, so raising her opening balance by 100 must also shift the
             // balances after it; her current balance goes from 1500 to 1600.
             rewriteCustomer("2004001", [](books::CustomerFields &f) {
                 f.openingBalance = *data::Money::parse("1100", enUS);
             });
         }},
        {"customer code changed",
         [] {
             rewriteCustomer("2004001", [](books::CustomerFields &f) { f.customerId = "2004009"; });
         }},
        {"customer deleted",
         [] {
             // The last customer is 2004002, the one without postings; the expected history row
             // names him.
             Mdl::rsCustomers->moveLast();
             Mdl::rsCustomers->deleteCurrent();
         }},
        {"deposit",
         [] {
             // Voucher 1002, because addBooks already used 1001 for a deposit. RUI's 50 plus 30
             // gives the 800000 expected as his balance.
             books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1002", "2004002", "DEP", "30",
                                            "DINHEIRO", "N/A", QDate(2026, 12, 2)});
         }},
        {"withdrawal",
         [] {
             // Voucher 1001 is free here although a deposit has that number: withdrawals are kept
             // in a table of their own. The two empty values stand where a deposit gives its mode
             // and its check number. ANA's 1500 less 200 leaves 1300.
             books::Post(*Mdl::cnDatabase, {books::Kind::Withdrawal,
                                            "1001",
                                            "2004001",
                                            "SAQ",
                                            "200",
                                            {},
                                            {},
                                            QDate(2026, 12, 3)});
         }},
        {"correction of the amount",
         [] {
             // Row 1 is ANA's deposit of 500. Making it 600 raises her balance from 1500 to 1600,
             // and there is no later row of hers to shift.
             correctFirstRow(
                 [](books::LedgerRow &r) { r.debit = *data::Money::parse("600", enUS); });
         }},
    };
    return all;
}

// One history row as "table key field: before -> after", the field's values as JSON.
QString describe(const QVariantList &row, const QString &field) {
    auto value = [&](const QVariant &json) {
        if (json.isNull()) return QStringLiteral("-");
        const QJsonValue v = QJsonDocument::fromJson(json.toString().toUtf8()).object()[field];
        return v.isString() ? v.toString() : QString::number(v.toDouble(), 'f', 0);
    };
    return QStringLiteral("%1 %2 %3: %4 -> %5")
        .arg(row[0].toString(), row[1].toString(), field, value(row[2]), value(row[3]));
}

// Returns the history rows above the given Code, oldest first. The tests pick the columns by
// position: 0 TableName, 1 RowKey, 2 Before, 3 After, 4 Who, 5 WindowName, 6 Action, 7 Hash. A new
// column therefore belongs at the end of the list.
QList<QVariantList> historyAfter(TestDatabase &db, qint64 code) {
    QList<QVariantList> rows;
    const QVariantList codes =
        db.column("SELECT Code FROM tblHistory WHERE Code > ? ORDER BY Code", {code});
    for (const QVariant &c : codes) {
        QVariantList row;
        for (const char *column :
             {"TableName", "RowKey", "Before", "After", "Who", "WindowName", "Action", "Hash"})
            row << db.scalar(QStringLiteral("SELECT %1 FROM tblHistory WHERE Code = ?")
                                 .arg(QLatin1String(column)),
                             {c});
        rows << row;
    }
    return rows;
}

// Every row of the six tables and of the history, as text.
QStringList everyRow(TestDatabase &db) {
    QList<const data::Table *> tables;
    for (const data::Table &t : data::schema::tables())
        tables << &t;
    // The history is compared along with the books, so a history row or a changed seal left behind
    // by a given-up write shows up too.
    tables << &data::schema::table("tblHistory");
    QStringList rows;
    for (const data::Table *t : tables) {
        // Each column is quoted before they are joined. Unquoted, one null would turn the whole
        // joined text into null and hide the row, and a null could not be told from a text that
        // reads NULL.
        QStringList quoted;
        for (const QString &c : t->columnNames())
            quoted << QString::fromLatin1(TestDatabase::onServer() ? "quote_nullable(%1)"
                                                                   : "quote(%1)")
                          .arg(c);
        for (const QVariant &row :
             db.column(QStringLiteral("SELECT '%1 ' || %2 FROM %1 ORDER BY rowid")
                           .arg(t->name, quoted.join(QStringLiteral(" || ',' || ")))))
            rows << row.toString();
    }
    return rows;
}

// The mark a test takes before its write. An empty history gives 0, and as codes start at 1,
// historyAfter then returns every row.
qint64 lastHistory(TestDatabase &db) {
    return db.scalar("SELECT coalesce(max(Code), 0) FROM tblHistory").toLongLong();
}

// Runs the check on a connection of its own, apart from the one that made the writes, and returns
// its findings as printed lines. Opening the connection can itself change the database: one of an
// older version is brought up to date first, which some tests below count on.
QStringList check(TestDatabase &db) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        lines << f.toLine();
    return lines;
}

// The sqlite3 program or psql, as another program changes the database.
void outside(const QString &path, const QString &sql) {
    // A separate process has none of the program's write context, so the triggers see the change
    // just as they would see anyone else's. With ON_ERROR_STOP psql ends with a failure code at
    // the first bad statement. A failure or a wait beyond 30 seconds is merely warned of here; the
    // test's next comparison is what fails.
    QProcess p;
    if (TestDatabase::onServer())
        p.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", path, "-c", sql});
    else
        p.start(QStringLiteral("sqlite3"), {path, sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning("%s: %s", qPrintable(p.program()), p.readAllStandardError().constData());
}

// Who the program's rows name.
QString programWho(TestDatabase &db) {
    return data::history::who(*data::Connection::open(db.path()));
}

// The file's context table is empty once a write has ended (a server has none).
int contextRows(TestDatabase &db) {
    return TestDatabase::onServer() ? 0 : db.count("tblHistoryContext");
}

} // namespace

// Set before each test because the tampering test switches the default locale to C, which would
// otherwise carry over into the amounts and times that later tests compare.
void tst_history::init() {
    QLocale::setDefault(enUS);
}

// A failed QCOMPARE returns from the test at once, so the module's connection is let go here and
// not at the end of each test. Otherwise the next test would start with the database of the last
// one.
void tst_history::cleanup() {
    Mdl::ReleaseDatabase();
}

// Each row names an entry of writes(), the history rows it must leave in the order they are
// written, and for each of them the one field worth showing. Both lists run in step: the third
// field belongs to the third row. Amounts appear as stored, times 10000.
void tst_history::each_write_path_records_one_row_per_changed_row_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("rows"); // in order; the field each row is shown by
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("account type added")
        << "account type added" << QStringList{"tblAccTypes 1002 MinBalance: - -> 1000000"}
        << QStringList{"MinBalance"};
    QTest::newRow("account type edited")
        << "account type edited" << QStringList{"tblAccTypes 1001 MinBalance: 0 -> 200000"}
        << QStringList{"MinBalance"};
    QTest::newRow("customer added") << "customer added"
                                    << QStringList{"tblCustomers 2004003 FirstName: - -> EVA",
                                                   "tblBalances 2004003 Balance: - -> 700000"}
                                    << QStringList{"FirstName", "Balance"};
    QTest::newRow("customer edited")
        << "customer edited" << QStringList{"tblCustomers 2004002 FirstName: RUI -> RUY"}
        << QStringList{"FirstName"};
    // Three rows for one edit: the opening goes from 1000 to 1100, the balance from 1500 to 1600,
    // and the shift of the ledger balances is recorded as a single move of 100, with no history
    // row for the ledger row itself.
    QTest::newRow("opening balance edited")
        << "opening balance edited"
        << QStringList{"tblCustomers 2004001 OpeningBalance: 10000000 -> 11000000",
                       "tblBalances 2004001 Balance: 15000000 -> 16000000",
                       "tblBalanceMoves 1 Amount: - -> 1000000"}
        << QStringList{"OpeningBalance", "Balance", "Amount"};
    // The first two rows carry the new code as their key, since it is the key after the change.
    // The voucher and the ledger row keep theirs and show the change in their CustomerID.
    QTest::newRow("customer code changed")
        << "customer code changed"
        << QStringList{"tblCustomers 2004009 CustomerID: 2004001 -> 2004009",
                       "tblBalances 2004009 CustomerID: 2004001 -> 2004009",
                       "tblDeposits 1001 CustomerID: 2004001 -> 2004009",
                       "tblTransactions 1 CustomerID: 2004001 -> 2004009"}
        << QStringList{"CustomerID", "CustomerID", "CustomerID", "CustomerID"};
    QTest::newRow("customer deleted")
        << "customer deleted" << QStringList{"tblCustomers 2004002 FirstName: RUI -> -"}
        << QStringList{"FirstName"};
    QTest::newRow("deposit") << "deposit"
                             << QStringList{"tblDeposits 1002 AmountDeposited: - -> 300000",
                                            "tblTransactions 2 Balance: - -> 800000",
                                            "tblLedgerVouchers 2 VoucherID: - -> 1002",
                                            "tblBalances 2004002 Balance: 500000 -> 800000"}
                             << QStringList{"AmountDeposited", "Balance", "VoucherID", "Balance"};
    QTest::newRow("withdrawal") << "withdrawal"
                                << QStringList{"tblWithdrawals 1001 AmountWithdrawn: - -> 2000000",
                                               "tblTransactions 2 Credit: - -> 2000000",
                                               "tblLedgerVouchers 2 VoucherID: - -> 1001",
                                               "tblBalances 2004001 Balance: 15000000 -> 13000000"}
                                << QStringList{"AmountWithdrawn", "Credit", "VoucherID", "Balance"};
    // No row of tblBalanceMoves here: the corrected ledger row is the customer's last one, so
    // there are no later balances to move. The test of corrections further down covers the case
    // where there are.
    QTest::newRow("correction of the amount")
        << "correction of the amount"
        << QStringList{"tblTransactions 1 Debit: 5000000 -> 6000000",
                       "tblBalances 2004001 Balance: 15000000 -> 16000000",
                       "tblDeposits 1001 AmountDeposited: 5000000 -> 6000000"}
        << QStringList{"Debit", "Balance", "AmountDeposited"};
}

void tst_history::each_write_path_records_one_row_per_changed_row() {
    QFETCH(QString, write);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, fields);
    TestDatabase db;
    addBooks(db);
    // Taken after the books are made, so their nine rows stay out of the comparison.
    const qint64 before = lastHistory(db);
    {
        // The context covers whatever is written while the scope lives. It is the same for every
        // write path, even those that have nothing to do with this window, because what is tested
        // is that the names reach each row. The block ends it before the history is read.
        const data::WriteContextScope scope({"frmAccTypes", "cmdSave"});
        writes().at(write)();
    }
    const QList<QVariantList> written = historyAfter(db, before);
    QStringList described;
    // A row beyond the expected ones has no field to show and gets "?". It still enters the list,
    // so an extra history row fails the comparison instead of passing unseen.
    for (int i = 0; i < written.size(); ++i)
        described << describe(written[i], fields.value(i, "?"));
    QCOMPARE(described, rows);
    for (const QVariantList &row : written) {
        QCOMPARE(row[4].toString(), programWho(db));
        QCOMPARE(row[5].toString(), QString("frmAccTypes"));
        QCOMPARE(row[6].toString(), QString("cmdSave"));
        QCOMPARE(row[7].toString().size(), 64); // sealed by the write's own commit
    }
    // A context left behind in a file would be taken for that of a later change made by another
    // program, which would then be recorded under this window's name.
    QCOMPARE(contextRows(db), 0);
    QCOMPARE(check(db).filter(QRegularExpression("^histórico")), QStringList());
}

// No WriteContextScope is opened here, unlike in the other tests: the window name and the button
// must come from the click itself, on its way from the form down to the write.
void tst_history::a_save_through_a_window_is_recorded_as_that_window_and_button() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "0");
    MsgBoxCatcher boxes;
    auto *window = new frmAccTypes;
    window->Form_Load();
    window->show();
    // Taken once the window has loaded and after the account type was added by hand, so that the
    // save is the one thing left to count.
    const qint64 before = lastHistory(db);
    window->findChild<QPushButton *>("cmdAdd")->click();
    const QStringList typed = {"1002", "POUPANCA", "Conta", "2", "10"};
    // The names run in step with the texts typed: the first text goes into the first box, and so
    // on for all five.
    const char *const boxNames[] = {"txtAccountID", "txtAccountName", "txtDescription",
                                    "txtInterestRate", "txtMinBalance"};
    for (int i = 0; i < 5; ++i)
        window->findChild<QLineEdit *>(boxNames[i])->setText(typed[i]);
    window->findChild<QPushButton *>("cmdSave")->click();
    const QList<QVariantList> written = historyAfter(db, before);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][5].toString(), QString("frmAccTypes"));
    QCOMPARE(written[0][6].toString(), QString("cmdSave"));
    delete window;
}

// Runs a plain statement on a connection, with no cursor, no posting and no explicit transaction.
// It must still carry the scope's names and be sealed by the time it returns.
void tst_history::a_statement_run_by_the_program_is_recorded_as_its_action_and_sealed() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    {
        const data::WriteContextScope scope({"caixolo", "--import"});
        connection->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('7', 'X')");
    }
    // The database was new, so 0 as the mark takes in the whole history, and the one insert must
    // be all of it.
    const QList<QVariantList> written = historyAfter(db, 0);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][5].toString() + " " + written[0][6].toString(),
             QString("caixolo --import"));
    QCOMPARE(written[0][7].toString().size(), 64);
    connection->execute("VACUUM"); // may not run in a transaction: runs as it is
    QCOMPARE(check(db), QStringList());
}

// One data row for each entry of writes(), so a new write path is tested here without further
// work.
void tst_history::a_write_whose_history_row_fails_writes_nothing_data() {
    QTest::addColumn<QString>("write");
    for (const auto &[name, write] : writes())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_history::a_write_whose_history_row_fails_writes_nothing() {
    QFETCH(QString, write);
    TestDatabase db;
    addBooks(db);
    // From here an insert into tblHistory is refused. The refusal must travel back through the
    // trigger to the write that caused it and undo that write whole, including the tables it had
    // already changed.
    db.failWrites("tblHistory", "INSERT", "history refused");
    // Taken after the books are made and the refusal is set up, so that any difference found later
    // comes from the attempted write.
    const QStringList before = everyRow(db);
    QVERIFY_THROWS_EXCEPTION(data::DatabaseError, writes().at(write)());
    QCOMPARE(everyRow(db), before);
    QCOMPARE(contextRows(db), 0);
    // The write given up leaves nothing the check would name.
    db.allowWrites("tblHistory");
    // The history accepts rows again and a normal deposit must go through. Voucher 1002 is the
    // same one the "deposit" entry tried to use; it is free because nothing of that attempt was
    // kept. On a file the check names missing codes, so a code used up by the given-up write would
    // show here.
    books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1002", "2004002", "DEP", "1", "DINHEIRO",
                                   "N/A", QDate(2026, 12, 4)});
    QCOMPARE(check(db).filter(QRegularExpression("^histórico")), QStringList());
}

// Follows one outside change through its two states: first unsealed, then sealed by the program's
// next write but still named by the check as made elsewhere. The seal vouches for the record, not
// for who made the change.
void tst_history::
    an_update_by_another_program_is_recorded_as_outside_and_sealed_by_the_next_write() {
    TestDatabase db;
    addBooks(db);
    const qint64 before = lastHistory(db);
    // Both connections, the helper's and the module's, are let go before the other process writes
    // to the database.
    db.closeConnection();
    Mdl::ReleaseDatabase();
    outside(db.path(), "UPDATE tblBalances SET Balance = 0 WHERE CustomerID = '2004002'");
    // From this line the name means the list of rows and hides the function of the same name.
    const QList<QVariantList> outside = historyAfter(db, before);
    QCOMPARE(outside.size(), 1);
    QCOMPARE(describe(outside[0], "Balance"), QString("tblBalances 2004002 Balance: 500000 -> 0"));
    // A server's triggers name the role and address another program connects with.
    if (TestDatabase::onServer())
        QCOMPARE(outside[0][4].toString(), programWho(db));
    else
        QVERIFY(outside[0][4].isNull());
    QCOMPARE(outside[0][5].toString(), QString(data::schema::kOutsideWindow));
    QVERIFY(outside[0][7].isNull());
    // The first code after the mark, 10 when the books left nine rows. It is what the check prints
    // to point at the row.
    const QString code = QString::number(before + 1);
    const QString change =
        "histórico " + code + ": alteração feita fora do Caixolo (tblBalances de 2004002 em " +
        books::localTime(db.scalar("SELECT At FROM tblHistory WHERE Code = ?", {code}).toString()) +
        "), ";
    // The check works out the balance from the opening and the movements: RUI opened with 50 and
    // has no posting, so the 0 written from outside is reported against 50. This finding stays
    // after the seal, because the next deposit goes to the other customer.
    const QString balance =
        "cliente 2004002: saldo não é a abertura mais os movimentos: gravado 0, esperado 50";
    QCOMPARE(check(db), (QStringList{balance, change + "ainda não selada"}));
    Mdl::OpenDatabase();
    books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1002", "2004001", "DEP", "1", "DINHEIRO",
                                   "N/A", QDate(2026, 12, 2)});
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Hash IS NULL").toInt(), 0);
    // Sealed, the change is still another program's until acknowledged.
    QCOMPARE(check(db), (QStringList{balance, change + "não reconhecida"}));
}

void tst_history::
    a_correction_records_its_row_and_one_move_of_each_customers_later_balances_data() {
    QTest::addColumn<QString>("customer"); // the first row's after the correction
    QTest::addColumn<QString>("debit");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QVariantList>("balances"); // the ledger's, by Code
    // After addBooks and three more deposits of 10 the ledger balances are 1500, 1510, 60 and
    // 1520; rows 1, 2 and 4 are ANA's and row 3 is RUI's. Making the first deposit 600 adds 100 to
    // each of ANA's: 1600, 1610 and 1620, while RUI's 60 stays. The shift of rows 2 and 4 is
    // recorded once, as a move of 100.
    QTest::newRow("amount") << "2004001"
                            << "600"
                            << QStringList{"tblTransactions 1 Debit: 5000000 -> 6000000",
                                           "tblBalances 2004001 Balance: 15200000 -> 16200000",
                                           "tblBalanceMoves 1 Amount: - -> 1000000",
                                           "tblDeposits 1001 AmountDeposited: 5000000 -> 6000000"}
                            << QStringList{"Debit", "Balance", "Amount", "AmountDeposited"}
                            << QVariantList{16000000, 16100000, 600000, 16200000};
    // The 500 leaves ANA for RUI. Row 1 becomes 50 + 500 = 550 and RUI's row 3 becomes 560, while
    // ANA's rows 2 and 4 fall to 1010 and 1020. Each customer gets one move. Both start at code 2,
    // the first after the corrected row, even though RUI's own next row is 3.
    QTest::newRow("customer") << "2004002"
                              << "500"
                              << QStringList{"tblTransactions 1 CustomerID: 2004001 -> 2004002",
                                             "tblBalances 2004001 Balance: 15200000 -> 10200000",
                                             "tblBalanceMoves 1 FromTransactionCode: - -> 2",
                                             "tblBalances 2004002 Balance: 600000 -> 5600000",
                                             "tblBalanceMoves 2 FromTransactionCode: - -> 2",
                                             "tblDeposits 1001 AccountNo: A1 -> A2"}
                              << QStringList{"CustomerID",          "Balance",
                                             "FromTransactionCode", "Balance",
                                             "FromTransactionCode", "AccountNo"}
                              << QVariantList{5500000, 10100000, 5600000, 10200000};
}

void tst_history::a_correction_records_its_row_and_one_move_of_each_customers_later_balances() {
    QFETCH(QString, customer);
    QFETCH(QString, debit);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, fields);
    QFETCH(QVariantList, balances);
    TestDatabase db;
    addBooks(db);
    // Two later deposits for ANA around one for RUI, so that either customer has balances after
    // the corrected row and the rows of the two are interleaved.
    for (const auto &[code, who] :
         {std::pair{"1002", "2004001"}, std::pair{"1003", "2004002"}, std::pair{"1004", "2004001"}})
        books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, code, who, "DEP", "10", "DINHEIRO",
                                       "N/A", QDate(2026, 12, 2)});
    const qint64 before = lastHistory(db);
    {
        const data::WriteContextScope scope({"frmTransaction", "cmdSave"});
        // Both fields are set in each case; the one that equals the stored value changes nothing.
        // In the "amount" case the customer stays 2004001, in the "customer" case the debit stays
        // 500.
        correctFirstRow([&](books::LedgerRow &r) {
            r.customerId = customer;
            r.debit = *data::Money::parse(debit, enUS);
        });
    }
    const QList<QVariantList> written = historyAfter(db, before);
    QStringList described;
    for (int i = 0; i < written.size(); ++i)
        described << describe(written[i], fields.value(i, "?"));
    QCOMPARE(described, rows);
    // The history lists the moves, not the shifted ledger rows, so the stored balances are
    // compared on their own. The empty check after it shows that the recorded moves account for
    // them.
    QCOMPARE(db.column("SELECT Balance FROM tblTransactions ORDER BY Code"), balances);
    QCOMPARE(check(db), QStringList());
}

void tst_history::a_tampered_history_is_found_by_the_check_data() {
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("line");
    // Row 5 belongs to RUI, whose 50 is stored as 500000. The edit leaves the row's hash as it
    // was, so the contents no longer match it.
    QTest::newRow("a row edited")
        << "UPDATE tblHistory SET After = replace(After, '500000', '0') WHERE Code = 5"
        << "histórico 5: registro alterado ou fora de ordem";
    // A file names the codes it gave out that are missing, a server the places in the chain.
    const bool server = TestDatabase::onServer();
    QTest::newRow("a row deleted")
        << "DELETE FROM tblHistory WHERE Code = 5"
        << (server ? "histórico 6: o registro selado nº 5, antes dele, foi excluído"
                   : "histórico: o registro nº 5 foi excluído");
    // No row follows the ninth, so no later hash can give its absence away. It has to be found by
    // knowing how far the history had reached.
    QTest::newRow("the last row deleted")
        << "DELETE FROM tblHistory WHERE Code = 9"
        << (server ? "histórico: o registro selado nº 9, o último, foi excluído"
                   : "histórico cortado no fim: o registro nº 9 foi excluído");
    QTest::newRow("the last rows deleted")
        << "DELETE FROM tblHistory WHERE Code > 6"
        << (server ? "histórico: os registros selados nº 7 a 9, os últimos, foram excluídos"
                   : "histórico cortado no fim: os registros nº 7 a 9 foram excluídos");
    QTest::newRow("rows deleted")
        << "DELETE FROM tblHistory WHERE Code IN (2, 3)"
        << (server ? "histórico 4: os registros selados nº 2 a 3, antes dele, foram excluídos"
                   : "histórico: os registros nº 2 a 3 foram excluídos");
    // Done in two steps so that the two rows don't hold the same place in between: 5 and 6 become
    // -5 and -6, then 11 - 5 gives 6 and 11 - 6 gives 5. The rows themselves are untouched, so it
    // is their order alone that no longer fits.
    QTest::newRow("two rows swapped in the chain")
        << "UPDATE tblHistory SET Sealed = -Sealed WHERE Sealed IN (5, 6); "
           "UPDATE tblHistory SET Sealed = 11 + Sealed WHERE Sealed IN (-5, -6)"
        << "histórico 6: registro alterado ou fora de ordem";
    if (!TestDatabase::onServer()) { // a server's codes are its rowids, and it keeps no context
        QTest::newRow("two rows' codes swapped")
            << "UPDATE tblHistory SET Code = -Code WHERE Code IN (5, 6); "
               "UPDATE tblHistory SET Code = 11 + Code WHERE Code IN (-5, -6)"
            << "histórico 5: registro alterado ou fora de ordem";
        QTest::newRow("a context left by another program")
            << "INSERT INTO tblHistoryContext (Id, Who, WindowName, Action) VALUES (1, "
               "'caixa@x', 'frmCustomers', 'cmdSave')"
            << "histórico: tblHistoryContext tem um registro gravado por outro programa; as "
               "alterações ainda não seladas podem não ser do Caixolo";
    }
    // The %1 is filled in by the test with the time of row 6, which is not known until the books
    // are made. Row 6 is the history of deposit voucher 1001.
    QTest::newRow("a row's seal taken off")
        << "UPDATE tblHistory SET Hash = NULL WHERE Code = 6"
        << "histórico 6: registro sem selo (tblDeposits de 1001 em %1)";
}

void tst_history::a_tampered_history_is_found_by_the_check() {
    QFETCH(QString, tamper);
    QFETCH(QString, line);
    // Lines with amounts or times follow the default locale. The same expected line is looked for
    // in the check run here and in the output of the command, so both must use one locale.
    QLocale::setDefault(QLocale::c()); // as the command prints it
    TestDatabase db;
    addBooks(db);
    Mdl::ReleaseDatabase();
    // The untouched books must give no finding; otherwise a line found later might not come from
    // the tampering.
    QCOMPARE(check(db), QStringList());
    // Read before the tampering, since one of the cases gives row 6 another code.
    const QString at =
        books::localTime(db.scalar("SELECT At FROM tblHistory WHERE Code = 6").toString());
    db.closeConnection();
    outside(db.path(), tamper);
    // Looks for the expected line among the findings and doesn't compare the whole list, because
    // one change can lead to more than one finding.
    QVERIFY2(check(db).contains(line.arg(at)), qPrintable(check(db).join('\n')));
    QProcess program;
    // The command is run as well, found relative to the folder of the test program. It must print
    // the same line and end with exit code 1, so that a script calling it learns of the damage.
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath("../caixolo"),
                  {"--check", "--database", db.path()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).contains(line.arg(at)));
}

void tst_history::a_break_is_found_wherever_it_falls_in_a_long_history_data() {
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("line");
    // The first row, rows on both sides of a block's end at 4096, and one far inside. A check that
    // works in blocks has to carry the chain from the last row of one block to the first of the
    // next, which is where a slip would show.
    for (const int code : {1, 4096, 4097, 4098, 20000}) {
        QTest::addRow("row %d edited", code)
            << QStringLiteral("UPDATE tblHistory SET Who = 'x' WHERE Code = %1").arg(code)
            << QStringLiteral("histórico %1: registro alterado ou fora de ordem").arg(code);
        // Two findings: the gap in the history, and the account type that is now in its table
        // without a history row. The line break separates them for the test, which splits on it.
        // On a server the gap is told by the row after it, hence code + 1.
        QTest::addRow("row %d deleted", code)
            << QStringLiteral("DELETE FROM tblHistory WHERE Code = %1").arg(code)
            << (TestDatabase::onServer()
                    ? QStringLiteral("histórico %1: o registro selado nº %2, antes dele, foi "
                                     "excluído")
                          .arg(code + 1)
                          .arg(code)
                    : QStringLiteral("histórico: o registro nº %1 foi excluído").arg(code)) +
                   QStringLiteral("\ntblAccTypes %1: linha sem histórico").arg(code);
    }
    QTest::newRow("the last row of a block unsealed")
        << "UPDATE tblHistory SET Hash = NULL WHERE Code = 4096"
        << "histórico 4096: registro sem selo (tblAccTypes de 4096 em %1)";
}

void tst_history::a_break_is_found_wherever_it_falls_in_a_long_history() {
    QFETCH(QString, tamper);
    QFETCH(QString, line);
    TestDatabase db;
    // One statement adds 30000 account types and so, through the triggers, 30000 history rows. In
    // the new database row n of the history belongs to account type n, which the expected lines
    // rely on when they use one number for both.
    db.execInWindow("frmAccTypes", "cmdSave",
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    "30000) INSERT INTO tblAccTypes (AccountID, AccountName) SELECT i, 'TIPO ' || "
                    "i FROM n");
    db.seal();
    QCOMPARE(check(db), QStringList());
    const QString at =
        books::localTime(db.scalar("SELECT At FROM tblHistory WHERE Code = 4096").toString());
    db.exec(tamper);
    // The whole list is compared here: a break must be named once, where it is, and not again for
    // each of the thousands of rows chained after it.
    QCOMPARE(check(db), line.arg(at).split(u'\n'));
}

void tst_history::file_of_an_older_version_gets_the_history_on_open() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "A1", "1000");
    // The query that lists the triggers differs between the engines, so it is asked of the
    // connection's dialect. It is fetched before anything is dropped, because opening a connection
    // later would put the history back.
    const QString triggers = data::Connection::open(db.path())->dialect().triggerNamesSql();
    db.exec("DROP TABLE tblHistory");
    db.exec("DROP TABLE tblHistorySeal");
    if (TestDatabase::onServer()) {
        // The server's triggers are read from its catalog and dropped table by table, leaving out
        // those the server itself keeps for constraints. The sealing function goes as well, so
        // that nothing of the history remains there.
        db.exec("DO $$ DECLARE t record; BEGIN FOR t IN SELECT tgname, tgrelid::regclass AS tab "
                "FROM pg_trigger WHERE NOT tgisinternal LOOP EXECUTE format('DROP TRIGGER %I ON "
                "%s', t.tgname, t.tab); END LOOP; END $$");
        db.exec(QString("DROP FUNCTION %1()").arg(data::pg::kServerSeal));
    } else {
        db.exec("DROP TABLE tblHistoryContext");
        for (const QVariant &name : db.column(triggers))
            db.exec("DROP TRIGGER " + name.toString());
    }
    QCOMPARE(db.column(triggers).size(), 0);
    // Opening is all it takes: the connection is dropped at once, and the tables and triggers must
    // be there afterwards, three triggers for each recorded table.
    data::Connection::open(db.path());
    QCOMPARE(db.column(triggers).size(), 3 * int(data::schema::recordedTables().size()));
    // The rows found there are the history's first rows, the program's own.
    QCOMPARE(db.column("SELECT TableName || ' ' || RowKey || ' ' || WindowName || ': ' || Action "
                       "FROM tblHistory ORDER BY Code"),
             (QVariantList{"tblCustomers 2004001 caixolo: início do histórico",
                           "tblBalances 2004001 caixolo: início do histórico"}));
    // One more row on top of the two that opening wrote, which shows that the new triggers record
    // and take the context. The seal after it must cover the opening rows too.
    db.execInWindow("frmCustomers", "cmdSave", "UPDATE tblCustomers SET FirstName = 'EVA'");
    QCOMPARE(db.count("tblHistory"), 3);
    db.seal();
    QCOMPARE(check(db), QStringList());
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Hash IS NULL").toInt(), 0);
}

// The books of addBooks as a program of the first version with a history left them: no places
// in the chain.
void makeVersionOne(TestDatabase &db) {
    addBooks(db);
    Mdl::ReleaseDatabase();
    // On a server the seal comes after the commit and may still be running. It must be done before
    // the columns and the table it writes are taken away.
    data::history::awaitSeals();
    // The index goes first, as SQLite refuses to drop a column that an index uses.
    db.exec("DROP INDEX ixHistorySealed");
    db.exec("ALTER TABLE tblHistory DROP COLUMN Sealed");
    db.exec("DROP TABLE tblHistorySeal");
    // The version number is what marks these books as old; the next opening reads it and brings
    // them up.
    db.exec("UPDATE tblSchema SET Version = 1");
}

void tst_history::a_history_sealed_before_it_kept_its_places_gets_them_on_open() {
    TestDatabase db;
    makeVersionOne(db);
    QCOMPARE(check(db), QStringList()); // opened, and so given the places
    QCOMPARE(db.column("SELECT Version FROM tblSchema"), QVariantList{data::schema::kVersion});
    // The nine rows were sealed in the order of their codes, so the places handed out afterwards
    // must be the same numbers.
    QCOMPARE(db.column("SELECT Sealed FROM tblHistory ORDER BY Code"),
             (QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // With the places given, a cut at the end must be found just as in books that had them from
    // the start.
    db.exec("DELETE FROM tblHistory WHERE Code = 9");
    QVERIFY(check(db).contains(TestDatabase::onServer()
                                   ? "histórico: o registro selado nº 9, o último, foi excluído"
                                   : "histórico cortado no fim: o registro nº 9 foi excluído"));
}

void tst_history::a_seal_without_its_marks_gets_them_on_open() {
    TestDatabase db;
    addBooks(db);
    Mdl::ReleaseDatabase();
    data::history::awaitSeals();
    // Removes some columns and leaves the table, its row and the version number as they are, so
    // opening has to notice the missing columns themselves.
    for (const char *mark : {"Low", "MarkXid", "MarkCode"})
        db.exec(QString("ALTER TABLE tblHistorySeal DROP COLUMN %1").arg(mark));
    Mdl::OpenDatabase();
    books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1002", "2004002", "DEP", "1", "DINHEIRO",
                                   "N/A", QDate(2026, 12, 5)});
    QCOMPARE(check(db), QStringList());
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Hash IS NULL").toInt(), 0);
    if (TestDatabase::onServer()) // its seal keeps its marks again
        QVERIFY(!db.scalar("SELECT MarkCode FROM tblHistorySeal").isNull());
}

void tst_history::programs_opening_an_older_database_at_once_bring_it_up_one_after_the_other() {
    if (!TestDatabase::onServer()) QSKIP("a file's writer holds the whole file");
    TestDatabase db;
    makeVersionOne(db);
    // The history held by another session, so that both programs are under way at once.
    ServerSession holder(db.path()), watcher(db.path());
    holder.value("BEGIN");
    holder.value("LOCK TABLE tblHistory IN ACCESS EXCLUSIVE MODE");
    QStringList refused;
    std::mutex refusedMutex;
    std::vector<std::thread> programs;
    for (int i = 0; i < 2; ++i)
        programs.emplace_back([&] {
            // An exception leaving a thread's function would end the whole test program, so a
            // refusal is caught here and kept for the comparison after the join. Both threads may
            // add to the list, hence the mutex.
            try {
                data::Connection::open(db.path());
            } catch (const data::Error &e) {
                const std::lock_guard lock(refusedMutex);
                refused << e.message();
            }
        });
    // The lock is given up once both programs are seen waiting for one. Releasing it sooner could
    // let the first finish before the second began, and the test would pass without the two ever
    // meeting.
    watcher.untilWaiting("wait_event_type = 'Lock'", 2);
    holder.value("COMMIT");
    for (std::thread &program : programs)
        program.join();
    QCOMPARE(refused, QStringList());
    QCOMPARE(db.column("SELECT Version FROM tblSchema"), QVariantList{data::schema::kVersion});
    QCOMPARE(check(db), QStringList());
}

void tst_history::two_clerks_writing_at_once_leave_one_chain_each_with_their_own_context() {
    TestDatabase db;
    constexpr int kWrites = 60;
    // Each write adds an account type and changes it; every fifth is given up half-way.
    auto clerk = [&](const QString &window, int first) {
        // The scope is opened inside the thread's own work. Each clerk has its own scope and
        // connection, and a context shared between the threads would show up as rows under the
        // wrong window.
        const data::WriteContextScope scope({window, "cmdSave"});
        auto connection = data::Connection::open(db.path());
        for (int i = first; i < first + kWrites; ++i) {
            data::Connection::WriteTransaction write(*connection);
            connection->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES (?, ?)",
                                {QString::number(i), window});
            connection->execute("UPDATE tblAccTypes SET Description = ? WHERE AccountID = ?",
                                {window, QString::number(i)});
            // A transaction that ends without commit is given up. Either range of 60 numbers
            // starts at a multiple of 5, so 12 writes are given up and 48 kept, two history rows
            // each: 96 per clerk and 192 in all.
            if (i % 5 != 0) write.commit();
        }
    };
    // One clerk runs in a thread of its own and the other in this one. Their ranges, 5000 to 5059
    // and 1000 to 1059, don't meet, so no account number is used twice.
    std::thread other(clerk, QStringLiteral("frmWithdrawal"), 5000);
    clerk(QStringLiteral("frmDeposits"), 1000);
    other.join();
    QCOMPARE(check(db), QStringList());
    // Each clerk wrote its window's name into AccountName. Joining on it compares who really made
    // the row with the window the history names, so a swapped context lowers the count.
    for (const char *window : {"frmDeposits", "frmWithdrawal"})
        QCOMPARE(db.column("SELECT count(*) FROM tblHistory h JOIN tblAccTypes a ON a.AccountID "
                           "= h.RowKey WHERE h.WindowName = ? AND h.Action = 'cmdSave' AND "
                           "a.AccountName = ? AND h.Hash IS NOT NULL",
                           {window, window}),
                 QVariantList{2 * kWrites * 4 / 5});
    QCOMPARE(db.count("tblHistory"), 2 * 2 * kWrites * 4 / 5);
    // The highest place equals the number of rows: the writes given up left no gaps in the chain.
    QCOMPARE(db.scalar("SELECT max(Sealed) FROM tblHistory").toInt(), db.count("tblHistory"));
}

void tst_history::a_clerk_committing_before_one_who_wrote_first_is_sealed_first() {
    if (!TestDatabase::onServer()) QSKIP("a file has one writer at a time");
    TestDatabase db;
    auto first = data::Connection::open(db.path());
    auto second = data::Connection::open(db.path());
    {
        const data::WriteContextScope scope({"frmFirst", "cmdSave"});
        data::Connection::WriteTransaction early(*first);
        first->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('1', 'A')");
        {
            // The inner scope applies while it lives and the outer one is in force again after it,
            // although both are on the same thread. The late transaction starts second and commits
            // first.
            const data::WriteContextScope scope({"frmSecond", "cmdSave"});
            data::Connection::WriteTransaction late(*second);
            second->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('2', 'B')");
            late.commit();
        }
        data::history::awaitSeals(); // sealed while the first clerk's row is not committed
        early.commit();
    }
    // Code follows the order in which the rows were written and Sealed the order in which they
    // were committed and sealed, so here the two run opposite ways.
    QCOMPARE(db.column("SELECT WindowName FROM tblHistory ORDER BY Code"),
             (QVariantList{"frmFirst", "frmSecond"}));
    QCOMPARE(db.column("SELECT WindowName FROM tblHistory ORDER BY Sealed"),
             (QVariantList{"frmSecond", "frmFirst"}));
    QCOMPARE(check(db), QStringList());
    // Swaps the places of the two rows, by way of negative numbers so that they don't coincide: -1
    // becomes 2 and -2 becomes 1. Both rows now follow a different one than when they were sealed,
    // so both are named.
    db.exec("UPDATE tblHistory SET Sealed = -Sealed");
    db.exec("UPDATE tblHistory SET Sealed = CASE Sealed WHEN -1 THEN 2 ELSE 1 END");
    QCOMPARE(check(db), (QStringList{"histórico 1: registro alterado ou fora de ordem",
                                     "histórico 2: registro alterado ou fora de ordem"}));
}

void tst_history::a_write_committed_after_later_ones_were_sealed_is_sealed_too() {
    if (!TestDatabase::onServer()) QSKIP("a file has one writer at a time");
    TestDatabase db;
    auto slow = data::Connection::open(db.path());
    auto quick = data::Connection::open(db.path());
    // Adds one account type on the quick connection and waits for its seal, so that each call has
    // ended with a finished round of sealing before the next step.
    auto add = [&](int id) {
        quick->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES (?, 'B')",
                       {QString::number(id)});
        data::history::awaitSeals();
    };
    {
        data::Connection::WriteTransaction early(*slow);
        slow->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('1', 'A')");
        // Four rows written and sealed while the slow clerk's row, which has the lowest code, is
        // not yet visible to anyone else.
        for (int id = 2; id <= 5; ++id)
            add(id);
        // Sealed rows above its row, and yet the seals' scan still starts below it.
        QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Hash IS NOT NULL").toInt(), 4);
        QCOMPARE(db.scalar("SELECT Low FROM tblHistorySeal").toInt(), 0);
        early.commit();
    }
    // The late row gets no seal of its own accord here: the next write's seal must reach back
    // below the rows already sealed and pick it up.
    add(6);
    QCOMPARE(check(db), QStringList());
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Hash IS NULL").toInt(), 0);
    // Past it as soon as no transaction begun before the mark is under way, on any of the
    // server's databases (those of other tests too, whose reads and held locks may keep it back
    // for a while on a loaded machine).
    QDeadlineTimer deadline(std::chrono::minutes(5));
    // Low is moved by the seals, so each round adds a row to bring one about. The ids go up
    // because an account number can't be used twice. The loop ends when Low has passed the four
    // rows that were sealed early.
    for (int id = 7; db.scalar("SELECT Low FROM tblHistorySeal").toInt() < 5; ++id) {
        QVERIFY2(!deadline.hasExpired(), "the seals' low mark did not move on");
        add(id);
    }
}

void tst_history::a_row_is_recorded_in_the_same_json_on_both_engines() {
    TestDatabase db;
    // The description holds what JSON writers tend to treat differently: a backslash, a line feed,
    // a tab, a slash and a control character. The rate 2.0 must keep its decimal, while 1500.50 is
    // stored as the whole number 15005000.
    db.exec("INSERT INTO tblAccTypes (AccountID, AccountName, Description, InterestRate, "
            "MinBalance) VALUES (?, ?, ?, ?, ?)",
            {"1001", "Poupança \"Já\"", "a\\b\n\tc/d\u0001", 2.0, qint64(15005000)});
    db.exec("UPDATE tblAccTypes SET InterestRate = 1.25, Description = NULL");
    db.addCustomer("2004001", "ANA", "A1", "1000");
    QCOMPARE(db.column("SELECT After FROM tblHistory WHERE TableName = 'tblAccTypes' ORDER BY "
                       "Code"),
             (QVariantList{"{\"AccountID\":\"1001\",\"AccountName\":\"Poupança \\\"Já\\\"\","
                           "\"Description\":\"a\\\\b\\n\\tc/d\\u0001\",\"InterestRate\":2.0,"
                           "\"MinBalance\":15005000}",
                           "{\"AccountID\":\"1001\",\"AccountName\":\"Poupança \\\"Já\\\"\","
                           "\"Description\":null,\"InterestRate\":1.25,\"MinBalance\":15005000}"}));
    // Fixes the order of the fields, the date as year-month-day text and money as a whole number.
    // The text is hashed and compared as it stands, so a difference in form between the engines
    // would matter.
    QCOMPARE(
        db.scalar("SELECT After FROM tblHistory WHERE TableName = 'tblCustomers'").toString(),
        QString("{\"CustomerID\":\"2004001\",\"FirstName\":\"ANA\",\"LastName\":\"Silva\","
                "\"ContactTitle\":\"Sr.\",\"IDNO\":\"12345678\",\"AccountNo\":\"A1\","
                "\"Address\":\"Rua A, 1\",\"PostalCode\":\"12345\",\"Location\":\"Lisboa\","
                "\"PhoneNo\":\"(011)-12345678\",\"MobileNo\":\"(0911)-(123456)\","
                "\"Email\":\"a@b.pt\",\"DateJoined\":\"2004-11-02\",\"OpeningBalance\":10000000,"
                "\"AccountType\":\"Corrente\"}"));
    // The time is text in one fixed form, UTC with milliseconds and a closing Z, whichever engine
    // wrote it.
    QCOMPARE(
        db.scalar("SELECT At FROM tblHistory WHERE Code = 1")
            .toString()
            .contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")),
        true);
}

// The statements do touch every row of both tables, but set each column to the value it has. The
// triggers must compare before and after, not merely notice that an update ran.
void tst_history::an_update_that_changes_nothing_records_nothing() {
    TestDatabase db;
    addBooks(db);
    const int rows = db.count("tblHistory");
    db.exec("UPDATE tblCustomers SET FirstName = FirstName, OpeningBalance = OpeningBalance");
    db.exec("UPDATE tblAccTypes SET InterestRate = InterestRate, Description = Description");
    QCOMPARE(db.count("tblHistory"), rows);
}

void tst_history::a_seal_that_fails_leaves_a_server_write_made_and_unsealed_until_the_next() {
    TestDatabase db;
    addBooks(db);
    const int ledger = db.count("tblTransactions");
    // Refuses the update of the seal's own table, not of the history. The history rows can be
    // written; it is the step that closes the chain that fails.
    db.failWrites("tblHistorySeal", "UPDATE", "seal refused");
    auto deposit = [](const char *code) {
        books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, code, "2004002", "DEP", "1",
                                       "DINHEIRO", "N/A", QDate(2026, 12, 5)});
    };
    if (!TestDatabase::onServer()) {
        // A file seals before its commit: the write is not made.
        QVERIFY_THROWS_EXCEPTION(data::DatabaseError, deposit("1002"));
        QCOMPARE(db.count("tblTransactions"), ledger);
        return;
    }
    // A server seals after the commit: the write is made, and its rows wait for a seal. The check
    // names them once they are a minute old (before, their seal may be on its way).
    const auto aMinuteLater = [&] {
        // Makes the waiting rows look old without the test having to wait a minute. Rows already
        // sealed are left out, since a changed time would break their hash.
        db.exec("UPDATE tblHistory SET At = '2026-01-01T00:00:00.000Z' WHERE Hash IS NULL");
    };
    deposit("1002");
    QCOMPARE(db.count("tblTransactions"), ledger + 1);
    QCOMPARE(check(db).filter(QRegularExpression("^histórico .*: registro sem selo")).size(), 0);
    aMinuteLater();
    // The four rows of the one deposit that has no seal: the voucher, the ledger row, their link
    // and the balance.
    QCOMPARE(check(db).filter(QRegularExpression("^histórico .*: registro sem selo")).size(), 4);
    db.allowWrites("tblHistorySeal");
    // This deposit's seal must take in the four rows left waiting as well as its own four.
    deposit("1003");
    QCOMPARE(check(db), QStringList());
    // The seal's function dropped while the program runs: the same, until a program opening the
    // database gives it back.
    db.exec(QString("DROP FUNCTION %1()").arg(data::pg::kServerSeal));
    deposit("1004");
    QCOMPARE(db.count("tblTransactions"), ledger + 3);
    aMinuteLater();
    QCOMPARE(check(db).filter(QRegularExpression("^histórico .*: registro sem selo")).size(), 4);
    // The check above opened the database and so put the function back, yet still found the four
    // rows waiting. It takes this next write to seal them, together with its own.
    deposit("1005");
    QCOMPARE(check(db), QStringList());
}

void tst_history::a_server_posting_is_answered_while_its_seal_waits() {
    if (!TestDatabase::onServer()) QSKIP("a file seals before its commit");
    TestDatabase db;
    addBooks(db);
    // Seals of the books must be over before the lock is taken, or one of them would wait behind
    // it and its rows would be counted below.
    data::history::awaitSeals();
    // Another seal holds the end of the chain; let go once the posting is answered, or after a
    // long while when it is not.
    ServerSession holder(db.path()), watcher(db.path());
    holder.value("BEGIN");
    holder.value("SELECT Sealed FROM tblHistorySeal FOR UPDATE");
    std::promise<void> answered;
    bool waited = false;
    // Holds the lock until the posting has returned, or for 60 seconds if it doesn't, so that a
    // posting that waits for its seal fails the test instead of hanging it. The thread writes
    // waited before it ends and the test reads it after the join.
    std::thread letGo([&, answer = answered.get_future()] {
        waited = answer.wait_for(std::chrono::seconds(60)) == std::future_status::timeout;
        holder.value("COMMIT");
    });
    books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1002", "2004002", "DEP", "1", "DINHEIRO",
                                   "N/A", QDate(2026, 12, 5)});
    // Counted while the lock is still held, so the seal can't have run yet. Releasing the lock
    // first would leave the number to chance.
    const QString unsealed = watcher.value("SELECT count(*) FROM tblHistory WHERE Hash IS NULL");
    answered.set_value();
    letGo.join();
    QVERIFY2(!waited, "the posting waited for its seal");
    QCOMPARE(unsealed, QString("4")); // the voucher, the ledger row, their link and the balance
    QCOMPARE(check(db), QStringList());
}

// Each row puts one awkward value into one history column. The hash is worked out in two places,
// by the program for a file and by the server for its own rows, and the check must arrive at the
// same result from what it reads back.
void tst_history::rows_sealed_on_either_engine_verify_whatever_they_hold_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("accents") << "Who" << QVariant("joão.conceição@balcão-são-josé");
    QTest::newRow("quotes and backslashes")
        << "After" << QVariant(R"({"Narration":"d'água \"já\" \\ \\n"} '' \')");
    QTest::newRow("a null") << "Before" << QVariant();
    QTest::newRow("a null time") << "At" << QVariant();
    QTest::newRow("an empty text") << "RowKey" << QVariant("");
    // The largest and the smallest 64-bit number. Read as floating point, as JSON numbers often
    // are, they would lose their last digits.
    QTest::newRow("big money")
        << "After" << QVariant("{\"Balance\":9223372036854775807,\"Debit\":-9223372036854775808}");
    QTest::newRow("a long narration of wide characters")
        << "After" << QVariant(QString("Depósito em espécie № 5 — ç€😀 ").repeated(400));
    // A value that looks like the text around it: it must be hashed as the contents of one field
    // and not be mistaken for the bounds between several.
    QTest::newRow("the marks between fields") << "Action" << QVariant("|-|3:abc|0:");
    QTest::newRow("digits") << "CustomerID" << QVariant("0042");
    QTest::newRow("control characters") << "WindowName" << QVariant("a\nb\tc\rd\u0001");
}

void tst_history::rows_sealed_on_either_engine_verify_whatever_they_hold() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    TestDatabase db;
    addBooks(db);
    // Another program's row holding the value, then the program's deposit with the same kind of
    // texts, sealed together by the deposit (on a server, by the server's seal).
    const QStringList columns = {"At",     "Who",    "WindowName", "Action",    "TableName",
                                 "RowKey", "Before", "After",      "CustomerID"};
    // An ordinary row, in the order of the column names above. One of its values is then replaced
    // by the one under test, so each case differs from a plain row in a single place.
    QVariantList values = {"2026-12-24T09:00:00.000Z",
                           "caixa@balcao",
                           "frmDeposits",
                           "cmdSave",
                           "tblDeposits",
                           "1001",
                           QVariant(),
                           "{}",
                           "2004001"};
    values[columns.indexOf(column)] = value;
    // Hash is not among the columns, so the row enters unsealed and waits for the program's next
    // write.
    db.exec(QString("INSERT INTO tblHistory (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(columns.join(", ")),
            values);
    books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1002", "2004002",
                                   QString("Depósito d'água \"já\" \\ ç€😀 ").repeated(100),
                                   "900000000000", "DINHEIRO", "N/A", QDate(2026, 12, 5)});
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE Hash IS NULL").toInt(), 0);
    // The chain (the row itself replays no table's row, and may name no window of the program).
    const auto chain = [&] {
        // Keeps the findings about altered, unsealed and deleted rows. Others are expected, since
        // the row names a change that no table shows.
        return check(db).filter(QRegularExpression("registro (alterado|sem selo)|excluído"));
    };
    QCOMPARE(chain(), QStringList());
    // And the check still reads the row it verified: changed, it is named.
    db.exec(QString("UPDATE tblHistory SET %1 = ? WHERE Code = ?").arg(column),
            {"x", db.scalar("SELECT max(Code) - 3 FROM tblHistory")});
    QCOMPARE(chain(),
             QStringList{QString("histórico %1: registro alterado ou fora de ordem")
                             .arg(db.scalar("SELECT max(Code) - 3 FROM tblHistory").toString())});
}

void tst_history::an_import_is_recorded_as_the_import_and_leaves_the_source_history_behind() {
    if (TestDatabase::onServer()) QSKIP("the import's source is a file");
    TestDatabase db;
    addBooks(db);
    // The module's connection is let go before the file is read as the source of the import.
    Mdl::ReleaseDatabase();
    const QString copy = db.folder() + "/copia.mdb";
    transfer::SqliteSource source(db.path());
    const transfer::ImportReport report = transfer::copyFile(source, copy);
    QVERIFY(report.imported());
    QCOMPARE(report.balanceFindings, QStringList());
    auto imported = data::Connection::open(copy);
    data::RowBlock rows;
    // All is asked in one query: how many history rows, how many different pairs of window and
    // action, one such pair, and how many rows have a hash. With a single distinct pair, the
    // smallest is the one that every row carries.
    rows.read(*imported,
              "SELECT count(*), count(DISTINCT WindowName || ' ' || Action), min(WindowName || ' "
              "' || Action), count(Hash) FROM tblHistory",
              {});
    // The import inserts each row once, so the copy has one history row per row of its tables: 1 +
    // 2 + 2 + 1 + 1 + 1 = 8. The source's own history has nine, as the deposit changed a balance
    // already there, so a history copied along would not fit the count.
    const int written = db.count("tblAccTypes") + db.count("tblCustomers") +
                        db.count("tblBalances") + db.count("tblDeposits") +
                        db.count("tblTransactions") + db.count("tblLedgerVouchers");
    QCOMPARE(rows.integer(0, 0), written);
    QCOMPARE(rows.text(0, 2), QString("caixolo importação"));
    QCOMPARE(rows.integer(0, 1), 1);
    QCOMPARE(rows.integer(0, 3), written);
    QVERIFY(books::checkBooks(*imported).empty());
}

// Supplies main and the application object, which the test that opens a window needs. The include
// after it brings in the code generated for Q_OBJECT, which has to be compiled here because the
// class is declared in this source and not in a header.
QTEST_MAIN(tst_history)
#include "tst_history.moc"
