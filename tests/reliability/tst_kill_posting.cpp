#include "TestDatabase.h"
#include "data/Errors.h"
#include "reliability_helper.h"

#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>

// A posting acknowledged to the clerk survives a kill at any moment, and a kill never leaves a
// posting half-written.
class tst_kill_posting : public QObject {
    Q_OBJECT
private slots:
    void random_kills_lose_nothing_and_leave_nothing_half_written();
};

namespace {

constexpr int kCustomers = 20;
constexpr int kPostingsPerRun = 999;

QString customerCode(int i) {
    return QString::number(2004001 + i);
}

// Child: posts deposits and withdrawals for the twenty customers until killed, logging each
// posting once Post has returned. Arguments: database, log, run number, seed.
int postUntilKilled(const QStringList &args) {
    try {
        reliability::openModuleDatabase(args.at(0));
        reliability::PostingLog log(args.at(1));
        const int run = args.at(2).toInt();
        QRandomGenerator random(args.at(3).toUInt());
        std::puts("ready");
        std::fflush(stdout);
        for (int n = 1; n <= kPostingsPerRun; ++n) {
            const reliability::LoggedPosting p{
                random.bounded(3) == 0 ? posting::Kind::Withdrawal : posting::Kind::Deposit,
                QString::number(run * 1000 + n), customerCode(random.bounded(kCustomers)),
                random.bounded(1, 50'000'000), QStringLiteral("RUN %1 POSTING %2").arg(run).arg(n)};
            reliability::post(p);
            log.append(p);
        }
    } catch (const data::Error &e) {
        std::fprintf(stderr, "posting refused: %s\n", qPrintable(e.message()));
        return 2;
    }
    return 0;
}

} // namespace

void tst_kill_posting::random_kills_lose_nothing_and_leave_nothing_half_written() {
    TestDatabase db;
    for (int i = 0; i < kCustomers; ++i)
        db.addCustomer(customerCode(i), QStringLiteral("Cliente"),
                       QStringLiteral("9") + customerCode(i), QString::number(1000 + 10 * i));
    const QString logPath = db.folder() + QStringLiteral("/postings.log");
    const int kills = reliability::count("kills", 200, 100);
    QRandomGenerator random(QRandomGenerator::global()->generate());
    int killed = 0;
    QStringList violations;
    for (int run = 1; run <= kills && violations.isEmpty(); ++run) {
        auto child = reliability::startChild(
            {db.path(), logPath, QString::number(run), QString::number(random.generate())});
        QVERIFY2(reliability::waitUntilReady(*child), "the posting child did not start");
        QThread::usleep(random.bounded(40'000));
        ::kill(pid_t(child->processId()), SIGKILL);
        QVERIFY(child->waitForFinished(30000));
        if (child->exitStatus() == QProcess::CrashExit)
            ++killed;
        else
            violations << QStringLiteral("run %1 ended by itself with code %2")
                              .arg(run)
                              .arg(child->exitCode());
        violations << reliability::ledgerViolations(db);
        violations << reliability::missingPostings(db, reliability::PostingLog::read(logPath));
    }
    const int logged = int(reliability::PostingLog::read(logPath).size());
    std::printf("reliability: kills %d, postings logged %d, postings stored %d, violations %d\n",
                killed, logged, db.count(QStringLiteral("tblTransactions")),
                int(violations.size()));
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
    QCOMPARE(killed, kills);
    QVERIFY2(logged >= kills, "too few postings between the kills to prove anything");
}

RELIABILITY_MAIN(tst_kill_posting, postUntilKilled)
#include "tst_kill_posting.moc"
