/*
 * Runs the deposit window while a second writer interferes through the same database, and checks
 * what the clerk sees and what is stored. A test seeds customers, opens the window, fills a
 * voucher through its controls and presses cmdSave under a MsgBoxCatcher, which records the
 * message boxes. The interference is a concurrent write, a second connection, or a trigger that
 * raises serialization failures. After a failed save the tables must hold nothing of this clerk's
 * voucher.
 */
#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "TestDatabase.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "forms/deposits/frmDeposits.h"
#include "postings_helper.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Clerks at once on a server: what one clerk's save meets when another clerk writes at the
// same moment.
class TestPostingRaces : public QObject {
    Q_OBJECT

private slots:
    void init();
    void a_code_another_clerk_takes_meanwhile_is_refused_and_a_fresh_one_proposed();
    void a_customer_another_clerk_opens_is_listed_when_the_window_opens_again();
    void a_write_that_another_clerk_stood_in_the_way_of_is_run_again_data();
    void a_write_that_another_clerk_stood_in_the_way_of_is_run_again();
};

namespace {

// Form_Load is called by hand and before the window is shown, since constructing the form does not
// run it here.
std::unique_ptr<frmDeposits> openWindow() {
    auto w = std::make_unique<frmDeposits>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

// cmdDeposit has to be clicked first, as it starts the voucher and its proposed code; the rest is
// filled in after that. Cash is chosen, so no check number is needed.
void fillVoucher(QWidget *w, const QString &customer, const QString &amount) {
    buttonOf(w, "cmdDeposit")->click();
    pick(customers(w), customer);
    typeInto(narration(w), "deposito em caixa");
    typeInto(box(w, "txtAmountDeposited"), amount);
    QTest::mouseClick(control<QRadioButton>(w, "optCash"), Qt::LeftButton);
}

} // namespace

void TestPostingRaces::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

void TestPostingRaces::a_code_another_clerk_takes_meanwhile_is_refused_and_a_fresh_one_proposed() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    db.addCustomer("2004002", "RUI", "CC-2", "100");
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    const QString proposed = box(w.get(), "txtTransactionID")->text();

    // Another clerk was proposed the same code and saves it first: the write is under way when
    // this clerk presses Salvar, and commits a moment later.
    MsgBoxCatcher boxes;
    // The rival row belongs to the other customer and goes only into tblDeposits, so whatever
    // changes for 2004001 or in the ledger would come from this clerk's save.
    whileAnotherClerkWrites(db.path(),
                            {{QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, "
                                             "AmountDeposited) VALUES (?, '2004002', 10000)"),
                              {proposed}}},
                            [&] { buttonOf(w.get(), "cmdSave")->click(); });

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("acabou de ser usado por outro caixa")),
             qPrintable(boxes.lastText()));
    // The next number after the one that was lost: if 1001 was proposed and taken, the box now
    // shows 1002.
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), QString::number(proposed.toInt() + 1));
    // The single deposit is the other clerk's. This clerk's attempt left no voucher, no ledger row
    // and no change in the balance.
    QCOMPARE(db.count("tblDeposits"), 1);
    QCOMPARE(db.count("tblTransactions"), 0);
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1500")));

    // The same voucher under the fresh code saves.
    buttonOf(w.get(), "cmdSave")->click();
    // Still the one message from before, so the second save went through silently.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(db.scalar("SELECT CustomerID FROM tblDeposits WHERE TransactionID = ?",
                       {QString::number(proposed.toInt() + 1)}),
             QVariant(QStringLiteral("2004001")));
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1750")));
}

void TestPostingRaces::a_customer_another_clerk_opens_is_listed_when_the_window_opens_again() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    auto w = openWindow();
    QCOMPARE(listed(customers(w.get())), QStringList{"2004001"});
    // Another clerk's program opens an account.
    auto other = data::Connection::open(db.path());
    // Written over a separate connection, past the window and its own connection, so the open
    // window gets no notice of it.
    other->execute(QStringLiteral("INSERT INTO tblCustomers (CustomerID, FirstName, AccountNo) "
                                  "VALUES ('2004002', 'RUI', 'CC-2')"));
    other->execute(QStringLiteral("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) "
                                  "VALUES ('2004002', 'CC-2', 0)"));
    // The old window is destroyed before the new one is opened; the list of customers is read
    // again as the new window loads.
    w.reset();
    w = openWindow();
    QCOMPARE(listed(customers(w.get())), (QStringList{"2004001", "2004002"}));
    fillVoucher(w.get(), "2004002", "40");
    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004002'"),
             QVariant(TestDatabase::units("40")));
}

void TestPostingRaces::a_write_that_another_clerk_stood_in_the_way_of_is_run_again_data() {
    QTest::addColumn<int>("failures"); // how many attempts the server turns away
    QTest::addColumn<bool>("saved");
    // With 1 the first attempt fails and the second succeeds. With 1000 the retries run out first,
    // and the clerk is told instead.
    QTest::newRow("once") << 1 << true;
    QTest::newRow("every time") << 1000 << false;
}

void TestPostingRaces::a_write_that_another_clerk_stood_in_the_way_of_is_run_again() {
    QFETCH(int, failures);
    QFETCH(bool, saved);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    // The server's answer to a transaction that met another one: a serialization failure.
    db.exec(QStringLiteral("CREATE SEQUENCE attempts"));
    // nextval is not undone by a rollback, so the count goes on across failed attempts; a counter
    // kept in a table would be rolled back with them. With a limit of 1, the first attempt draws 1
    // and raises 40001, the second draws 2 and passes. RETURN NEW lets the update proceed, where
    // NULL would skip it.
    db.exec(QStringLiteral("CREATE FUNCTION met_another() RETURNS trigger LANGUAGE plpgsql AS $$ "
                           "BEGIN IF nextval('attempts') <= %1 THEN RAISE EXCEPTION 'conflito' "
                           "USING ERRCODE = '40001'; END IF; RETURN NEW; END $$")
                .arg(failures));
    // It fires only on updates, so the inserts that seeded the customer do not use up any
    // attempts.
    db.exec(QStringLiteral("CREATE TRIGGER met BEFORE UPDATE ON tblBalances FOR EACH ROW EXECUTE "
                           "FUNCTION met_another()"));
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();

    // A save that succeeds on a later attempt shows no message, and its rows are there once, not
    // once per attempt. A save that gives up shows one message and leaves the balance at 1500.
    QCOMPARE(boxes.count(), saved ? 0 : 1);
    QCOMPARE(db.count("tblDeposits"), saved ? 1 : 0);
    QCOMPARE(db.count("tblTransactions"), saved ? 1 : 0);
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units(saved ? "1750" : "1500")));
    if (!saved)
        QVERIFY2(boxes.lastText().contains(QStringLiteral("outro caixa gravava os mesmos "
                                                          "registros")),
                 qPrintable(boxes.lastText()));
}

QTEST_MAIN(TestPostingRaces)
#include "tst_posting_races.moc"
