/*
 * Plants disagreements in small books and compares what the check of the books, or the program's
 * --check command, then reports. A typical test posts two customers' books with addAgreeingBooks,
 * changes rows by SQL, seals the history and reads the result through check(), on a connection of
 * its own. Findings carry a weight: Books for figures that contradict one another, History for
 * rows or seals that do not fit the recorded history; lines() picks out one of them. Expected
 * codes rest on the posting order, which gives ledger rows 1 to 4 to vouchers 1001 to 1004.
 * Amounts are stored in ten-thousandths, so 9990000 reads as 999.
 */
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Posting.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/Schema.h"
#include "data/WriteContext.h"

#include <QtTest>
#include <atomic>
#include <thread>

// The balance check finds each kind of disagreement planted in small books, names it with its
// figures, and finds nothing in books that agree.
class tst_balance_check : public QObject {
    Q_OBJECT
private slots:
    void books_that_agree_have_no_findings();
    // Qt Test pairs a slot with its _data namesake and calls it once for each row that one adds,
    // so the two names must change together.
    void each_planted_disagreement_is_found_data();
    void each_planted_disagreement_is_found();
    void a_voucher_finding_tells_its_figures_in_the_regional_format_data();
    void a_voucher_finding_tells_its_figures_in_the_regional_format();
    void an_older_bank_links_each_ledger_row_matching_one_voucher_on_open();
    void check_command_prints_the_findings_and_says_by_its_exit_code_data();
    void check_command_prints_the_findings_and_says_by_its_exit_code();
    void a_consistent_credit_made_with_the_triggers_off_is_found();
    void each_row_its_history_does_not_lead_to_is_named_once_data();
    void each_row_its_history_does_not_lead_to_is_named_once();
    void deleted_and_cut_off_history_and_an_emptied_seal_are_found_data();
    void deleted_and_cut_off_history_and_an_emptied_seal_are_found();
    void a_history_sealed_again_is_found_by_an_anchor();
    void checks_while_a_clerk_posts_see_each_posting_whole();
};

namespace {

// Books of two customers, each with a deposit and a withdrawal posted as the windows post them:
// voucher, ledger row, the link between them and the balance.
void addAgreeingBooks(TestDatabase &db) {
    // The last argument is the opening balance, from which the expected figures follow: Ana ends
    // at 1000 + 500 − 200 = 1300 and Rui at 50 + 25.5 − 75.5 = 0.
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("Ana"), QStringLiteral("A1"),
                   QStringLiteral("1000"));
    db.addCustomer(QStringLiteral("2004002"), QStringLiteral("Rui"), QStringLiteral("A2"),
                   QStringLiteral("50"));
    struct Posting {
        const char *customer, *dated, *amount;
        bool deposit;
    };
    // The two customers alternate at first, so a customer's previous ledger row need not have the
    // code just below: Ana's row 3 follows her row 1. A posting added or moved here shifts the
    // codes, dates and sums that the expected lines spell out.
    const Posting postings[] = {{"2004001", "2026-12-01", "500", true},
                                {"2004002", "2026-12-01", "25.5", true},
                                {"2004001", "2026-12-02", "200", false},
                                {"2004002", "2026-12-03", "75.5", false}};
    // Raised before use, so the first voucher is 1001; the same value names the voucher again when
    // the link is written at the end of the round.
    int code = 1000;
    for (const Posting &p : postings) {
        const QString customer = QString::fromLatin1(p.customer);
        const qint64 amount = TestDatabase::units(QString::fromLatin1(p.amount));
        const QString window =
            p.deposit ? QStringLiteral("frmDeposits") : QStringLiteral("frmWithdrawal");
        const QString save = QStringLiteral("cmdSave");
        // These writes go out under the window and button a clerk would use. The tests plant their
        // changes with plain db.exec instead, which the check counts as another program's change.
        db.execInWindow(
            window, save,
            p.deposit ? QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, "
                                       "AmountDeposited, Dated) VALUES (?, ?, ?, ?)")
                      : QStringLiteral("INSERT INTO tblWithdrawals (TransactionID, CustomerID, "
                                       "AmountWithdrawn, Dated) VALUES (?, ?, ?, ?)"),
            {QString::number(++code), customer, amount, QString::fromLatin1(p.dated)});
        // The balance has to move before the ledger row is written, because that row copies its
        // running balance from here. Ana's first deposit takes 1000 to 1500 and row 1 then stores
        // 1500; the other way round it would store 1000 and the check would name it.
        db.execInWindow(
            window, save,
            QStringLiteral("UPDATE tblBalances SET Balance = Balance + ? WHERE CustomerID = ?"),
            {p.deposit ? amount : -amount, customer});
        // A deposit fills Debit and a withdrawal Credit, with 0 in the other, so a running balance
        // is the customer's previous one plus Debit minus Credit. Row 3 is 1500 + 0 − 200 = 1300.
        db.execInWindow(
            window, save,
            QStringLiteral("INSERT INTO tblTransactions (CustomerID, Dated, Debit, Credit, "
                           "Balance) SELECT ?, ?, ?, ?, Balance FROM tblBalances WHERE "
                           "CustomerID = ?"),
            {customer, QString::fromLatin1(p.dated), p.deposit ? amount : 0, p.deposit ? 0 : amount,
             customer});
        // max(Code) stands for the ledger row inserted just above, which holds only while nothing
        // else adds a ledger row in between. The kind is stored beside the voucher's code because
        // deposits and withdrawals lie in separate tables.
        db.execInWindow(window, save,
                        QStringLiteral("INSERT INTO tblLedgerVouchers (TransactionCode, Kind, "
                                       "VoucherID) SELECT max(Code), ?, ? FROM tblTransactions"),
                        {p.deposit ? "Deposit" : "Withdrawal", QString::number(code)});
    }
}

