/*
 * Kills a program in the middle of writing transfers, over and over on one database, and checks
 * what each kill leaves behind. The parent adds two customers, then starts a child each round,
 * waits for "ready", sleeps a random moment and sends SIGKILL. The child moves money back and
 * forth between the two customers until it dies. After each kill the row counts, the sum of
 * balances, the ledger and the transfer checks must all agree. Rounds build on the rows of earlier
 * ones, so damage from one kill would still show in the next.
 */
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Transfer.h"
#include "books/TransferCheck.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "reliability_helper.h"

#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>

// A transfer killed at any moment is all there or not there at all.
class tst_kill_transfer : public QObject {
    Q_OBJECT
private slots:
    void random_kills_leave_no_transfer_half_written();
};

namespace {

// Child "transfer": after the real start-up, transfers to and fro between two customers until
// killed, each with its own narration.
int transferUntilKilled(const QStringList &args) {
    // A failed start returns before "ready" is printed, so the parent's wait fails rather than a
    // kill hitting a program that never wrote.
    if (!reliability::startSession(args.at(1))) return 3;
    const data::WriteContextScope scope({"frmTransfer", "cmdSave"});
    QRandomGenerator random(args.at(2).toUInt());
    std::puts("ready");
    // Standard output to a pipe is buffered in blocks; without the flush the parent would wait for
    // a "ready" still held in this process.
    std::fflush(stdout);
    try {
        // Odd rounds send from 2004001 to 2004002 and even rounds send back, with amounts from 1
        // to 999. The limit of 5000 only ends a child that nobody kills.
        for (int n = 1; n <= 5000; ++n) {
            const bool there = n % 2 == 1;
            books::Transfer(*Mdl::cnDatabase,
                            {there ? "2004001" : "2004002", there ? "2004002" : "2004001",
                             QString::number(random.bounded(1, 1000)),
                             QStringLiteral("LOTE %1 %2").arg(args.at(2)).arg(n),
                             QDate(2026, 12, 10)});
        }
    } catch (const data::Error &e) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(e.message()));
        return 2;
    }
    return 0;
}

int child(const QStringList &args) {
    return transferUntilKilled(args);
}

} // namespace

void tst_kill_transfer::random_kills_leave_no_transfer_half_written() {
    TestDatabase db;
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("ANA"), QStringLiteral("CC-1"),
                   QStringLiteral("1000000"));
    db.addCustomer(QStringLiteral("2004002"), QStringLiteral("RUI"), QStringLiteral("CC-2"),
                   QStringLiteral("1000000"));
    QRandomGenerator random(QRandomGenerator::global()->generate());
    const int kills = reliability::count("kills mid-transfer", 6, 4);
    for (int k = 0; k < kills; ++k) {
        auto child = reliability::startChild(
            {QStringLiteral("transfer"), db.path(), QString::number(random.generate())});
        QVERIFY2(reliability::waitUntilReady(*child), "the child did not start");
        // The delay is in microseconds, so the kill lands from 50 to just under 400 milliseconds
        // after "ready".
        QThread::usleep(random.bounded(50'000, 400'000));
        ::kill(pid_t(child->processId()), SIGKILL);
        child->waitForFinished(30000);
        // Counted in one statement: a server may still commit what the killed program had sent,
        // and counts read one after another could straddle that commit.
        const QVariantList counts = db.column(QStringLiteral(
            "SELECT n FROM (SELECT 1 AS k, count(*) AS n FROM tblTransfers UNION ALL SELECT 2, "
            "count(*) FROM tblWithdrawals UNION ALL SELECT 3, count(*) FROM tblDeposits UNION ALL "
            "SELECT 4, count(*) FROM tblTransactions) c ORDER BY k"));
        QCOMPARE(counts.size(), 4);
        const int transfers = counts[0].toInt();
        // A whole transfer is one withdrawal, one deposit and two ledger rows: 7 transfers must
        // show 7, 7 and 14. A partly written one breaks at least one of these equalities.
        QCOMPARE(counts[1].toInt(), transfers);
        QCOMPARE(counts[2].toInt(), transfers);
        QCOMPARE(counts[3].toInt(), 2 * transfers);
        // Transfers only move money, so the two opening balances of 1000000 still add up to
        // 2000000 however many went through.
        QCOMPARE(db.scalar(QStringLiteral("SELECT sum(Balance) FROM tblBalances")).toLongLong(),
                 TestDatabase::units(QStringLiteral("2000000")));
        const QStringList violations = reliability::ledgerViolations(db);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
        std::vector<books::Finding> findings;
        books::checkTransfers(*data::Connection::open(db.path()), findings);
        QVERIFY(findings.empty());
    }
    // The kills came while transfers were being written, not before the first.
    QVERIFY(db.count(QStringLiteral("tblTransfers")) > 0);
    std::printf("%d transfers written between the kills\n",
                db.count(QStringLiteral("tblTransfers")));
}

RELIABILITY_MAIN(tst_kill_transfer, child)
#include "tst_kill_transfer.moc"
