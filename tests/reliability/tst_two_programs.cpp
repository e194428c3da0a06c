/*
 * Runs several programs against one database and checks that none loses, overwrites or half-sees
 * the work of another. Each test fills a TestDatabase and starts children whose first argument
 * picks their role: posting deposits, transferring or editing one row. Posting and transferring
 * children say "ready" and wait for "go", so that their writing overlaps. They report through
 * their exit code, and the parent then compares the database with the logs, the expected balances
 * and the books' own checks. The stale edit tests make the parent itself the second writer.
 */
#include "MsgBoxCatcher.h"
#include "ServerSession.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "books/BalanceCheck.h"
#include "books/TransferCheck.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "forms/acctypes/frmAccTypes.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "reliability_helper.h"
#include "toolkit/ComboBox.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <tuple>

// Copies of the program on one database: postings wait for each other instead of failing or
// overwriting, and a stale edit is refused.
class tst_two_programs : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void deposits_from_programs_at_once_all_count_data();
    void deposits_from_programs_at_once_all_count();
    void programs_transferring_opposite_ways_at_once_leave_exact_balances();
    void a_session_ended_by_sair_seals_its_postings_first();
    void checks_beside_clerks_posting_or_an_interest_run_find_nothing_data();
    void checks_beside_clerks_posting_or_an_interest_run_find_nothing();
    void later_save_of_the_same_row_is_refused_and_the_earlier_kept_data();
    void later_save_of_the_same_row_is_refused_and_the_earlier_kept();
};

namespace {

const QString kCustomer = QStringLiteral("2004001");
// The conflict message, after the name of what was changed ("O registro", "O tipo de conta").
const QString kConflict = QStringLiteral(
    " foi alterado por outro usuário desde que foi lido; nada foi gravado. Confira os dados e "
    "tente de novo.");

// Child "post": database, log, first code, count, seed, customer. Waits for "go" on its input,
// then posts that many deposits to the customer through the deposit window as a clerk does, typing
// its own codes, and logs each, after the real start-up with every window open, and ends with
// "&Sair" once it has said "quitting"; a message box (an error that reached the clerk) ends it with
// code 2.
int postDeposits(const QStringList &args) {
    // Set up before the start-up, so that a message raised while starting counts as a failure too.
    MsgBoxCatcher boxes;
    Main *frame = reliability::startSession(args.at(1));
    // The exit codes tell the failures apart: 4 when the start-up fails, 3 when the input closes
    // before "go", 2 when a message reached the clerk.
    if (!frame) return 4;
    reliability::PostingLog log(args.at(2));
    const int first = args.at(3).toInt();
    const int count = args.at(4).toInt();
    QRandomGenerator random(args.at(5).toUInt());
    // The window is opened before "ready", so the time it takes to load does not eat into the
    // stretch in which the programs compete.
    QWidget *w = frame->openWindow(QStringLiteral("frmDeposits"));
    std::puts("ready");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin)) return 3;
    for (int n = 0; n < count && boxes.count() == 0; ++n) {
        // Units are ten-thousandths, so the amounts run from 0.0001 to 999.9999. The code is the
        // first code plus the round, which keeps codes unique within one program.
        const reliability::LoggedPosting p{books::Kind::Deposit, QString::number(first + n),
                                           args.at(6), random.bounded(1, 10'000'000),
                                           QStringLiteral("DEPOSITO %1").arg(first + n)};
        reliability::typeVoucher(*w, p);
        // Only a deposit that raised no message is logged. The parent expects every logged posting
        // in the database, so logging a refused one would be reported as a lost posting.
        if (boxes.count() == 0) log.append(p);
    }
    if (boxes.count() == 0) {
        std::puts("quitting");
        std::fflush(stdout);
        // A click that came back would fall through to the return of 2 below, so exit code 0 shows
        // that the quit itself ended the program.
        frame->findChild<QAbstractButton *>(QStringLiteral("cmdQuit"))->click(); // ends, 0
    }
    std::fprintf(stderr, "the clerk was told: %s\n", qPrintable(boxes.texts().join(u'\n')));
    return 2;
}