// Opens the books anew for each call, so the check reads what is stored and not the state of the
// test's own connection. Findings of both weights come back together.
std::vector<books::Finding> check(TestDatabase &db) {
    auto connection = data::Connection::open(db.path());
    return books::checkBooks(*connection);
}

// The findings of that weight, as printed.
QStringList lines(TestDatabase &db, books::Finding::Weight weight) {
    // Keeps the order in which the check gave the findings; a test that expects several lines
    // sorts them before comparing.
    QStringList out;
    for (const books::Finding &f : check(db))
        if (f.weight == weight) out << f.toLine();
    return out;
}

// The statements that turn the history triggers off (another program on a file, the tables'
// owner on a server), and those that put them back.
std::pair<QStringList, QStringList> triggersOffAndOn(TestDatabase &db) {
    // Only builds the two lists; the caller runs the first, makes its changes and runs the second.
    // Both must be gathered while the triggers still exist, since on SQLite the statements that
    // restore them are read from sqlite_master, which forgets a trigger once it is dropped.
    QStringList off, on;
    if (TestDatabase::onServer()) {
        for (const data::Table *t : data::schema::recordedTables()) {
            // USER leaves the triggers behind foreign keys in force, so only the tables' own
            // triggers stop.
            off << QString("ALTER TABLE %1 DISABLE TRIGGER USER").arg(t->name);
            on << QString("ALTER TABLE %1 ENABLE TRIGGER USER").arg(t->name);
        }
        return {off, on};
    }
    for (const QVariant &name : db.column("SELECT name FROM sqlite_master WHERE type = 'trigger'"))
        off << "DROP TRIGGER " + name.toString();
    for (const QVariant &sql : db.column("SELECT sql FROM sqlite_master WHERE type = 'trigger'"))
        on << sql.toString();
    return {off, on};
}

} // namespace

void tst_balance_check::books_that_agree_have_no_findings() {
    TestDatabase db;
    addAgreeingBooks(db);
    db.seal();
    // Counts both weights, so the four postings must agree with their recorded history as well as
    // with one another.
    QCOMPARE(int(check(db).size()), 0);
}

