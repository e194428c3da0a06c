#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "books/CustomerStore.h"
#include "books/Interest.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "reliability_helper.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>

// A posting acknowledged to the clerk survives a kill at any moment, and a kill never leaves a
// posting half-written.
class tst_kill_posting : public QObject {
    Q_OBJECT
private slots:
    void random_kills_lose_nothing_and_leave_nothing_half_written();
    void random_kills_while_opening_accounts_leave_no_customer_without_balance();
    void immediate_server_stops_mid_posting_lose_no_acknowledged_posting();
    void file_left_by_a_crash_during_a_checkpoint_opens_whole();
    void kills_while_a_checkpoint_writes_the_file_lose_nothing_data();
    void kills_while_a_checkpoint_writes_the_file_lose_nothing();
    void an_interest_run_killed_midway_is_completed_at_the_next_start();
    void program_closed_the_usual_way_ends_cleanly();
};

namespace {

constexpr int kCustomers = 20;
// Staying below 1000 keeps run * 1000 + n unique across runs: run 1 uses 1001 to 1999 and run 2
// begins at 2001. A child that gets through all of them ends by itself, which killAtRandom reports
// as a violation.
constexpr int kPostingsPerRun = 999;

// Counts from zero: 0 gives 2004001 and 19, the last of the twenty, gives 2004020.
QString customerCode(int i) {
    return QString::number(2004001 + i);
}

// A child's work after the real start-up with every window open: says "ready", then works until
// killed. Arguments: database, log, run number, seed. A refusal ends it with code 2.
int untilKilled(
    const QStringList &args,
    const std::function<void(reliability::PostingLog &, int, QRandomGenerator &)> &work) {
    MsgBoxCatcher boxes; // answers what the windows say as they load
    try {
        // A failed start returns before "ready" is printed, so the parent does not take it for a
        // working child.
        if (!reliability::startSession(args.at(1))) return 3;
        reliability::PostingLog log(args.at(2));
        // The seed comes from the parent, so the choices of a run depend on its arguments alone.
        QRandomGenerator random(args.at(4).toUInt());
        std::puts("ready");
        // Without the flush the word would stay in the pipe's buffer and the parent would wait in
        // vain while the work went on.
        std::fflush(stdout);
        work(log, args.at(3).toInt(), random);
    } catch (const data::Error &e) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(e.message()));
        // The test that stops the server expects exactly this code, which tells a reported refusal
        // from a crash and from a failed start.
        return 2;
    }
    return 0;
}

// Child "open": opens accounts as the customer window saves them, logging each one (as its
// opening deposit) once it is stored.
int openAccountsUntilKilled(const QStringList &args) {
    return untilKilled(args, [](reliability::PostingLog &log, int run, QRandomGenerator &random) {
        books::CustomerStore store(*Mdl::cnDatabase);
        for (int n = 1; n <= kPostingsPerRun; ++n) {
            const QString code = QString::number(3000000 + run * 1000 + n);
            books::CustomerFields f;
            f.customerId = code;
            f.firstName = QStringLiteral("CLIENTE");
            f.lastName = QStringLiteral("RUN %1").arg(run);
            f.accountNo = QStringLiteral("9") + code;
            f.dateJoined = QDate(2026, 12, 22);
            f.openingBalance = data::Money::fromTenThousandths(random.bounded(1, 50'000'000));
            f.accountType = QStringLiteral("Poupança");
            store.add(f);
            log.append({books::Kind::Deposit, code, code, f.openingBalance.tenThousandths(),
                        QStringLiteral("ABERTURA")});
        }
    });
}

