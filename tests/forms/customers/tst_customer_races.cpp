#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "ServerSession.h"
#include "TestDatabase.h"
#include "customers_helper.h"
#include "data/Connection.h"

#include <QtTest>
#include <libpq-fe.h>
#include <thread>

// Clerks at once on a server: a new customer's code taken by another clerk while the save waits,
// and saves that another clerk's transaction stands in the way of.
class TestCustomerRaces : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void a_code_another_clerk_takes_meanwhile_is_refused_and_a_fresh_one_proposed();
    void a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data();
    void a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again();
    void an_edit_tried_again_still_refuses_the_row_another_clerk_changed_meanwhile();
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

void TestCustomerRaces::
    an_edit_tried_again_still_refuses_the_row_another_clerk_changed_meanwhile() {
    TestDatabase db;
    seedTwo(db);
    CustomersWindow w;
    // The edit's first try stops at its balance write, holding the customer's row, until the
    // other clerk's change of that row waits for it; then the try fails as a serialization
    // failure, and the other clerk's change goes in before the second try.
    db.exec("CREATE SEQUENCE tries");
    db.exec("CREATE FUNCTION stand_in_the_way() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
            "nextval('tries') = 1 THEN PERFORM pg_advisory_lock(4242); PERFORM "
            "pg_advisory_unlock(4242); RAISE EXCEPTION 'in the way' USING ERRCODE = '40001'; "
            "END IF; RETURN NEW; END $$");
    db.exec("CREATE TRIGGER fault_tblBalances BEFORE UPDATE ON tblBalances FOR EACH ROW EXECUTE "
            "FUNCTION stand_in_the_way()");
    // Once the rolled-back try has let the other clerk's change go, the second try could take
    // the row first; it waits, before its update locks any row, until that change is committed.
    db.exec("CREATE FUNCTION after_the_other() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "PERFORM pg_advisory_lock(4343); PERFORM pg_advisory_unlock(4343); RETURN NULL; "
            "END $$");
    db.exec("CREATE TRIGGER wait_tblCustomers BEFORE UPDATE ON tblCustomers FOR EACH STATEMENT "
            "EXECUTE FUNCTION after_the_other()");
    ServerSession gate(db.path()), other(db.path()), watcher(db.path());
    gate.value("SELECT pg_advisory_lock(4242)");
    std::thread clerk([&] {
        watcher.untilWaiting("wait_event = 'advisory'");
        other.value("SELECT pg_advisory_lock(4343)");
        PQsendQuery(other.handle(),
                    "UPDATE tblCustomers SET FirstName = 'OUTRO' WHERE CustomerID = '2004001'");
        watcher.untilWaiting(QStringLiteral("wait_event_type = 'Lock' AND pid = %1")
                                 .arg(PQbackendPID(other.handle())));
        gate.value("SELECT pg_advisory_unlock(4242)");
        while (PGresult *r = PQgetResult(other.handle()))
            PQclear(r);
        other.value("SELECT pg_advisory_unlock(4343)");
    });
    MsgBoxCatcher boxes;
    ::save(w, QStringLiteral("edit"));
    clerk.join();
    db.allowWrites("tblBalances");

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("alterado por outro usuário")),
             qPrintable(boxes.lastText()));
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("OUTRO")); // the row as it is now
    QCOMPARE(db.scalar("SELECT FirstName FROM tblCustomers WHERE CustomerID = '2004001'"),
             QVariant(QStringLiteral("OUTRO")));
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1000")));
    QCOMPARE(db.scalar("SELECT Balance FROM tblTransactions WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1500")));
}

QTEST_MAIN(TestCustomerRaces)
#include "tst_customer_races.moc"