void tst_balance_check::each_planted_disagreement_is_found_data() {
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QStringList>("lines"); // the findings, as a nightly job prints them
    // The expected balance is reckoned from the opening and the movements, 1000 + 500 − 200 =
    // 1300, so overwriting the stored one gives a single finding.
    QTest::newRow("stored balance overwritten")
        << "UPDATE tblBalances SET Balance = 9990000 WHERE CustomerID = '2004001'"
        << QStringList{"cliente 2004001: saldo não é a abertura mais os movimentos: gravado 999, "
                       "esperado 1300"};
    // Row 3 is Ana's last, so no later row inherits the wrong figure. Her stored balance is
    // compared with the sum of the movements and not with this column, and stays without a
    // finding.
    QTest::newRow("running balance overwritten")
        << "UPDATE tblTransactions SET Balance = 0 WHERE Code = 3"
        << QStringList{"cliente 2004001: saldo do lançamento (Balance) não segue do anterior "
                       "(1500 + débito 0 − crédito 200) (lançamento 3): gravado 0, esperado 1300"};
    // Row 1 still agrees with itself, 1000 + 600 = 1600, so the change shows in three other
    // places: row 3 should now be 1600 − 200 = 1400, the stored balance likewise, and voucher 1001
    // still says 500.
    QTest::newRow("amount of a ledger row changed")
        << "UPDATE tblTransactions SET Debit = 6000000, Balance = 16000000 WHERE Code = 1"
        << QStringList{
               "cliente 2004001: saldo do lançamento (Balance) não segue do anterior (1600 + "
               "débito 0 − crédito 200) (lançamento 3): gravado 1300, esperado 1400",
               "cliente 2004001: saldo não é a abertura mais os movimentos: gravado 1300, "
               "esperado 1400",
               "cliente 2004001: lançamento de depósito de 600 em 2026-12-01 não confere com o "
               "seu comprovante 1001: depósito de 500 em 2026-12-01 do cliente 2004001 "
               "(lançamento 1)"};
    // The finding stands under the customer of the ledger row, 2004002, and gives the voucher's
    // customer at its end.
    QTest::newRow("voucher rewritten for another customer")
        << "UPDATE tblWithdrawals SET CustomerID = '2004001' WHERE TransactionID = '1004'"
        << QStringList{"cliente 2004002: lançamento de saque de 75.5 em 2026-12-03 não confere com "
                       "o seu comprovante 1004: saque de 75.5 em 2026-12-03 do cliente 2004001 "
                       "(lançamento 4)"};
    // Without row 4 Rui's movements come to 50 + 25.5 = 75.5. Setting his balance to 755000 makes
    // the sums agree again, which leaves the voucher as the only finding.
    QTest::newRow("voucher without its ledger row")
        << "DELETE FROM tblTransactions WHERE Code = 4; UPDATE tblBalances SET Balance = 755000 "
           "WHERE CustomerID = '2004002'"
        << QStringList{"cliente 2004002: comprovante 1004: saque de 75.5 em 2026-12-03 sem o seu "
                       "lançamento no extrato"};
    // The link to the voucher stays behind, which is how the finding can still name deposit 1002.
    // With the link gone too, the row would only be told to have no voucher.
    QTest::newRow("ledger row whose voucher is gone")
        << "DELETE FROM tblDeposits WHERE TransactionID = '1002'"
        << QStringList{"cliente 2004002: lançamento de depósito de 25.5 em 2026-12-01: o seu "
                       "comprovante, depósito 1002, não existe (lançamento 2)"};
    // One missing link is reported from both ends, as a ledger row without a voucher and as a
    // voucher without a ledger row.
    QTest::newRow("link taken away")
        << "DELETE FROM tblLedgerVouchers WHERE TransactionCode = 3"
        << QStringList{"cliente 2004001: lançamento de saque de 200 em 2026-12-02 sem o seu "
                       "comprovante (lançamento 3)",
                       "cliente 2004001: comprovante 1003: saque de 200 em 2026-12-02 sem o seu "
                       "lançamento no extrato"};
    // The row takes the next code, 5, and its 10 units read as 0.001. It is counted under the
    // unknown customer and named again for having no voucher.
    QTest::newRow("ledger row of a customer that does not exist")
        << "INSERT INTO tblTransactions (CustomerID, Dated, Debit, Credit, Balance) VALUES "
           "('2009999', '2026-12-05', 10, 0, 10)"
        << QStringList{"cliente 2009999: 1 lançamento(s) de um cliente que não existe",
                       "cliente 2009999: lançamento de depósito de 0.001 em 2026-12-05 sem o seu "
                       "comprovante (lançamento 5)"};
    QTest::newRow("interest credit of a customer that does not exist")
        << "INSERT INTO tblInterestRuns (Run, CustomerID, PeriodFrom, PeriodTo, TransactionID, "
           "Interest) VALUES ('1', '2007777', '2026-11-01', '2026-11-30', '1001', 100)"
        << QStringList{"cliente 2007777: 1 registro(s) de tblInterestRuns de um cliente que não "
                       "existe"};
    // No balance comparison is reported beside this one, as there is no stored figure to compare.
    QTest::newRow("customer without a balance row")
        << "DELETE FROM tblBalances WHERE CustomerID = '2004002'"
        << QStringList{"cliente 2004002: tem 0 linhas de saldo em vez de uma"};
    QTest::newRow("balance row without its customer")
        << "INSERT INTO tblBalances (CustomerID, Balance) VALUES ('2008888', 0)"
        << QStringList{"cliente 2008888: linha de saldo de um cliente que não existe"};
}