// Child "post": posts deposits and withdrawals for the twenty customers until killed, logging
// each posting once Post has returned. With a sixth argument "pauses", the clerk leaves the
// windows' event loop idle for a moment after every eighth posting.
int postUntilKilled(const QStringList &args) {
    const bool pauses = args.value(5) == QLatin1String("pauses");
    return untilKilled(args, [pauses](reliability::PostingLog &log, int run,
                                      QRandomGenerator &random) {
        for (int n = 1; n <= kPostingsPerRun; ++n) {
            if (pauses && n % 8 == 0) {
                QEventLoop idle;
                QTimer::singleShot(250, &idle, &QEventLoop::quit);
                idle.exec();
            }
            const reliability::LoggedPosting p{
                random.bounded(3) == 0 ? books::Kind::Withdrawal : books::Kind::Deposit,
                QString::number(run * 1000 + n), customerCode(random.bounded(kCustomers)),
                random.bounded(1, 50'000'000), QStringLiteral("RUN %1 POSTING %2").arg(run).arg(n)};
            reliability::post(p);
            log.append(p);
        }
    });
}

} // namespace

namespace {

// Starts the child role again and again and kills it at a random moment once it is working; the
// audit runs after each kill. Stops at the first run that leaves a violation. On a slow disk a
// run may be killed before it stores anything, so runs go on (up to three times the kills asked)
// until the log holds at least as many acknowledged writes as kills.
QStringList killAtRandom(TestDatabase &db, const QString &role, const QString &logPath, int kills,
                         const std::function<QStringList()> &audit) {
    QRandomGenerator random(QRandomGenerator::global()->generate());
    int killed = 0;
    QStringList violations;
    // The log is read from disk at each call, because the children write it and the parent keeps
    // no count of its own.
    auto enoughLogged = [&] { return reliability::PostingLog::read(logPath).size() >= kills; };
    // With 100 kills asked, runs 1 to 100 take place in any case, and runs 101 to 300 only while
    // the log holds fewer than 100 entries. A violation ends the loop at once and leaves the
    // database as that kill left it.
    for (int run = 1;
         violations.isEmpty() && (run <= kills || (run <= 3 * kills && !enoughLogged())); ++run) {
        auto child = reliability::startChild(
            {role, db.path(), logPath, QString::number(run), QString::number(random.generate())});
        if (!reliability::waitUntilReady(*child))
            return {QStringLiteral("the child did not start")};
        // Anything from 0 to just under 40 milliseconds, so kills fall before, during and between
        // writes.
        QThread::usleep(random.bounded(40'000));
        ::kill(pid_t(child->processId()), SIGKILL);
        // The child must be gone before its exit status means anything and before the audit reads
        // what it left.
        child->waitForFinished(30000);
        // Qt reports a process ended by SIGKILL as a crash. A normal exit means that the child
        // stopped before the kill, through a refusal (code 2) or by running out of work (code 0),
        // and so proves nothing about kills.
        if (child->exitStatus() == QProcess::CrashExit)
            ++killed;
        else
            violations << QStringLiteral("run %1 ended by itself with code %2")
                              .arg(run)
                              .arg(child->exitCode());
        violations << audit();
    }
    std::printf("reliability: %s: kills %d, logged %d, violations %d\n", qPrintable(role), killed,
                int(reliability::PostingLog::read(logPath).size()), int(violations.size()));
    return violations;
}

} // namespace

void tst_kill_posting::random_kills_lose_nothing_and_leave_nothing_half_written() {
    TestDatabase db;
    // The customers start with different balances, from 1000 for the first to 1190 for the
    // twentieth.
    for (int i = 0; i < kCustomers; ++i)
        db.addCustomer(customerCode(i), QStringLiteral("Cliente"),
                       QStringLiteral("9") + customerCode(i), QString::number(1000 + 10 * i));
    const QString logPath = db.folder() + QStringLiteral("/postings.log");
    const int kills = reliability::count("kills mid-posting", 200, 100);
    // The audit looks both ways: the ledger must agree with itself, which shows up half-written
    // postings, and every logged posting must be found, which shows up lost ones.
    const QStringList violations = killAtRandom(db, QStringLiteral("post"), logPath, kills, [&] {
        return reliability::ledgerViolations(db) +
               reliability::missingPostings(db, reliability::PostingLog::read(logPath));
    });
    // Only the first 20 violations are shown, as one fault can upset many rows.
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
    std::printf("reliability: postings stored %d\n", db.count(QStringLiteral("tblTransactions")));
    // The runs may reach their limit with too little logged. The test then fails rather than
    // passing on kills that interrupted nothing.
    QVERIFY2(reliability::PostingLog::read(logPath).size() >= kills,
             "too few postings between the kills to prove anything");
}

// Starts without customers: every account in the database comes from a child, so each one was at
// risk of a kill.
void tst_kill_posting::random_kills_while_opening_accounts_leave_no_customer_without_balance() {
    TestDatabase db;
    const QString logPath = db.folder() + QStringLiteral("/accounts.log");
    const int kills = reliability::count("kills mid-account-opening", 60, 40);
    const QStringList violations = killAtRandom(db, QStringLiteral("open"), logPath, kills, [&] {
        QStringList out = reliability::ledgerViolations(db);
        const QVariantList stored =
            db.column(QStringLiteral("SELECT CustomerID FROM tblCustomers"));
        // Goes from the log to the table and not back, since an account stored just before the
        // kill may rightly be missing from the log.
        for (const auto &account : reliability::PostingLog::read(logPath))
            if (!stored.contains(account.customerId))
                out << QStringLiteral("opened account missing: %1").arg(account.customerId);
        return out;
    });
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
    QVERIFY2(reliability::PostingLog::read(logPath).size() >= kills,
             "too few accounts opened between the kills to prove anything");
}

namespace {

// SQLite keeps the numbers in its file and log headers with the highest byte first: 00 00 10 00
// reads as 4096. The cast to quint8 is needed because a plain char may be negative and would then
// set all the higher bits. The caller sees to it that four bytes exist at the offset.
quint32 bigEndian(const QByteArray &bytes, qint64 at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

// Copies the file and its write-ahead log as a crash leaves them while a checkpoint has written
// the new first page (whose header counts every page) but none of the pages after it.
void copyAsCutShortByCheckpoint(const QString &from, const QString &to) {
    QFile wal(from + QStringLiteral("-wal"));
    QVERIFY(wal.open(QIODevice::ReadOnly));
    const QByteArray log = wal.readAll();
    QFile source(from);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray file = source.readAll();
    // The log's header is 32 bytes long and holds the page size at offset 8.
    const qint64 pageSize = bigEndian(log, 8);
    QByteArray firstPage;
    // Each frame is a header of 24 bytes, beginning with the page number, followed by the page.
    // With pages of 4096 bytes the frames start at 32, 4152, 8272 and so on. The condition leaves
    // out a frame cut off at the end, and since later frames are newer, the last match is the page
    // to take.
    for (qint64 at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize)
        if (bigEndian(log, at) == 1) firstPage = log.mid(at + 24, pageSize);
    // If the log held no frame for page 1, the array is empty and the check stops here.
    QCOMPARE(firstPage.size(), pageSize);
    file.replace(0, int(pageSize), firstPage);
    // Offset 28 of the first page holds the size of the database in pages. Unless that exceeds the
    // real length, the copy would not show a checkpoint cut short, and the test would prove
    // nothing.
    QVERIFY2(bigEndian(file, 28) * pageSize > file.size(),
             "the header must count pages that the file does not hold yet");
    QFile target(to);
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(file);
    // The log goes along complete, as it is the only place where the missing pages still exist.
    QVERIFY(QFile::copy(from + QStringLiteral("-wal"), to + QStringLiteral("-wal")));
}

} // namespace

void tst_kill_posting::immediate_server_stops_mid_posting_lose_no_acknowledged_posting() {
    if (!TestDatabase::onServer()) QSKIP("a file has no server to stop");
    // The first word is the program and the rest are its arguments. An unset variable splits into
    // one empty word, which the size check below turns down.
    const QStringList crash = qEnvironmentVariable("CAIXOLO_TEST_SERVER_CRASH").split(u' ');
    QVERIFY2(crash.size() > 1, "CAIXOLO_TEST_SERVER_CRASH names no command");
    TestDatabase db;
    for (int i = 0; i < kCustomers; ++i)
        db.addCustomer(customerCode(i), QStringLiteral("Cliente"),
                       QStringLiteral("9") + customerCode(i), QString::number(1000 + 10 * i));
    const QString logPath = db.folder() + QStringLiteral("/postings.log");
    const int stops = reliability::count("immediate server stops mid-posting", 3, 3);
    QStringList violations;
    for (int run = 1; run <= stops && violations.isEmpty(); ++run) {
        const int before = int(reliability::PostingLog::read(logPath).size());
        // The run number serves as the seed too, so each run draws the same postings every time
        // the test is executed.
        auto child = reliability::startChild({QStringLiteral("post"), db.path(), logPath,
                                              QString::number(run), QString::number(run)});
        QVERIFY2(reliability::waitUntilReady(*child), "the posting program did not start");
        // Waits for at least 50 new entries, so that the stop meets a child in full work. After
        // 600 rounds of 50 milliseconds, about half a minute, it goes on regardless.
        for (int waited = 0;
             reliability::PostingLog::read(logPath).size() < before + 50 && waited < 600; ++waited)
            QThread::msleep(50);
        QCOMPARE(QProcess::execute(crash.first(), crash.mid(1)), 0);
        QVERIFY(child->waitForFinished(60000));
        // The clerk was told that the connection was lost, as a refusal, not a crash.
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        // Code 2 comes from the handler in untilKilled: the lost connection reached the child as a
        // data::Error.
        QCOMPARE(child->exitCode(), 2);
        // The test's own session went with the server.
        QVERIFY_THROWS_EXCEPTION(data::DatabaseError, db.count(QStringLiteral("tblDeposits")));
        violations << reliability::ledgerViolations(db) +
                          reliability::missingPostings(db, reliability::PostingLog::read(logPath));
    }
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
    std::printf("reliability: postings acknowledged before the stops %d\n",
                int(reliability::PostingLog::read(logPath).size()));
    // Each stop was to come after 50 acknowledged postings, so 3 stops call for at least 150
    // entries.
    QVERIFY(reliability::PostingLog::read(logPath).size() >= 50 * stops);
}

void tst_kill_posting::file_left_by_a_crash_during_a_checkpoint_opens_whole() {
    // Separate folders give the copy only the two files put there, with nothing left beside it by
    // the live connection.
    QTemporaryDir live, crashed;
    const QString path = live.filePath(QStringLiteral("dbBank.mdb"));
    data::Connection::open(path);
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
    // With automatic checkpoints off, this connection leaves the pages of the 3000 rows in the
    // log, which the copy depends on. The codes run from 2004001 to 2007000.
    QCOMPARE(sqlite3_exec(writer,
                          "PRAGMA wal_autocheckpoint=0;"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 3000) INSERT INTO tblCustomers (CustomerID, FirstName) "
                          "SELECT printf('%07d', 2004000 + i), 'CLIENTE' FROM n;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    const QString copy = crashed.filePath(QStringLiteral("dbBank.mdb"));
    // Copied while the writer is still open, because the last connection to close normally moves
    // the log into the file and deletes it.
    copyAsCutShortByCheckpoint(path, copy);
    sqlite3_close(writer);
    // A failed QVERIFY in the helper leaves only the helper, so the failure has to be looked for
    // here. The writer is closed first, so that this exit does not leave it open.
    if (QTest::currentTestFailed()) return;

    auto connection = data::Connection::open(copy);
    // All 3000 rows can appear only if opening the copy takes the missing pages from the log.
    QCOMPARE(connection->readRow(QStringLiteral("SELECT count(*) FROM tblCustomers"))->at(0),
             QVariant(qint64(3000)));
    QCOMPARE(connection->readRow(QStringLiteral("PRAGMA integrity_check"))->at(0),
             QVariant(QStringLiteral("ok")));
}

namespace {

// When the file itself was last written: in its log mode only a checkpoint writes it.
std::pair<qint64, qint64> lastWritten(const QString &path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

} // namespace

void tst_kill_posting::kills_while_a_checkpoint_writes_the_file_lose_nothing_data() {
    QTest::addColumn<QString>("pace");
    QTest::newRow("postings without a pause: the log written in a commit at its limit")
        << QString();
    QTest::newRow("a clerk's pauses: the log written while the program is idle")
        << QStringLiteral("pauses");
}

// A kill as soon as a checkpoint starts writing the log into the file, while the postings go on,
// loses no acknowledged posting and leaves the file whole.
void tst_kill_posting::kills_while_a_checkpoint_writes_the_file_lose_nothing() {
    if (TestDatabase::onServer()) QSKIP("a server has no checkpoints of the program's");
    QFETCH(QString, pace);
    TestDatabase db;
    for (int i = 0; i < kCustomers; ++i)
        db.addCustomer(customerCode(i), QStringLiteral("Cliente"),
                       QStringLiteral("9") + customerCode(i), QString::number(1000 + 10 * i));
    const QString logPath = db.folder() + QStringLiteral("/postings.log");
    const int kills = reliability::count("kills during a checkpoint", 20, 10);
    int caught = 0;
    for (int run = 1; run <= kills; ++run) {
        auto child = reliability::startChild({QStringLiteral("post"), db.path(), logPath,
                                              QString::number(run), QString::number(run), pace});
        QVERIFY2(reliability::waitUntilReady(*child), "the posting program did not start");
        // The first checkpoint once the child's postings are under way, caught as it writes.
        const qsizetype logged = reliability::PostingLog::read(logPath).size();
        QElapsedTimer waited;
        waited.start();
        while (reliability::PostingLog::read(logPath).size() < logged + 5 &&
               waited.elapsed() < 10000)
            QThread::msleep(1);
        const auto before = lastWritten(db.path());
        while (lastWritten(db.path()) == before && waited.elapsed() < 10000)
            ;
        if (lastWritten(db.path()) != before) ++caught;
        ::kill(pid_t(child->processId()), SIGKILL);
        child->waitForFinished(30000);
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);
        const QStringList violations =
            reliability::ledgerViolations(db) +
            reliability::missingPostings(db, reliability::PostingLog::read(logPath));
        QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
        QCOMPARE(db.column(QStringLiteral("PRAGMA integrity_check")),
                 QVariantList{QStringLiteral("ok")});
    }
    std::printf("reliability: kills as a checkpoint wrote the file %d of %d, postings logged %d\n",
                caught, kills, int(reliability::PostingLog::read(logPath).size()));
    QCOMPARE(caught, kills);
}

// The counterpart to the kills: a child that starts and closes by itself must end within a minute,
// without a crash and with code 0.
void tst_kill_posting::program_closed_the_usual_way_ends_cleanly() {
    TestDatabase db;
    db.addCustomer(customerCode(0), QStringLiteral("Ana"), QStringLiteral("92004001"));
    auto program = reliability::startChild({QStringLiteral("close"), db.path()});
    QVERIFY(program->waitForFinished(60000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

namespace {

// Child "interest": after the real start-up, credits the interest of the month given (of 2025)
// to every customer, then waits to be killed.
int postInterestUntilKilled(const QStringList &args) {
    MsgBoxCatcher boxes;
    if (!reliability::startSession(args.at(1))) return 3;
    std::puts("ready");
    std::fflush(stdout);
    const QDate from(2025, args.at(2).toInt(), 1);
    try {
        books::postInterest(*Mdl::cnDatabase, from, from.addMonths(1).addDays(-1),
                            from.addMonths(1));
    } catch (const data::Error &e) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(e.message()));
        return 2;
    }
    for (;;)
        ::pause();
}

} // namespace

// The run goes in a batch of customers at a time: killed at a random moment, or just after its
// first batch, it has credited none or some; the program's next start credits the rest, each
// customer once, to the penny of what the run computed.
void tst_kill_posting::an_interest_run_killed_midway_is_completed_at_the_next_start() {
    TestDatabase db;
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Poupança"), QStringLiteral("0"),
                      QStringLiteral("6"));
    constexpr int kSavers = 2000;
    for (int i = 0; i < kSavers; ++i)
        db.addCustomer(QString::number(3000000 + i), QStringLiteral("Cliente"),
                       QStringLiteral("A%1").arg(i), QStringLiteral("%1").arg(1000 + i),
                       QStringLiteral("Poupança"));
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const int kills = reliability::count("kills mid-interest-run", 8, 5);
    int midway = 0;
    for (int k = 0; k < kills; ++k) {
        const int month = k + 1;
        const QString period = QDate(2025, month, 1).toString(Qt::ISODate);
        data::Money computed;
        {
            auto connection = data::Connection::open(db.path());
            for (const books::InterestProposal &p :
                 books::computeInterest(*connection, QDate(2025, month, 1),
                                        QDate(2025, month, 1).addMonths(1).addDays(-1)))
                computed = *computed.plus(p.line.interest);
        }
        const QString ofRun =
            QStringLiteral("FROM tblInterestRuns WHERE PeriodFrom = '%1'").arg(period);
        auto child = reliability::startChild(
            {QStringLiteral("interest"), db.path(), QString::number(month)});
        QVERIFY2(reliability::waitUntilReady(*child), "the child did not start");
        if (k % 2 == 0) {
            // Just after the first batch is in.
            for (int i = 0; i < 30000 && db.scalar("SELECT count(*) " + ofRun).toInt() == 0; ++i)
                QThread::usleep(1000);
        } else {
            QThread::usleep(random.bounded(400'000));
        }
        ::kill(pid_t(child->processId()), SIGKILL);
        child->waitForFinished(30000);
        const int credited = db.scalar("SELECT count(*) " + ofRun).toInt();
        midway += credited > 0 && credited < kSavers;
        QCOMPARE(db.count(QStringLiteral("tblOpenInterestRuns")),
                 credited > 0 && credited < kSavers ? 1 : 0);

        auto start = reliability::startChild({QStringLiteral("close"), db.path()});
        QVERIFY(start->waitForFinished(120000));
        QCOMPARE(start->exitCode(), 0);
        const int after = db.scalar("SELECT count(*) " + ofRun).toInt();
        QVERIFY2(after == 0 || after == kSavers, qPrintable(QString::number(after)));
        QCOMPARE(db.scalar("SELECT count(DISTINCT CustomerID) " + ofRun).toInt(), after);
        if (after > 0)
            QCOMPARE(db.scalar("SELECT sum(Interest) " + ofRun).toLongLong(),
                     computed.tenThousandths());
        QCOMPARE(db.count(QStringLiteral("tblOpenInterestRuns")), 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM tblDeposits WHERE Mode = 'JUROS'").toInt(),
                 db.count(QStringLiteral("tblInterestRuns")));
        const QStringList violations = reliability::ledgerViolations(db);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
    }
    std::printf("reliability: interest runs killed with some of their batches in: %d of %d\n",
                midway, kills);
    QVERIFY(midway > 0);
}

// Picks the child's work by its first argument. Any role not named here, even a missing one, falls
// through to posting, so a new role needs its own line ahead of the last return.
int child(const QStringList &args) {
    if (args.value(0) == QLatin1String("interest")) return postInterestUntilKilled(args);
    if (args.value(0) == QLatin1String("close")) return reliability::startAndClose(args.at(1));
    return args.value(0) == QLatin1String("open") ? openAccountsUntilKilled(args)
                                                  : postUntilKilled(args);
}

RELIABILITY_MAIN(tst_kill_posting, child)
#include "tst_kill_posting.moc"