// Child "transfer": database, from, to, amount, count, tag. Waits for "go" on its input, then
// makes that many transfers in the transfer window as a clerk does, after the real start-up; a
// message other than the transfer's own ends it with code 2.
int transferMoney(const QStringList &args) {
    MsgBoxCatcher boxes;
    Main *frame = reliability::startSession(args.at(1));
    if (!frame) return 4;
    frame->Toolbar1_ButtonMenuClick(QStringLiteral("transfer"));
    QWidget *w = frame->openWindow(QStringLiteral("frmTransfer"));
    if (!w) return 4;
    auto *amount = w->findChild<QLineEdit *>(QStringLiteral("txtAmount"));
    std::puts("ready");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin)) return 3;
    for (int n = 0; n < args.at(5).toInt(); ++n) {
        w->findChild<toolkit::ComboBox *>(QStringLiteral("cboFromCustomer"))->setText(args.at(2));
        w->findChild<toolkit::ComboBox *>(QStringLiteral("cboToCustomer"))->setText(args.at(3));
        // Typed keys are added to what the box already holds: a 10 left from the last round and a
        // new 10 would make 1010.
        amount->clear();
        QTest::keyClicks(amount, args.at(4));
        w->findChild<QLineEdit *>(QStringLiteral("txtNarration"))
            ->setText(QStringLiteral("LOTE %1 %2").arg(args.at(6)).arg(n));
        w->findChild<QAbstractButton *>(QStringLiteral("cmdSave"))->click();
        // Each successful transfer shows one message of its own, and the catcher keeps counting
        // across rounds, so after the third save (n = 2) there must be exactly 3. A missing
        // message fails as well as an extra one.
        if (boxes.count() != n + 1 ||
            !boxes.lastText().startsWith(QStringLiteral("Transferência nº"))) {
            std::fprintf(stderr, "the clerk was told: %s\n", qPrintable(boxes.texts().join(u'\n')));
            return 2;
        }
    }
    return 0;
}

// Child "edit": database, table, condition on one row, its key, column, new text. Saves it at
// once.
int editRow(const QStringList &args) {
    try {
        reliability::openModuleDatabase(args.at(1));
        // The cursor is opened on the one row that the condition and its bound key select.
        // Reading, changing and saving follow at once, which leaves hardly any time for another
        // writer in between.
        auto cursor = data::Cursor::open(Mdl::cnDatabase, {args.at(2), args.at(3), {args.at(4)}});
        cursor->setValue(args.at(5), args.at(6));
        cursor->update();
    } catch (const data::Error &e) {
        std::fprintf(stderr, "edit refused: %s\n", qPrintable(e.message()));
        return 2;
    }
    return 0;
}

// Any first word other than "post" or "transfer" is taken as an edit, so a new role has to be
// tested for before the last return.
int child(const QStringList &args) {
    if (args.value(0) == QLatin1String("post")) return postDeposits(args);
    if (args.value(0) == QLatin1String("transfer")) return transferMoney(args);
    return editRow(args);
}

} // namespace

void tst_two_programs::deposits_from_programs_at_once_all_count_data() {
    // The length of the list is the number of programs started, and a repeated customer means that
    // several programs update the same balance.
    QTest::addColumn<QStringList>("customers"); // each program's
    QTest::newRow("two programs, one customer") << QStringList{kCustomer, kCustomer};
    const QString other = QStringLiteral("2004002");
    QTest::newRow("four programs, two to one customer")
        << QStringList{kCustomer, kCustomer, other, QStringLiteral("2004003")};
}