void tst_balance_check::each_planted_disagreement_is_found() {
    QFETCH(QString, plant);
    QFETCH(QStringList, lines);
    TestDatabase db;
    addAgreeingBooks(db);
    // The plant is cut at each semicolon, so none may stand inside a quoted value.
    for (const QString &sql : plant.split(u';'))
        db.exec(sql.trimmed());
    db.seal();
    // The books' findings; the plant itself is another program's change (a Balance of its own
    // is derived, and moves without one).
    QStringList found;
    for (const books::Finding &f : check(db))
        if (f.weight == books::Finding::Weight::Books) found << f.toLine();
    // Both lists are sorted, so the rows above may give their lines in whatever order reads best.
    found.sort();
    lines.sort();
    QCOMPARE(found, lines);
}

void tst_balance_check::a_voucher_finding_tells_its_figures_in_the_regional_format_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("line");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil)
                           << "cliente 2004002: lançamento de saque de 75,5 em 03/12/2026 não "
                              "confere com o seu comprovante 1004: saque de 1234,5 em 04/12/2026 "
                              "do cliente 2004002 (lançamento 4)";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << "cliente 2004002: lançamento de saque de 75.5 em 12/3/26 não confere "
                              "com o seu comprovante 1004: saque de 1234.5 em 12/4/26 do cliente "
                              "2004002 (lançamento 4)";
}

void tst_balance_check::a_voucher_finding_tells_its_figures_in_the_regional_format() {
    QFETCH(QLocale, locale);
    QFETCH(QString, line);
    // A QLocale made without arguments takes the current default. The guard puts it back even when
    // a failing comparison leaves the test early, so later tests do not inherit this row's locale.
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QLocale::setDefault(locale);
    TestDatabase db;
    addAgreeingBooks(db);
    // Amount and date both change, so the line has to show both figures on either side: 75.5 in
    // the ledger against 12345000 units, 1234.5, in the voucher. The balances are reckoned from
    // the ledger and give no finding of their own.
    db.exec("UPDATE tblWithdrawals SET AmountWithdrawn = 12345000, Dated = '2026-12-04' WHERE "
            "TransactionID = '1004'");
    db.seal();
    QCOMPARE(lines(db, books::Finding::Weight::Books), QStringList{line});
}

void tst_balance_check::an_older_bank_links_each_ledger_row_matching_one_voucher_on_open() {
    TestDatabase db;
    addAgreeingBooks(db);
    // As an older program wrote them: two deposits alike in every value (ambiguous), and a
    // ledger row with no voucher (missing).
    for (const char *code : {"1005", "1006"})
        db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AmountDeposited, Dated) "
                "VALUES (?, '2004002', 100000, '2026-12-04')",
                {QString::fromLatin1(code)});
    // Adds ledger rows 5, 6 and 7 for 10, 10 and 2. The balance moves before each row as in
    // addAgreeingBooks, so the sums agree and only the vouchers are left to report.
    for (const qint64 amount : {100000, 100000, 20000}) {
        db.exec("UPDATE tblBalances SET Balance = Balance + ? WHERE CustomerID = '2004002'",
                {amount});
        db.exec("INSERT INTO tblTransactions (CustomerID, Dated, Debit, Credit, Balance) SELECT "
                "'2004002', '2026-12-04', ?, 0, Balance FROM tblBalances WHERE CustomerID = "
                "'2004002'",
                {amount});
    }
    // Without this table the books look as they did before links were kept; the links read back at
    // the end have all been made anew.
    db.exec("DROP TABLE tblLedgerVouchers");
    db.seal();
    QStringList found = lines(db, books::Finding::Weight::Books);
    found.sort();
    // Rows 5 and 6 each match both 1005 and 1006, so neither is linked and all four are reported;
    // row 7 matches no voucher. The lines are listed in sorted order because only the found ones
    // are sorted.
    QCOMPARE(found, (QStringList{
                        "cliente 2004002: comprovante 1005: depósito de 10 em 2026-12-04 sem o seu "
                        "lançamento no extrato",
                        "cliente 2004002: comprovante 1006: depósito de 10 em 2026-12-04 sem o seu "
                        "lançamento no extrato",
                        "cliente 2004002: lançamento de depósito de 10 em 2026-12-04 sem o seu "
                        "comprovante (lançamento 5)",
                        "cliente 2004002: lançamento de depósito de 10 em 2026-12-04 sem o seu "
                        "comprovante (lançamento 6)",
                        "cliente 2004002: lançamento de depósito de 2 em 2026-12-04 sem o seu "
                        "comprovante (lançamento 7)"}));
    // Just the four rows with a single matching voucher are linked again; an ambiguous match is
    // left open and not settled by order.
    QCOMPARE(db.column("SELECT TransactionCode || ' ' || Kind || ' ' || VoucherID FROM "
                       "tblLedgerVouchers ORDER BY TransactionCode"),
             (QVariantList{"1 Deposit 1001", "2 Deposit 1002", "3 Withdrawal 1003",
                           "4 Withdrawal 1004"}));
}

