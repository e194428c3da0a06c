/*
 * Takes one window through its whole cycle of calculating, posting and reversing, and checks the
 * buttons, the list and the stored rows after each step. The steps build on one another: each
 * starts from what the previous one left in the database and in the window.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "data/Mdl.h"
#include "forms/interest/frmInterest.h"
#include "interest_helper.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The interest window: nothing is written until "Lançar", which credits what "Calcular" listed;
// "Estornar" takes a run back whole.
class tst_interest_window : public QObject {
    Q_OBJECT
private slots:
    // The amounts and dates expected below are in Brazilian form, such as 4,93 and 01/06/2025.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void calculate_lists_each_customer_and_post_credits_them_once();
};

void tst_interest_window::calculate_lists_each_customer_and_post_credits_them_once() {
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    db.addCustomer("2004001", "Ana", "A1", "1000", "Poupança");
    // A negative balance gives a customer who is listed but earns nothing, so the number of rows
    // and the number of customers credited differ.
    db.addCustomer("2004002", "Rui", "A2", "-50", "Poupança");
    MsgBoxCatcher boxes;
    frmInterest w;
    w.Form_Load();
    w.show();
    auto *types = child<toolkit::ListView>(w, "lvwAccTypes");
    QCOMPARE(types->cellText(0, 0), QStringLiteral("Poupança"));
    QCOMPARE(types->cellText(0, 1), QStringLiteral("6"));
    // Nothing has been calculated yet, so there is nothing to post.
    QVERIFY(!child<QPushButton>(w, "cmdPost")->isEnabled());
    child<toolkit::DatePicker>(w, "dtpFrom")->setValue(QDate(2025, 6, 1));
    child<toolkit::DatePicker>(w, "dtpTo")->setValue(QDate(2025, 6, 30));
    child<toolkit::DatePicker>(w, "dtpPosted")->setValue(QDate(2025, 7, 1));

    child<QPushButton>(w, "cmdCalculate")->click();
    auto *list = child<toolkit::ListView>(w, "lvwInterest");
    QCOMPARE(list->count(), 2);
    // 1000 at 6 per cent a year for 30 days: 1000 * 0,06 * 30 / 365 = 4,93.
    QCOMPARE(list->cellText(0, 6), QStringLiteral("4,93"));
    QCOMPARE(list->cellText(1, 6), QStringLiteral("0,00")); // overdrawn: earns nothing
    QCOMPARE(child<QLabel>(w, "lblTotal")->text(), QStringLiteral("Total: 4,93 para 1 cliente(s)"));
    QCOMPARE(db.count("tblDeposits"), 0); // nothing written yet

    child<QPushButton>(w, "cmdPost")->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.lastText(), QStringLiteral("Juros lançados (nº 1): 4,93 para 1 cliente(s)."));
    // The query has no condition because one deposit is expected, none for the overdrawn customer.
    // 4,93 is stored in ten-thousandths as 49300.
    QCOMPARE(db.scalar("SELECT AmountDeposited FROM tblDeposits").toLongLong(), 49300);
    QVERIFY(!child<QPushButton>(w, "cmdPost")->isEnabled()); // one press, one run
    QCOMPARE(child<QComboBox>(w, "cboRuns")->count(), 1);
    // The list shows the books as they stand now: that period is already credited.
    QVERIFY(list->cellText(0, 7).startsWith(QStringLiteral("já creditado de 01/06/2025")));
    QVERIFY(!child<QPushButton>(w, "cmdPost")->isEnabled());

    // The posted run is the one entry in cboRuns and is reversed without being picked first.
    child<QPushButton>(w, "cmdReverse")->click();
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.lastText(), QStringLiteral("Juros nº 1 estornados: 4,93 de 1 cliente(s)."));
    // Back to the opening 1000, stored as 10000000.
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
             10000000);
    // A reversed run leaves the list, so it is not offered for a second reversal.
    QCOMPARE(child<QComboBox>(w, "cboRuns")->count(), 0);
    QCOMPARE(list->cellText(0, 7), QString()); // free to be credited again
    // The list was worked out again after the reversal, so posting is possible without pressing
    // cmdCalculate.
    QVERIFY(child<QPushButton>(w, "cmdPost")->isEnabled());
}

QTEST_MAIN(tst_interest_window)
#include "tst_interest_window.moc"
