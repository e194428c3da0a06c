#include "MsgBoxCatcher.h"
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
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data();
    void a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again();
};

void tst_interest_races::
    a_run_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data() {
    QTest::addColumn<bool>("reversal");
    QTest::addColumn<int>("collisions");
    QTest::addColumn<QString>("sqlState");
    QTest::addColumn<QString>("told");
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
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    db.addCustomer("2004001", "Ana", "A1", "1000", "Poupança");
    db.addCustomer("2004002", "Rui", "A2", "2000", "Poupança");
    MsgBoxCatcher boxes;
    frmInterest w;
    w.Form_Load();
    w.show();
    child<toolkit::DatePicker>(w, "dtpFrom")->setValue(QDate(2025, 6, 1));
    child<toolkit::DatePicker>(w, "dtpTo")->setValue(QDate(2025, 6, 30));
    child<toolkit::DatePicker>(w, "dtpPosted")->setValue(QDate(2025, 7, 1));
    child<QPushButton>(w, "cmdCalculate")->click();
    if (reversal) child<QPushButton>(w, "cmdPost")->click();
    // The run's last write, each customer's row of the run, is the one stood in the way of.
    db.collideWrites("tblInterestRuns", reversal ? "UPDATE" : "INSERT", collisions, sqlState);
    const QByteArray before = db.bytes();
    const int shown = boxes.count();

    child<QPushButton>(w, reversal ? "cmdReverse" : "cmdPost")->click();
    QCOMPARE(boxes.count(), shown + 1);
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

QTEST_MAIN(tst_interest_races)
#include "tst_interest_races.moc"