void tst_balance_check::check_command_prints_the_findings_and_says_by_its_exit_code_data() {
    QTest::addColumn<QString>("plant"); // "" for books that agree, "missing" for no file
    // The command ends with 0 when there is nothing to report, 1 when there are findings and 2
    // when the books cannot be opened.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::newRow("books agree") << "" << 0 << "Os saldos conferem: nada a apontar.\n";
    QTest::newRow("a balance overwritten")
        << "UPDATE tblBalances SET Balance = 0 WHERE CustomerID = '2004001'" << 1
        << "cliente 2004001: saldo não é a abertura mais os movimentos: gravado 0, esperado 1300\n";
    QTest::newRow("no such file") << "missing" << 2 << "";
}

void tst_balance_check::check_command_prints_the_findings_and_says_by_its_exit_code() {
    QFETCH(QString, plant);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    TestDatabase db;
    addAgreeingBooks(db);
    if (plant == QLatin1String("missing")) {
        if (TestDatabase::onServer()) QSKIP("a server's database is no file");
        // The test's own connection is closed before its file is removed, and the sealing below is
        // skipped because no books are left to seal.
        db.closeConnection();
        QVERIFY(QFile::remove(db.path()));
    } else if (!plant.isEmpty()) {
        db.exec(plant);
    }
    if (plant != QLatin1String("missing")) db.seal();
    QProcess program;
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath("../caixolo"),
                  {"--check", "--database", db.path()});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), exitCode);
    // The books' finding first, then the plant as another program's change.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).left(printed.size()), printed);
    // A failure to open is told on standard error, with the path that was tried.
    if (exitCode == 2)
        QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(db.path()));
}

void tst_balance_check::a_consistent_credit_made_with_the_triggers_off_is_found() {
    TestDatabase db;
    addAgreeingBooks(db);
    db.seal();
    // Taken after the first sealing and before any trigger is dropped, so the postings are already
    // recorded and the restoring statements are complete.
    const auto [off, on] = triggersOffAndOn(db);
    for (const QString &sql : off)
        db.exec(sql);
    // A thousand more on the first deposit, carried through the ledger and the balance.
    db.exec("UPDATE tblDeposits SET AmountDeposited = AmountDeposited + 10000000 WHERE "
            "TransactionID = '1001'");
    // The extra 10000000 units, 1000, go into every figure that depends on the deposit: row 1
    // becomes 1500 with a balance of 2500, row 3 a balance of 2300 and the stored balance 2300.
    // That equals 1000 + 1500 − 200, so the books agree with themselves.
    db.exec("UPDATE tblTransactions SET Debit = Debit + 10000000 WHERE Code = 1");
    db.exec("UPDATE tblTransactions SET Balance = Balance + 10000000 WHERE CustomerID = '2004001'");
    db.exec("UPDATE tblBalances SET Balance = Balance + 10000000 WHERE CustomerID = '2004001'");
    for (const QString &sql : on)
        db.exec(sql);
    db.seal();
    QCOMPARE(lines(db, books::Finding::Weight::Books), QStringList());
    const QStringList history = lines(db, books::Finding::Weight::History);
    // Four rows changed but three are named. Ledger row 3 differs only in its running balance,
    // which is derived and not held against the history; for the same reason row 1 is named for
    // Debit alone.
    QCOMPARE(history.size(), 3);
    for (const char *pattern :
         {"^tblDeposits 1001: difere do seu histórico \\(registro nº \\d+\\) em AmountDeposited$",
          "^tblBalances 2004001: difere do seu histórico \\(registro nº \\d+\\) em Balance$",
          "^tblTransactions 1: difere do seu histórico \\(registro nº \\d+\\) em Debit$"})
        QVERIFY2(history.indexOf(QRegularExpression(QString::fromUtf8(pattern))) >= 0,
                 qPrintable(history.join(u'\n')));
}

