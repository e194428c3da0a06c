/*
 * Drives the deposit window through its real widgets while a second session on the same PostgreSQL
 * database writes, locks rows or ends connections, then checks both what the clerk is told and
 * what the books hold. Each test creates its own TestDatabase before opening a window on it, and
 * the rival reaches that database through db.path(). MsgBoxCatcher gathers the message boxes, so a
 * silent save is told from a refused one by counting them. The checks on tblDeposits,
 * tblTransactions and tblBalances show whether a save was stored whole or left nothing behind.
 */
#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "ServerSession.h"
#include "TestDatabase.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/pg/PgConnection.h"
#include "forms/deposits/frmDeposits.h"
#include "postings_helper.h"
#include "toolkit/ComboBox.h"
#include "toolkit/WaitNote.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

// Clerks at once on a server: what one clerk's save meets when another clerk writes at the
// same moment.
class TestPostingRaces : public QObject {
    Q_OBJECT

private slots:
    void init();
    void a_code_another_clerk_takes_is_refused_and_a_fresh_one_proposed_data();
    void a_code_another_clerk_takes_is_refused_and_a_fresh_one_proposed();
    void a_save_another_session_holds_up_waits_with_the_note_and_is_refused_in_time();
    void a_customer_another_clerk_opens_is_listed_when_the_window_opens_again();
    void a_write_that_another_clerk_stood_in_the_way_of_is_run_again_data();
    void a_write_that_another_clerk_stood_in_the_way_of_is_run_again();
    void a_clerk_whose_connections_are_ended_again_and_again_posts_once_it_stops();
};

namespace {

// Form_Load is called by hand before the window is shown. The caller owns the window and declares
// it after its TestDatabase, so the window is destroyed first and the database it works on goes
// last.
std::unique_ptr<frmDeposits> openWindow() {
    auto w = std::make_unique<frmDeposits>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

// cmdDeposit comes first because it starts the voucher and its code; the fields are then filled as
// a clerk would fill them. Choosing cash means no cheque number has to be typed. The description
// is typed in lower case and the window turns it into capitals, which the comparisons below rely
// on.
void fillVoucher(QWidget *w, const QString &customer, const QString &amount,
                 const QString &description = QStringLiteral("deposito em caixa")) {
    buttonOf(w, "cmdDeposit")->click();
    pick(customers(w), customer);
    typeInto(narration(w), description);
    typeInto(box(w, "txtAmountDeposited"), amount);
    QTest::mouseClick(control<QRadioButton>(w, "optCash"), Qt::LeftButton);
}

} // namespace

// Qt Test runs this before each test function and each of its data rows. The default locale is
// state of the whole process, so it is set here rather than taken from the machine.
void TestPostingRaces::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// The two rows lose the same code at different moments: in the first the rival's insert is still
// uncommitted when this clerk saves, in the second it is already in the table. Each has its own
// message, so the test also tells which of the two cases the program recognised.
void TestPostingRaces::a_code_another_clerk_takes_is_refused_and_a_fresh_one_proposed_data() {
    QTest::addColumn<bool>("meanwhile"); // the other clerk's write still under way at Salvar
    QTest::addColumn<QString>("told");   // %1: the proposed code
    QTest::newRow("taken while this clerk saves")
        << true
        << "O código da transação %1 acabou de ser usado por outro caixa. Nada foi gravado: "
           "confira o novo código proposto e salve de novo.";
    QTest::newRow("committed while this clerk typed")
        << false
        << "O código da transação %1 já foi usado em outro depósito. Nada foi gravado: confira o "
           "novo código proposto e salve de novo.";
}

// The refused save must leave the typed voucher in the window with only the code replaced, so that
// a second click on cmdSave is enough to store it.
void TestPostingRaces::a_code_another_clerk_takes_is_refused_and_a_fresh_one_proposed() {
    QFETCH(bool, meanwhile);
    QFETCH(QString, told);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    db.addCustomer("2004002", "RUI", "CC-2", "100");
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    const QString proposed = box(w.get(), "txtTransactionID")->text();
    // The rival's row takes the proposed code, so the next proposal is one higher: if 1001 was
    // proposed, 1002 is expected after the refusal.
    const QString fresh = QString::number(proposed.toInt() + 1);

    // Another clerk's program, proposed the same code, saves it first.
    const std::pair<QString, QVariantList> theirs{
        QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, AmountDeposited) "
                       "VALUES (?, '2004002', 10000)"),
        {proposed}};
    MsgBoxCatcher boxes;
    // Kept as a callable because it runs either inside the rival's write or after it, and once
    // more at the end for the second attempt.
    const auto save = [&] { buttonOf(w.get(), "cmdSave")->click(); };
    if (meanwhile) {
        whileAnotherClerkWrites(db.path(), {theirs}, save);
    } else {
        data::Connection::open(db.path())->execute(theirs.first, theirs.second);
        save();
    }

    // Comparing the whole list, not just the last text, also proves that exactly one box was
    // shown.
    QCOMPARE(boxes.texts(), QStringList{told.arg(proposed)});
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), fresh);
    QCOMPARE(customers(w.get())->text(), QStringLiteral("2004001"));
    QCOMPARE(narration(w.get())->toPlainText(), QStringLiteral("DEPOSITO EM CAIXA"));
    QCOMPARE(box(w.get(), "txtAmountDeposited")->text(), QStringLiteral("250"));
    // The rival wrote to tblDeposits alone, with no ledger row and no balance change. One deposit,
    // no transactions and an untouched 1500 therefore mean that this clerk's refused save left
    // nothing in the three tables.
    QCOMPARE(db.count("tblDeposits"), 1);
    QCOMPARE(db.count("tblTransactions"), 0);
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1500")));

    // The same voucher under the fresh code saves.
    save();
    // The count is still 1 from the refusal, so the second save raised no message. The balance is
    // then 1500 + 250 = 1750.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(db.scalar("SELECT CustomerID FROM tblDeposits WHERE TransactionID = ?", {fresh}),
             QVariant(QStringLiteral("2004001")));
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1750")));
}

