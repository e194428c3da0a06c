#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "TestDatabase.h"
#include "customers_helper.h"
#include "data/Connection.h"

#include <QtTest>

// Clerks at once on a server: a new customer's code taken by another clerk while the save waits,
// and saves that another clerk's transaction stands in the way of.
class TestCustomerRaces : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void a_code_another_clerk_takes_meanwhile_is_refused_and_a_fresh_one_proposed();
    void a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data();
    void a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again();
};

namespace {

// The saves of the window, each with the write another clerk's transaction stands in the way of
// (the last one of the save, so that what came before it is rolled back too): twice, and then it
// saves; or every time, and the clerk is told once the tries are spent.
void collidingSaves() {
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("sqlState");
    QTest::addColumn<int>("collisions");
    const struct {
        const char *name, *save, *table, *event, *sqlState;
    } saves[] = {
        {"new customer, serialization failure", "add", "tblBalances", "INSERT", "40001"},
        {"edit, deadlock", "edit", "tblBalances", "UPDATE", "40P01"},
        {"code change, serialization failure", "code", "tblTransactions", "UPDATE", "40001"},
        {"delete, deadlock", "delete", "tblCustomers", "DELETE", "40P01"},
    };
    for (const auto &s : saves)
        for (const int collisions : {2, 1000})
            QTest::addRow("%s, %s", s.name, collisions == 2 ? "twice" : "every time")
                << s.save << s.table << s.event << s.sqlState << collisions;
}

// Two customers, the first with a deposit; the window shows the first.
void seedTwo(TestDatabase &db) {
    db.addAccountType("1001", "Corrente", "0");
    db.addCustomer("2004001", "PRIMEIRO", "AC1");
    db.addCustomer("2004002", "SEGUNDO", "AC2");
    db.addLedgerRow("2004001", "AC1", "2025-03-01", "500", "0", "1500");
}

void save(CustomersWindow &w, const QString &which) {
    if (which == QLatin1String("add")) {
        w.click("cmdAdd");
        w.fillValid();
        w.click("cmdSave");
    } else if (which == QLatin1String("delete")) {
        w.click("cmdDelete");
    } else {
        w.click("cmdEdit");
        w.box("txtFirstName")->setText(QStringLiteral("ANABELA"));
        w.box("txtOpeningBal")->setText(QStringLiteral("1200"));
        if (which == QLatin1String("code")) w.box("txtCustomerID")->setText(QStringLiteral("77"));
        w.click("cmdSave");
    }
}

} // namespace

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

void TestCustomerRaces::
    a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data() {
    collidingSaves();
}

void TestCustomerRaces::a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again() {
    QFETCH(QString, save);
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(QString, sqlState);
    QFETCH(int, collisions);
    TestDatabase db;
    seedTwo(db);
    CustomersWindow w;
    db.collideWrites(table, event, collisions, sqlState);
    const QByteArray before = db.bytes();
    MsgBoxCatcher boxes;
    ::save(w, save);
    db.allowWrites(table);
    if (collisions == 1000) {
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastText().contains(QStringLiteral("outro caixa gravava os mesmos "
                                                          "registros")) &&
                     boxes.lastText().contains(QStringLiteral("nada foi gravado")),
                 qPrintable(boxes.lastText()));
        QCOMPARE(db.bytes(), before);
        return;
    }
    QCOMPARE(boxes.count(), 0);
    const QStringList customers = [&] {
        QStringList out;
        for (const QVariant &v : db.column("SELECT CustomerID || ' ' || FirstName FROM "
                                           "tblCustomers ORDER BY rowid"))
            out << v.toString();
        return out;
    }();
    if (save == QLatin1String("add")) {
        QCOMPARE(customers.size(), 3);
        QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004003'"),
                 QVariant(TestDatabase::units("1500")));
        QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004003"));
    } else if (save == QLatin1String("delete")) {
        QCOMPARE(customers, QStringList{QStringLiteral("2004002 SEGUNDO")});
    } else {
        const QString code = save == QLatin1String("code") ? "77" : "2004001";
        QCOMPARE(customers, QStringList({code + " ANABELA", "2004002 SEGUNDO"}));
        // Moved once by the opening's change, not once an attempt.
        QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = ?", {code}),
                 QVariant(TestDatabase::units("1200")));
        QCOMPARE(db.scalar("SELECT Balance FROM tblTransactions WHERE CustomerID = ?", {code}),
                 QVariant(TestDatabase::units("1700")));
    }
    QCOMPARE(db.count("tblBalances"), save == QLatin1String("add") ? 3 : 2);
}

QTEST_MAIN(TestCustomerRaces)
#include "tst_customer_races.moc"
