#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "TestDatabase.h"
#include "customers_helper.h"
#include "data/Connection.h"

#include <QtTest>

// Clerks at once on a server: a new customer's code taken by another clerk while the save waits.
class TestCustomerRaces : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void a_code_another_clerk_takes_meanwhile_is_refused_and_a_fresh_one_proposed();
};

void TestCustomerRaces::a_code_another_clerk_takes_meanwhile_is_refused_and_a_fresh_one_proposed() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "0");
    db.addCustomer("2004001", "PRIMEIRO", "AC1");
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid();
    const QString proposed = w.box("txtCustomerID")->text();

    // Another clerk, proposed the same code, opens that account first: the write is under way
    // when this clerk presses Salvar, and commits a moment later.
    MsgBoxCatcher boxes;
    whileAnotherClerkWrites(
        db.path(),
        {{QStringLiteral("INSERT INTO tblCustomers (CustomerID, FirstName) VALUES (?, 'OUTRO')"),
          {proposed}},
         {QStringLiteral("INSERT INTO tblBalances (CustomerID, Balance) VALUES (?, 0)"),
          {proposed}}},
        [&] { w.click("cmdSave"); });

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("acabou de ser dado a outro cliente")),
             qPrintable(boxes.lastText()));
    const QString fresh = w.box("txtCustomerID")->text();
    QCOMPARE(fresh, QString::number(proposed.toInt() + 1));
    QCOMPARE(db.count("tblCustomers"), 2);
    QCOMPARE(db.count("tblBalances"), 2);

    // The same customer under the fresh code saves, with its balance row.
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(db.scalar("SELECT FirstName FROM tblCustomers WHERE CustomerID = ?", {fresh}),
             QVariant(QStringLiteral("ANA")));
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = ?", {fresh}),
             QVariant(TestDatabase::units("1500")));
}

QTEST_MAIN(TestCustomerRaces)
#include "tst_customer_races.moc"