void tst_two_programs::deposits_from_programs_at_once_all_count() {
    QFETCH(QStringList, customers);
    TestDatabase db;
    // A customer shared by several programs must be added to the database only once.
    QStringList distinct = customers;
    distinct.removeDuplicates();
    for (const QString &c : distinct)
        db.addCustomer(c, QStringLiteral("Ana"), QStringLiteral("9") + c, QStringLiteral("1000"));
    const int each = reliability::count("deposits by each program", 2500, 2500);
    QStringList logs;
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < int(customers.size()); ++i) {
        logs << db.folder() + QStringLiteral("/%1.log").arg(i);
        // Each program gets its own block of codes: with 2500 deposits the first uses 1001 to 3500
        // and the second 101001 to 103500. The overlap query below tells the programs apart by
        // these blocks, so a count above 98999 would run the first into the block of the second.
        children.push_back(reliability::startChild(
            {QStringLiteral("post"), db.path(), logs[i], QString::number(1001 + i * 100000),
             QString::number(each), QString::number(QRandomGenerator::global()->generate()),
             customers[i]}));
        QVERIFY2(reliability::waitUntilReady(*children.back()), "a posting program did not start");
    }
    // Nobody is released until all have said "ready"; otherwise the first program could finish
    // before the last had started.
    for (auto &c : children) {
        c->write("go\n");
        QVERIFY(c->waitForBytesWritten(10000));
    }
    for (auto &c : children) {
        QVERIFY(c->waitForFinished(400000));
        QCOMPARE(c->exitStatus(), QProcess::NormalExit);
        QCOMPARE(c->exitCode(), 0); // no refusal reached any clerk
    }
    QList<reliability::LoggedPosting> logged;
    for (const QString &log : logs)
        logged += reliability::PostingLog::read(log);
    // Two programs of 2500 deposits must give 5000 log entries and 5000 vouchers. The log count
    // shows that each clerk got through the whole batch, the table count that no voucher was lost
    // or doubled.
    QCOMPARE(int(logged.size()), int(customers.size()) * each);
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), int(customers.size()) * each);
    for (const QString &c : distinct) {
        // The expected balance is the opening 1000 plus each logged deposit to this customer,
        // whichever program made it. If one program overwrote the balance written by another, the
        // stored figure would fall short.
        qint64 expected = TestDatabase::units(QStringLiteral("1000"));
        for (const auto &p : logged)
            if (p.customerId == c) expected += p.units;
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT Balance FROM tblBalances WHERE CustomerID = ?"), {c})
                .toLongLong(),
            expected);
    }
    // The first two programs were posting while the other was: each has a voucher after the
    // other's first.
    QVERIFY2(db.scalar(QStringLiteral(
                           "SELECT (SELECT max(rowid) FROM tblDeposits WHERE CAST(TransactionID AS "
                           "INTEGER) < 100000) > (SELECT min(rowid) FROM tblDeposits WHERE "
                           "CAST(TransactionID AS INTEGER) BETWEEN 100000 AND 199999) AND (SELECT "
                           "max(rowid) FROM tblDeposits WHERE CAST(TransactionID AS INTEGER) "
                           "BETWEEN 100000 AND 199999) > (SELECT min(rowid) FROM tblDeposits WHERE "
                           "CAST(TransactionID AS INTEGER) < 100000)"))
                     .toLongLong() != 0,
             "the programs did not post at the same time");
    const QStringList violations =
        reliability::ledgerViolations(db) + reliability::missingPostings(db, logged);
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
    // Each program's postings were sealed before "&Sair" ended it.
    QCOMPARE(reliability::historyFindings(db), QStringList());
}