void tst_balance_check::each_row_its_history_does_not_lead_to_is_named_once_data() {
    QTest::addColumn<QString>("program");     // written as the windows write
    QTest::addColumn<QString>("triggerless"); // then with the triggers off
    QTest::addColumn<QStringList>("lines");   // %1: the last history row of the row named first
    // A customer's new code, carried through the tables with the triggers on, is recorded as it
    // happens, so the row below expects no finding.
    QTest::newRow("customer's code changed by the program")
        << "UPDATE tblCustomers SET CustomerID = '2004009' WHERE CustomerID = '2004002'; "
           "UPDATE tblBalances SET CustomerID = '2004009' WHERE CustomerID = '2004002'; "
           "UPDATE tblDeposits SET CustomerID = '2004009' WHERE CustomerID = '2004002'; "
           "UPDATE tblWithdrawals SET CustomerID = '2004009' WHERE CustomerID = '2004002'; "
           "UPDATE tblTransactions SET CustomerID = '2004009' WHERE CustomerID = '2004002'"
        << QString() << QStringList();
    // The customer has more than one history row, its creation and the new name, yet the deletion
    // must give one line, which cites the latest of them.
    QTest::newRow("changed row deleted")
        << "UPDATE tblCustomers SET FirstName = 'RUY' WHERE CustomerID = '2004002'"
        << "DELETE FROM tblCustomers WHERE CustomerID = '2004002'"
        << QStringList{"tblCustomers 2004002: linha excluída sem histórico (o último registro é "
                       "o nº %1)"};
    // With no trigger to record the new code, the history still leads to 1001 while the table
    // holds 1009: one row looks deleted and the other has no history.
    QTest::newRow("voucher's code changed")
        << QString() << "UPDATE tblDeposits SET TransactionID = '1009' WHERE TransactionID = '1001'"
        << QStringList{"tblDeposits 1001: linha excluída sem histórico (o último registro é o nº "
                       "%1)",
                       "tblDeposits 1009: linha sem histórico"};
}

void tst_balance_check::each_row_its_history_does_not_lead_to_is_named_once() {
    QFETCH(QString, program);
    QFETCH(QString, triggerless);
    QFETCH(QStringList, lines);
    TestDatabase db;
    addAgreeingBooks(db);
    // Skipping empty parts matters for a row without program statements: splitting an empty string
    // otherwise yields one empty statement.
    for (const QString &sql : program.split(u';', Qt::SkipEmptyParts))
        db.execInWindow("frmCustomers", "cmdSave", sql.trimmed());
    db.seal();
    if (!lines.isEmpty()) {
        // The table and key are read out of the expected line itself: "tblDeposits 1001: ..."
        // gives tblDeposits and, less its colon, 1001. The code is looked up before the
        // triggerless change, while the row's history ends where the finding should say it does.
        const QStringList named = lines[0].split(u' ');
        lines[0] = lines[0].arg(db.scalar("SELECT max(Code) FROM tblHistory WHERE TableName = ? "
                                          "AND RowKey = ?",
                                          {named[0], named[1].chopped(1)})
                                    .toString());
    }
    const auto [off, on] = triggersOffAndOn(db);
    if (!triggerless.isEmpty()) {
        // The triggers go off, the change is made and they come back before the sealing, so the
        // change leaves no history row.
        for (const QString &sql : off + QStringList{triggerless} + on)
            db.exec(sql);
        db.seal();
    }
    // The local list hides the helper of the same name, hence the leading colons. Only the found
    // lines are sorted, so the expected ones must already be in order.
    QStringList found = ::lines(db, books::Finding::Weight::History);
    found.sort();
    QCOMPARE(found, lines);
}

