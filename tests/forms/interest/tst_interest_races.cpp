#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "TestDatabase.h"
#include "forms/interest/frmInterest.h"
#include "interest_helper.h"
#include "toolkit/DatePicker.h"

#include <QPushButton>
#include <QtTest>

// An interest run on a server that another clerk's transaction stands in the way of: tried again
// as a whole, or told with nothing written once the tries are spent.
class tst_interest_races : public QObject {
    Q_OBJECT
private slots:
    // The expected messages use a decimal comma, as in 14,79.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data();
    void a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again();
    void a_voucher_code_another_clerk_takes_during_a_run_is_given_up_for_a_fresh_one();
};

namespace {

// Two savers, and the window with June 2025 calculated, to be posted on 1 July.
struct JuneRun {
    JuneRun() {
        db.addAccountType("1001", "Poupança", "0", "6");
        db.addCustomer("2004001", "Ana", "A1", "1000", "Poupança");
        db.addCustomer("2004002", "Rui", "A2", "2000", "Poupança");
        window.Form_Load();
        window.show();
        child<toolkit::DatePicker>(window, "dtpFrom")->setValue(QDate(2025, 6, 1));
        child<toolkit::DatePicker>(window, "dtpTo")->setValue(QDate(2025, 6, 30));
        child<toolkit::DatePicker>(window, "dtpPosted")->setValue(QDate(2025, 7, 1));
        child<QPushButton>(window, "cmdCalculate")->click();
        boxes.answer(QMessageBox::Yes); // "Lançar"'s question
    }
    TestDatabase db;
    MsgBoxCatcher boxes;
    frmInterest window;
};

} // namespace

void tst_interest_races::
    a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data() {
    QTest::addColumn<bool>("reversal");
    QTest::addColumn<int>("collisions");
    QTest::addColumn<QString>("sqlState");
    QTest::addColumn<QString>("told");
    // Two collisions spoil the first two attempts and the third goes through; 1000 is more than
    // the run will try. 40P01 is PostgreSQL's code for a deadlock and 40001 the one for a
    // serialization failure, and both must lead to a new attempt.
    QTest::newRow("run, twice") << false << 2 << "40P01"
                                << "Juros lançados (nº 1): 14,79 para 2 cliente(s).";
    QTest::newRow("run, every time") << false << 1000 << "40001"
                                     << "outro caixa gravava os mesmos registros";
    QTest::newRow("reversal, twice") << true << 2 << "40001"
                                     << "Juros nº 1 estornados: 14,79 de 2 cliente(s).";
    QTest::newRow("reversal, every time") << true << 1000 << "40P01"
                                          << "outro caixa gravava os mesmos registros";
}

void tst_interest_races::a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again() {
    QFETCH(bool, reversal);
    QFETCH(int, collisions);
    QFETCH(QString, sqlState);
    QFETCH(QString, told);
    JuneRun run;
    TestDatabase &db = run.db;
    MsgBoxCatcher &boxes = run.boxes;
    frmInterest &w = run.window;
    if (reversal) child<QPushButton>(w, "cmdPost")->click();
    // The run's last write, each customer's row of the run, is the one stood in the way of.
    db.collideWrites("tblInterestRuns", reversal ? "UPDATE" : "INSERT", collisions, sqlState);
    const QByteArray before = db.bytes();
    const int shown = boxes.count();

    child<QPushButton>(w, reversal ? "cmdReverse" : "cmdPost")->click();
    QCOMPARE(boxes.count(), shown + (reversal ? 1 : 2)); // a run is asked for first
    QVERIFY2(boxes.lastText().contains(told), qPrintable(boxes.lastText()));
    db.allowWrites("tblInterestRuns");
    if (collisions == 1000) {
        QCOMPARE(db.bytes(), before);
        return;
    }
    // Credited once (and taken back once), not once an attempt.
    QCOMPARE(db.count("tblDeposits"), 2);
    QCOMPARE(db.count("tblWithdrawals"), reversal ? 2 : 0);
    QCOMPARE(db.count("tblInterestRuns"), 2);
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
             reversal ? 10000000 : 10049300);
}

void tst_interest_races::
    a_voucher_code_another_clerk_takes_during_a_run_is_given_up_for_a_fresh_one() {
    JuneRun run;
    TestDatabase &db = run.db;
    MsgBoxCatcher &boxes = run.boxes;
    frmInterest &w = run.window;

    // A clerk's deposit takes the run's first code while the run is under way.
    whileAnotherClerkWrites(db.path(),
                            {{QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, "
                                             "AmountDeposited) VALUES ('1001', '2004002', 10)"),
                              {}}},
                            [&] { child<QPushButton>(w, "cmdPost")->click(); });
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.lastText(), QStringLiteral("Juros lançados (nº 1): 14,79 para 2 cliente(s)."));
    QCOMPARE(db.column("SELECT TransactionID FROM tblDeposits ORDER BY CAST(TransactionID AS "
                       "INTEGER)"),
             QVariantList({"1001", "1002", "1003"}));
    QCOMPARE(db.column("SELECT TransactionID FROM tblInterestRuns ORDER BY Code"),
             QVariantList({"1002", "1003"}));
}

QTEST_MAIN(tst_interest_races)
#include "tst_interest_races.moc"