void tst_two_programs::programs_transferring_opposite_ways_at_once_leave_exact_balances() {
    TestDatabase db;
    const QString other = QStringLiteral("2004002");
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"),
                   QStringLiteral("1000"));
    db.addCustomer(other, QStringLiteral("Rui"), QStringLiteral("92004002"),
                   QStringLiteral("1000"));
    const int each = reliability::count("transfers by each program", 150, 150);
    // One program sends 10 at a time, the other 7 back.
    std::vector<std::unique_ptr<QProcess>> children;
    // The two programs work on the same pair of balances from opposite ends, the case in which two
    // writers could end up waiting for each other. The amounts differ so that the final balances
    // depend on the number of transfers; equal amounts would cancel out.
    for (const auto &[from, to, amount, tag] :
         {std::tuple{kCustomer, other, "10", "A"}, std::tuple{other, kCustomer, "7", "B"}}) {
        children.push_back(reliability::startChild({QStringLiteral("transfer"), db.path(), from, to,
                                                    QLatin1String(amount), QString::number(each),
                                                    QLatin1String(tag)}));
        QVERIFY2(reliability::waitUntilReady(*children.back()), "a transfer program did not start");
    }
    for (auto &c : children) {
        c->write("go\n");
        QVERIFY(c->waitForBytesWritten(10000));
    }
    for (auto &c : children) {
        QVERIFY(c->waitForFinished(400000));
        QCOMPARE(c->exitStatus(), QProcess::NormalExit);
        QCOMPARE(c->exitCode(), 0); // no refusal, no wait left unresolved
    }
    QCOMPARE(db.count(QStringLiteral("tblTransfers")), 2 * each);
    const QString balance = QStringLiteral("SELECT Balance FROM tblBalances WHERE CustomerID = ?");
    // Each pair of transfers takes 10 from the first customer and returns 7, a net loss of 3. With
    // 150 transfers by each program the balances end at 1000 - 450 = 550 and 1000 + 450 = 1450.
    QCOMPARE(db.scalar(balance, {kCustomer}).toLongLong(),
             TestDatabase::units(QString::number(1000 - 3 * each)));
    QCOMPARE(db.scalar(balance, {other}).toLongLong(),
             TestDatabase::units(QString::number(1000 + 3 * each)));
    // Each program wrote after the other's first.
    QVERIFY2(db.scalar(QStringLiteral(
                           "SELECT (SELECT max(rowid) FROM tblWithdrawals WHERE Narration LIKE "
                           "'%LOTE A %') > (SELECT min(rowid) FROM tblWithdrawals WHERE Narration "
                           "LIKE '%LOTE B %') AND (SELECT max(rowid) FROM tblWithdrawals WHERE "
                           "Narration LIKE '%LOTE B %') > (SELECT min(rowid) FROM tblWithdrawals "
                           "WHERE Narration LIKE '%LOTE A %')"))
                     .toLongLong() != 0,
             "the programs did not transfer at the same time");
    QCOMPARE(reliability::ledgerViolations(db), QStringList());
    std::vector<books::Finding> findings;
    books::checkTransfers(*data::Connection::open(db.path()), findings);
    QVERIFY(findings.empty());
    QCOMPARE(reliability::historyFindings(db), QStringList());
}

void tst_two_programs::checks_beside_clerks_posting_or_an_interest_run_find_nothing_data() {
    QTest::addColumn<bool>("interest"); // an interest run of every customer, else three clerks
    QTest::newRow("three clerks posting") << false;
    QTest::newRow("an interest run") << true;
}