void tst_balance_check::deleted_and_cut_off_history_and_an_emptied_seal_are_found_data() {
    QTest::addColumn<QString>("tamper"); // %1: the last code, %2: the last place
    QTest::addColumn<QString>("line");   // and %3, %4: the codes after and before the last
    if (!TestDatabase::onServer()) {     // a server's codes have gaps of their own (rollbacks)
        // The update runs with the triggers on and adds a history row after the sealed ones, at
        // the last code plus one; the second statement deletes that row.
        QTest::newRow("an unsealed row deleted")
            << "UPDATE tblCustomers SET FirstName = 'EVA' WHERE CustomerID = '2004002'; DELETE "
               "FROM tblHistory WHERE Code = %1 + 1"
            << "histórico cortado no fim: o registro nº %3 foi excluído";
        QTest::newRow("a sealed row deleted") << "DELETE FROM tblHistory WHERE Code = 3"
                                              << "histórico: o registro nº 3 foi excluído";
        // Removes the last two history rows and sets the seal to the place and hash of the row
        // that is now last, so seal and chain agree. The missing codes, the last and the one
        // before it, must still be reported.
        QTest::newRow("the end cut off and the seal moved back to match")
            << "DELETE FROM tblHistory WHERE Code > %1 - 2; UPDATE tblHistorySeal SET Sealed = "
               "%2 - 2, Hash = (SELECT Hash FROM tblHistory WHERE Sealed = %2 - 2)"
            << "histórico cortado no fim: os registros nº %4 a %1 foram excluídos";
    } else {
        QTest::newRow("a sealed row deleted") << "DELETE FROM tblHistory WHERE Sealed = 3"
                                              << "o registro selado nº 3, antes dele, foi excluído";
    }
    QTest::newRow("the seal row emptied")
        << "DELETE FROM tblHistorySeal"
        << "histórico: tblHistorySeal está vazio, ao lado de %2 registros selados";
    QTest::newRow("the seal row edited")
        << "UPDATE tblHistorySeal SET Hash = 'x'"
        << "histórico: tblHistorySeal foi alterado: o seu hash não é o do último registro "
           "selado, o nº %2";
}

void tst_balance_check::deleted_and_cut_off_history_and_an_emptied_seal_are_found() {
    QFETCH(QString, tamper);
    QFETCH(QString, line);
    TestDatabase db;
    addAgreeingBooks(db);
    db.seal();
    QCOMPARE(lines(db, books::Finding::Weight::History), QStringList());
    db.closeConnection(); // read afresh
    const qint64 code = db.scalar("SELECT max(Code) FROM tblHistory").toLongLong();
    const qint64 place = db.scalar("SELECT max(Sealed) FROM tblHistory").toLongLong();
    // Replaces each marker by its own number. Chained arg() calls would fill the lowest marker
    // present first, so a text holding only %3 would receive the value meant for %1.
    const auto with = [&](QString text) {
        const qint64 values[] = {code, place, code + 1, code - 1};
        for (int i = 0; i < 4; ++i)
            text.replace(QStringLiteral("%%1").arg(i + 1), QString::number(values[i]));
        return text;
    };
    for (const QString &sql : with(tamper).split(u';'))
        db.exec(sql.trimmed());
    const QString expected = with(line);
    const QStringList found = lines(db, books::Finding::Weight::History);
    // Other findings may stand beside the expected one, as a plant can disturb more than one
    // thing, so a line containing the text is enough.
    QVERIFY2(std::any_of(found.begin(), found.end(),
                         [&](const QString &f) { return f.contains(expected); }),
             qPrintable(expected + " in:\n" + found.join(u'\n')));
}