// The save runs into a row lock that is not let go in time. It must wait for the configured time,
// show the note once, give up with a message and leave the books as they were.
void TestPostingRaces::
    a_save_another_session_holds_up_waits_with_the_note_and_is_refused_in_time() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    constexpr int kLockWait = 1;
    // The lock wait and the wait notice are static settings shared by the whole process, not by
    // one connection, which is why the end of the test sets both again.
    data::PgConnection::setLockWait(kLockWait);
    int notes = 0;
    data::Connection::setWaitNotice([&] {
        ++notes;
        toolkit::showWaitNote();
    });
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    // Taken before the lock and before the save, so that comparing it afterwards shows whether the
    // refused save changed a row.
    const QStringList before = bookRows(db);

    // An administrator's psql holds the customer's balance row.
    ServerSession psql(db.path());
    // A row lock taken with FOR UPDATE lasts until its transaction ends. Without the BEGIN it
    // would be gone as soon as the SELECT finished, and the save would meet nothing. Plain reads
    // still pass; an update of the balance row has to wait.
    psql.value("BEGIN");
    psql.value("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001' FOR UPDATE");
    MsgBoxCatcher boxes;
    QElapsedTimer waited;
    waited.start();
    buttonOf(w.get(), "cmdSave")->click();
    const qint64 elapsed = waited.elapsed();
    QCOMPARE(notes, 1);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("presos por outra conexão")) &&
                 boxes.lastText().contains(QStringLiteral("nada foi gravado")),
             qPrintable(boxes.lastText()));
    // kLockWait is in seconds and elapsed in milliseconds, so the accepted range is 1000 up to,
    // but not including, 6000. The lower bound proves that the save really waited, the upper one
    // that it gave up by itself, since the lock is still held here.
    QVERIFY2(elapsed >= kLockWait * 1000 && elapsed < kLockWait * 1000 + 5000,
             qPrintable(QString::number(elapsed)));
    QCOMPARE(bookRows(db), before);

    // Once the row is let go the same voucher saves.
    psql.value("ROLLBACK");
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units("1750")));
    // The notice refers to the local counter, so it is replaced with an empty one before that
    // counter goes out of scope.
    data::Connection::setWaitNotice({});
    data::PgConnection::setLockWait(10);
}

void TestPostingRaces::a_customer_another_clerk_opens_is_listed_when_the_window_opens_again() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    auto w = openWindow();
    QCOMPARE(listed(customers(w.get())), QStringList{"2004001"});
    // Another clerk's program opens an account.
    auto other = data::Connection::open(db.path());
    other->execute(QStringLiteral("INSERT INTO tblCustomers (CustomerID, FirstName, AccountNo) "
                                  "VALUES ('2004002', 'RUI', 'CC-2')"));
    // The account is opened with a balance of 0 so that the deposit below has a row to add to: 0 +
    // 40 = 40.
    other->execute(QStringLiteral("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) "
                                  "VALUES ('2004002', 'CC-2', 0)"));
    // The old window is destroyed first. With the assignment alone, the new window would be opened
    // while the old one still existed, because the right-hand side is evaluated before the old
    // pointer is released.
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