void tst_two_programs::checks_beside_clerks_posting_or_an_interest_run_find_nothing() {
    QFETCH(bool, interest);
    TestDatabase db;
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Poupança"), QStringLiteral("0"),
                      QStringLiteral("6"));
    // The interest run needs many customers to last long enough for checks to fall inside it; the
    // clerks need one customer each.
    const int customers = interest ? 150 : 3;
    for (int i = 0; i < customers; ++i) {
        const QString id = QString::number(2004001 + i);
        db.addCustomer(id, QStringLiteral("Ana"), QStringLiteral("9") + id, QStringLiteral("1000"),
                       QStringLiteral("Poupança"));
    }
    db.seal();
    std::vector<std::unique_ptr<QProcess>> children;
    if (interest) {
        children.push_back(std::make_unique<QProcess>());
        // This starts the program itself with command line options instead of a child role, so
        // there is no "ready" or "go". The checks begin while it may still be starting.
        children.back()->start(QDir(QCoreApplication::applicationDirPath()).filePath("../caixolo"),
                               {"--post-interest", "2026-11-01", "2026-11-30", "--date",
                                "2026-12-01", "--database", db.path()});
    } else {
        for (int i = 0; i < 3; ++i) {
            children.push_back(reliability::startChild(
                {QStringLiteral("post"), db.path(), db.folder() + QStringLiteral("/%1.log").arg(i),
                 QString::number(1001 + i * 100000), QStringLiteral("150"), QStringLiteral("7"),
                 QString::number(2004001 + i)}));
            QVERIFY(reliability::waitUntilReady(*children.back()));
        }
        for (auto &c : children) {
            c->write("go\n");
            QVERIFY(c->waitForBytesWritten(10000));
        }
    }
    // Twenty checks at least, and more while the others write.
    const auto writing = [&] {
        // A process that is still starting counts as writing too, because only NotRunning is left
        // out.
        return std::any_of(children.begin(), children.end(),
                           [](const auto &c) { return c->state() != QProcess::NotRunning; });
    };
    auto connection = data::Connection::open(db.path());
    QStringList found;
    int checks = 0;
    // If the writers end during check 12, the loop still goes on to 20; if they are still busy it
    // continues with them, up to 5000 checks, and the wait below covers the rest.
    for (; checks < 20 || (writing() && checks < 5000); ++checks) {
        // QProcess learns that a child has ended through the event loop. Without this call state()
        // would go on saying that it runs, and the loop would go to its upper limit.
        QCoreApplication::processEvents();
        for (const books::Finding &f : books::checkBooks(*connection))
            if (f.disagrees()) found << f.toLine();
    }
    for (auto &c : children) {
        // waitForFinished returns false for a process that has already ended, so it is called only
        // for those still running.
        if (c->state() != QProcess::NotRunning) QVERIFY(c->waitForFinished(400000));
        QCOMPARE(c->exitStatus(), QProcess::NormalExit);
        QCOMPARE(c->exitCode(), 0);
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 10).join(u'\n')));
    // Guards against a pass in which nothing was written: the interest run must leave at least 150
    // rows, one for each customer, and the clerks at least 3 deposits.
    QVERIFY(db.count(interest ? QStringLiteral("tblInterestRuns")
                              : QStringLiteral("tblDeposits")) >= customers);
}

void tst_two_programs::a_session_ended_by_sair_seals_its_postings_first() {
    if (!TestDatabase::onServer()) QSKIP("a file seals before each commit");
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    // Another seal holds the end of the chain until the clerk has pressed "&Sair".
    ServerSession holder(db.path());
    holder.value("BEGIN");
    // The row lock lasts until the COMMIT below. The session has to post its three deposits and
    // say "quitting" while the lock is held, so posting must not wait for the seal; only the end
    // of the session may.
    holder.value("SELECT Sealed FROM tblHistorySeal FOR UPDATE");
    auto session = reliability::startChild(
        {QStringLiteral("post"), db.path(), db.folder() + QStringLiteral("/posted.log"),
         QStringLiteral("1001"), QStringLiteral("3"), QStringLiteral("1"), kCustomer});
    QVERIFY(reliability::waitUntilReady(*session));
    session->write("go\n");
    QVERIFY(session->waitForBytesWritten(10000));
    QVERIFY(reliability::waitUntilSays(*session, "quitting"));
    // Released only after "quitting". The session must then seal what it posted before it exits,
    // or the history check at the end would find unsealed postings.
    holder.value("COMMIT");
    QVERIFY(session->waitForFinished(60000));
    QCOMPARE(session->exitCode(), 0);
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 3);
    QCOMPARE(reliability::historyFindings(db), QStringList());
}

void tst_two_programs::later_save_of_the_same_row_is_refused_and_the_earlier_kept_data() {
    QTest::addColumn<QString>("through");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("condition"); // on the row of the key
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("box"); // the window's box for that column
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("later");
    // Both tables are tried through a bare cursor and through the window a clerk uses, which makes
    // four rows.
    for (const char *through : {"cursor", "window"}) {
        QTest::newRow(qPrintable(QStringLiteral("account type, %1").arg(QLatin1String(through))))
            << QString::fromLatin1(through) << QStringLiteral("tblAccTypes")
            << QStringLiteral("AccountID = ?") << QStringLiteral("AccountName")
            << QStringLiteral("txtAccountName") << QStringLiteral("Poupança Ouro")
            << QStringLiteral("Poupança Prata");
        QTest::newRow(qPrintable(QStringLiteral("ledger row, %1").arg(QLatin1String(through))))
            << QString::fromLatin1(through) << QStringLiteral("tblTransactions")
            << QStringLiteral("Code = ?") << QStringLiteral("Debit") << QStringLiteral("txtDebit")
            << QStringLiteral("50") << QStringLiteral("5000");
    }
}