void tst_balance_check::a_history_sealed_again_is_found_by_an_anchor() {
    // The finding writes the anchor's time in a locale's short format; fixing the default to C
    // lets it match the text built below.
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    addAgreeingBooks(db);
    db.seal();
    // The head that a check returns, with its place, hash and date, serves as the anchor, taken
    // while the history is still untouched.
    const books::ChainHead anchor = books::checkBooks(*data::Connection::open(db.path()), {}).head;
    // The anchor must lie beyond place 3, where the rewriting starts; an anchor before it would
    // keep a hash that still matches.
    QVERIFY(anchor.place > 5);
    // Who made the third change, rewritten, and the chain sealed again from there.
    db.exec("UPDATE tblHistory SET Who = 'caixa@outro' WHERE Sealed = 3");
    // The rows after the third lose their hashes too, so that the next sealing builds the chain
    // anew from place 3.
    db.exec("UPDATE tblHistory SET Hash = NULL, Sealed = NULL WHERE Sealed >= 3");
    // The seal must name the last row still sealed, place 2, with that row's hash; otherwise the
    // check would report an edited seal and not a whole chain.
    db.exec(TestDatabase::onServer()
                ? "UPDATE tblHistorySeal SET Sealed = 2, Hash = (SELECT Hash FROM tblHistory WHERE "
                  "Sealed = 2), Low = NULL, MarkXid = NULL, MarkCode = NULL"
                : "UPDATE tblHistorySeal SET Sealed = 2, Hash = (SELECT Hash FROM tblHistory WHERE "
                  "Sealed = 2)");
    db.seal();
    QCOMPARE(lines(db, books::Finding::Weight::History), QStringList()); // a whole chain
    const QString rewritten =
        QString("histórico reescrito antes da âncora de %1: o registro selado nº %2 não tem o "
                "hash que a âncora guardou")
            .arg(QLocale::c().toString(anchor.dated, QLocale::ShortFormat))
            .arg(anchor.place);
    QStringList found;
    for (const books::Finding &f :
         books::checkBooks(*data::Connection::open(db.path()), {anchor}).findings)
        found << f.toLine();
    // The new chain holds together by itself, but its hash at the anchor's place differs from the
    // one kept. Findings of both weights are compared here, so this is the only one.
    QCOMPARE(found, QStringList{rewritten});
    // The command reads the anchors of a copy kept elsewhere.
    const QString kept = db.folder() + "/ancoras-do-gerente";
    data::history::appendAnchor(kept, anchor);
    // The anchor file must give no read permission to the group or to others.
    QCOMPARE(QFileInfo(kept).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    QProcess program;
    program.start(QDir(QCoreApplication::applicationDirPath()).filePath("../caixolo"),
                  {"--check", "--database", db.path(), "--anchor", kept});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(QString::fromUtf8(program.readAllStandardOutput()).contains(rewritten));
}

void tst_balance_check::checks_while_a_clerk_posts_see_each_posting_whole() {
    TestDatabase db;
    addAgreeingBooks(db);
    db.seal();
    // Ends the clerk's loop should the checks take long; the voucher codes then run from 5000 to
    // 5399, clear of 1001 to 1004.
    constexpr int kMostPostings = 400;
    std::atomic<int> posted = 0;
    std::atomic<bool> checked = false;
    QString refused;
    std::thread clerk([&] {
        try {
            const data::WriteContextScope scope({"frmDeposits", "cmdSave"});
            auto connection = data::Connection::open(db.path());
            // Counts a posting only once Post has returned. An error leaves the loop with its
            // message kept in refused, so the count then stays where it was.
            for (int i = 0; i < kMostPostings && !checked; ++i, ++posted)
                books::Post(*connection,
                            {books::Kind::Deposit, QString::number(5000 + i), "2004001", "DEP", "1",
                             "DINHEIRO", "N/A", QDate(2026, 12, 5)});
        } catch (const data::Error &e) {
            refused = e.message();
        }
    });
    QStringList found;
    // Makes at least three checks and goes on until 50 postings are in, so that checks and
    // postings overlap. The limit of 100 checks ends the loop if the clerk was refused early.
    for (int checks = 0; checks < 3 || (posted < 50 && checks < 100); ++checks)
        for (const books::Finding &f : check(db))
            found << f.toLine();
    checked = true;
    // The join comes before refused is read, since that string is shared without a lock, and
    // before the comparisons: a failing one returns from the test, and destroying a thread not yet
    // joined ends the whole program.
    clerk.join();
    QCOMPARE(refused, QString());
    QCOMPARE(found, QStringList());
    QVERIFY(posted > 0);
    // One more check after the clerk has stopped covers the postings made since the last one in
    // the loop.
    QCOMPARE(int(check(db).size()), 0);
}

QTEST_MAIN(tst_balance_check)
#include "tst_balance_check.moc"