// With 1 failure the first attempt is turned away and the second passes. 1000 stands for more
// attempts than the program makes, so that save ends in a refusal.
void TestPostingRaces::a_write_that_another_clerk_stood_in_the_way_of_is_run_again_data() {
    QTest::addColumn<int>("failures"); // how many attempts the server turns away
    QTest::addColumn<bool>("saved");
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
    db.exec(QStringLiteral("CREATE FUNCTION met_another() RETURNS trigger LANGUAGE plpgsql AS $$ "
                           "BEGIN IF nextval('attempts') <= %1 THEN RAISE EXCEPTION 'conflito' "
                           "USING ERRCODE = '40001'; END IF; RETURN NEW; END $$")
                .arg(failures));
    // The trigger fires on the balance update, so a failing attempt is stopped inside the
    // posting's transaction. Any rows that attempt had already written must vanish with it.
    db.exec(QStringLiteral("CREATE TRIGGER met BEFORE UPDATE ON tblBalances FOR EACH ROW EXECUTE "
                           "FUNCTION met_another()"));
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();

    // A save that succeeds on a later attempt is silent and stored once: exactly one deposit and
    // one ledger row, and 250 added a single time. A save that never succeeds tells the clerk once
    // and leaves the 1500 alone.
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

// Sorts each deposit by what the clerk was told, then compares those lists with the books. What
// matters is that the answer given matches what was stored, even when the connection ends in the
// middle of a save.
void TestPostingRaces::a_clerk_whose_connections_are_ended_again_and_again_posts_once_it_stops() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    auto w = openWindow();
    MsgBoxCatcher boxes;

    // An administrator ends every connection of the program 25 times in 1.5 s while the clerk
    // posts deposits of 10 one after another.
    std::atomic<bool> ending = true;
    std::jthread administrator([&] {
        // The thread opens a session of its own. The query picks its victims by database and
        // application name, so sessions of other databases on the server are left alone.
        ServerSession admin(db.path());
        for (int i = 0; i < 25; ++i) {
            admin.value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                        "datname = current_database() AND application_name = 'caixolo'");
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        ending = false;
    });
    // Each deposit is told by its description.
    QStringList acknowledged, refused, unsure;
    // The loop runs as long as connections are being ended; the limit of 2000 keeps it finite in
    // any case.
    for (int save = 0; ending && save < 2000; ++save) {
        const int before = boxes.count();
        // The number makes each description unique. It is already in capitals, so the window's
        // upper-casing leaves it equal to the stored Narration it is compared with.
        const QString code = QStringLiteral("DEPOSITO %1").arg(save);
        fillVoucher(w.get(), "2004001", "10", code);
        const int told = boxes.count();
        // Each failed action is told once (the new voucher's code, the customer's look-up); a
        // voucher not wholly entered is entered again.
        QVERIFY2(told - before <= 2, qPrintable(boxes.texts().join(u'\n')));
        // A number skipped here was never saved and goes into none of the lists, so finding it in
        // the books later would fail the test.
        if (told > before) continue;
        buttonOf(w.get(), "cmdSave")->click();
        QVERIFY2(boxes.count() - told <= 1, qPrintable(boxes.texts().join(u'\n')));
        // No message means the deposit counts as stored. A message with "confira se" asks the
        // clerk to check, so that deposit may or may not be in the books; any other message is a
        // refusal and the deposit must not be there.
        if (boxes.count() == told)
            acknowledged << code;
        else if (boxes.count() > told && boxes.lastText().contains(QStringLiteral("confira se")))
            unsure << code;
        else if (boxes.count() > told)
            refused << code;
    }
    // Waits until no more connections will be ended, also when the loop stopped at its limit, so
    // the last deposit runs undisturbed.
    administrator.join();
    // Without at least one refusal the run would have proved nothing about ended connections.
    QVERIFY2(!refused.isEmpty(), "no posting met an ended connection");
    for (const QString &text : boxes.texts())
        QVERIFY2(text.contains(QStringLiteral("conexão com o servidor")), qPrintable(text));

    // Now the clerk posts as usual, told nothing.
    boxes.clear();
    fillVoucher(w.get(), "2004001", "10", QStringLiteral("DEPOSITO FINAL"));
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(), QStringList());
    acknowledged << QStringLiteral("DEPOSITO FINAL");

    // The books are exact: every acknowledged deposit is there once, none refused is, each with
    // its ledger row, and the balance is their sum.
    const QStringList saved = [&] {
        QStringList codes;
        for (const QVariant &v : db.column("SELECT Narration FROM tblDeposits"))
            codes << v.toString();
        return codes;
    }();
    for (const QString &code : acknowledged)
        QVERIFY2(saved.count(code) == 1, qPrintable(code));
    for (const QString &code : refused)
        QVERIFY2(!saved.contains(code), qPrintable(code));
    // An unsure deposit may be present or absent, so this direction accepts it, while the two
    // loops above do not mention it.
    for (const QString &code : saved)
        QVERIFY2(acknowledged.contains(code) || unsure.contains(code), qPrintable(code));
    QCOMPARE(db.count("tblTransactions"), int(saved.size()));
    // The sum is taken over the deposits found in the books, not over the acknowledged ones,
    // because unsure ones may have been stored. With 40 saved, the balance must be 1500 + 10 * 40
    // = 1900.
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'"),
             QVariant(TestDatabase::units(QString::number(1500 + 10 * saved.size()))));
}

QTEST_MAIN(TestPostingRaces)
#include "tst_posting_races.moc"