void tst_two_programs::later_save_of_the_same_row_is_refused_and_the_earlier_kept() {
    QFETCH(QString, through);
    QFETCH(QString, table);
    QFETCH(QString, condition);
    QFETCH(QString, column);
    QFETCH(QString, box);
    QFETCH(QString, earlier);
    QFETCH(QString, later);
    TestDatabase db;
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Poupança"), QStringLiteral("100"));
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    db.addLedgerRow(kCustomer, QStringLiteral("92004001"), QStringLiteral("2026-12-01"),
                    QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1500"));
    const bool accountType = table == QLatin1String("tblAccTypes");
    // The ledger row gets its Code from the database, so the key is read back; the set-up adds
    // just one such row.
    const QString key =
        accountType ? QStringLiteral("1001")
                    : db.scalar(QStringLiteral("SELECT Code FROM tblTransactions")).toString();
    // Runs a whole second program that saves the earlier value and ends. It returns true only on
    // exit code 0, so the save is known to be complete before the later one is tried.
    auto otherSaves = [&] {
        auto other = reliability::startChild(
            {QStringLiteral("edit"), db.path(), table, condition, key, column, earlier});
        return other->waitForFinished(60000) && other->exitCode() == 0;
    };

    // Stays unset if the later save goes through, and then the comparison with the conflict
    // message fails.
    QString refusal;
    if (through == QLatin1String("cursor")) {
        reliability::openModuleDatabase(db.path());
        auto mine = data::Cursor::open(Mdl::cnDatabase, {table, condition, {key}});
        // The row must be read before otherSaves runs, since the conflict is between the values
        // read here and those stored later. The check also shows that the earlier text is a real
        // change to the row.
        QVERIFY(mine->text(column) != earlier); // this program has the row on screen
        QVERIFY(otherSaves());
        mine->setValue(column, later);
        // Only a ConflictError counts as the refusal; another kind of error is not caught here and
        // fails the test.
        try {
            mine->update();
        } catch (const data::ConflictError &e) {
            refusal = e.message();
        }
    } else {
        // The clerk has the row on screen, the other program saves it, then the clerk saves.
        MsgBoxCatcher boxes;
        std::unique_ptr<QWidget> w;
        if (accountType) {
            auto types = std::make_unique<frmAccTypes>();
            types->Form_Load();
            types->show();
            for (const char *name : {"cmdAdd", "cmdCancel", "cmdEdit"}) // edit opens on browse
                types->findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
            w = std::move(types);
        } else {
            auto correction = std::make_unique<frmTransaction>();
            correction->Form_Load();
            // The correction window loads the row here, before the other program changes it, so
            // what it shows is stale by the time of the save.
            correction->DisplayTransaction(key);
            correction->show();
            w = std::move(correction);
        }
        QVERIFY(otherSaves());
        w->findChild<QLineEdit *>(box)->setText(later);
        w->findChild<QAbstractButton *>(QStringLiteral("cmdSave"))->click();
        // The clerk must be told exactly once; no message would mean that the save went through in
        // silence.
        QCOMPARE(boxes.count(), 1);
        refusal = boxes.lastText();
    }
    // Only the end is compared, because the message begins with the name of what was changed,
    // which differs between the two tables.
    QVERIFY2(refusal.endsWith(kConflict), qPrintable(refusal));
    // The query has no condition, so it relies on the table holding just the row under test.
    const QVariant stored = db.scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table));
    // A debit is stored in units, so the earlier 50 must read 500000, while the refused 5000 would
    // read 50000000. The account name is compared as plain text.
    QCOMPARE(accountType ? stored.toString() : QString::number(stored.toLongLong()),
             accountType ? earlier : QString::number(TestDatabase::units(earlier)));
}

RELIABILITY_MAIN(tst_two_programs, child)
#include "tst_two_programs.moc"
