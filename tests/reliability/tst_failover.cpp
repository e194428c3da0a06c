#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/pg/ServerRoles.h"
#include "reliability_helper.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

// Clerks on two servers that replicate under Patroni: when the primary dies the standby takes
// over, the clerks go on in the same windows, and every posting they were told was saved is on
// the new primary exactly once; the roles and the history's seal carry over with the books.
class tst_failover : public QObject {
    Q_OBJECT
private slots:
    void clerks_post_through_a_failover_and_lose_no_acknowledged_posting();
    void a_uri_naming_only_the_standby_is_refused_clearly();
};

namespace {

// The cluster's script with its folder, from the environment CTest gives the test.
QStringList clusterCommand() {
    return qEnvironmentVariable("CAIXOLO_TEST_CLUSTER").split(u' ', Qt::SkipEmptyParts);
}

QString clusterScript(const QString &action) {
    const QStringList command = clusterCommand();
    QProcess script;
    script.start(command.first(), QStringList{command.at(1), action, command.at(2)});
    if (!script.waitForFinished(180000) || script.exitCode() != 0)
        qFatal("cluster script %s: %s", qPrintable(action), script.readAllStandardError().data());
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

// Child "post": database, log of acknowledged postings, first code, count, customer. Posts that
// many deposits through the deposit window after the real start-up, as a clerk does; a posting
// the clerk is told did not go through is left for the next one (a new code), as a clerk who
// checks the ledger later would, after a pause. Prints each refusal and ends with "&Sair".
int postThrough(const QStringList &args) {
    MsgBoxCatcher boxes;
    Main *frame = reliability::startSession(args.at(1));
    if (!frame) return 4;
    reliability::PostingLog log(args.at(2));
    const int first = args.at(3).toInt();
    const int count = args.at(4).toInt();
    QWidget *w = frame->openWindow(QStringLiteral("frmDeposits"));
    std::puts("ready");
    std::fflush(stdout);
    int refused = 0;
    for (int n = 0; n < count && refused < 200; ++n) {
        const reliability::LoggedPosting p{books::Kind::Deposit, QString::number(first + n),
                                           args.at(5), 10000 * (1 + n % 97),
                                           QStringLiteral("DEPOSITO %1").arg(first + n)};
        const int before = boxes.count();
        reliability::typeVoucher(*w, p);
        if (boxes.count() == before) {
            log.append(p);
            continue;
        }
        ++refused;
        std::fprintf(stderr, "refused %s: %s\n", qPrintable(p.transactionId),
                     qPrintable(boxes.lastText()));
        QThread::msleep(250);
    }
    std::printf("refused %d\n", refused);
    std::fflush(stdout);
    frame->findChild<QAbstractButton *>(QStringLiteral("cmdQuit"))->click(); // ends, 0
    return 2;
}

// The test's own reads once the new primary answers: its connection went with the old one.
template <typename Read> auto once(Read read) {
    for (int tries = 0;; ++tries) {
        try {
            return read();
        } catch (const data::Error &) {
            if (tries > 120) throw;
            QThread::msleep(500);
        }
    }
}

} // namespace

void tst_failover::clerks_post_through_a_failover_and_lose_no_acknowledged_posting() {
    TestDatabase db;
    const QStringList customers{QStringLiteral("2004001"), QStringLiteral("2004002")};
    for (const QString &c : customers)
        db.addCustomer(c, QStringLiteral("Ana"), QStringLiteral("9") + c, QStringLiteral("1000"));
    // The clerks log in with a clerk's role of the office's set-up, as on one server.
    data::serverroles::setUp(db.path());
    const QString name = db.path().section(u'/', 3).section(u'?', 0, 0);
    const QString clerk = name + QStringLiteral("_caixa");
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2_caixas").arg(clerk, name));
    const QString clerkUri = QString(db.path()).replace(QStringLiteral("://caixolo_test@"),
                                                        QStringLiteral("://%1@").arg(clerk));
    const int each = reliability::count("deposits by each clerk", 300, 300);
    QStringList logs;
    std::vector<std::unique_ptr<QProcess>> clerks;
    for (int i = 0; i < int(customers.size()); ++i) {
        logs << db.folder() + QStringLiteral("/%1.log").arg(i);
        clerks.push_back(reliability::startChild({QStringLiteral("post"), clerkUri, logs[i],
                                                  QString::number(1001 + i * 100000),
                                                  QString::number(each), customers[i]}));
    }
    for (auto &c : clerks)
        QVERIFY2(reliability::waitUntilReady(*c), "a clerk's session did not start");
    auto acknowledged = [&] {
        int n = 0;
        for (const QString &log : logs)
            n += int(reliability::PostingLog::read(log).size());
        return n;
    };
    for (int waited = 0; acknowledged() < 60 && waited < 1200; ++waited)
        QThread::msleep(50);
    const QString killed = clusterScript(QStringLiteral("kill-leader"));
    QElapsedTimer failover;
    failover.start();
    // A posting answered as the leader was killed may still be logged meanwhile.
    QThread::msleep(100);
    const int beforeKill = acknowledged();
    // Taken over once a clerk's posting is acknowledged again.
    while (acknowledged() == beforeKill && failover.elapsed() < 120000)
        QThread::msleep(100);
    const qint64 tookOver = failover.elapsed();
    int refusals = 0;
    for (auto &c : clerks) {
        QVERIFY(c->waitForFinished(300000));
        QCOMPARE(c->exitStatus(), QProcess::NormalExit);
        QCOMPARE(c->exitCode(), 0);
        const QList<QByteArray> lines = c->readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines)
            if (line.startsWith("refused ")) refusals += line.mid(8).toInt();
    }
    std::printf("failover: %s killed; postings acknowledged again after %.1f s; postings "
                "refused during it %d\n",
                qPrintable(killed), double(tookOver) / 1000, refusals);
    QVERIFY2(acknowledged() > beforeKill, "no posting was acknowledged after the failover");

    QList<reliability::LoggedPosting> logged;
    for (const QString &log : logs)
        logged += reliability::PostingLog::read(log);
    const QStringList violations = once([&] {
        return reliability::ledgerViolations(db) + reliability::missingPostings(db, logged);
    });
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
    QCOMPARE(once([&] { return reliability::historyFindings(db); }), QStringList());
    // The new leader's triggers name the clerk's role as the old one's did.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblHistory WHERE TableName = "
                                      "'tblDeposits' AND Who NOT LIKE ? || '@%'"),
                       {clerk})
                 .toLongLong(),
             0);
    for (const QString &c : customers) {
        qint64 expected = TestDatabase::units(QStringLiteral("1000"));
        for (const QVariant &units : db.column(
                 QStringLiteral("SELECT AmountDeposited FROM tblDeposits WHERE CustomerID = ?"),
                 {c}))
            expected += units.toLongLong();
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT Balance FROM tblBalances WHERE CustomerID = ?"), {c})
                .toLongLong(),
            expected);
    }
}

void tst_failover::a_uri_naming_only_the_standby_is_refused_clearly() {
    // Whichever node is the standby now (a killed primary rejoins as one).
    const QString standby = clusterScript(QStringLiteral("standby"));
    TestDatabase db;
    QFile standbyUri(clusterCommand().at(2) + QStringLiteral("/") + standby +
                     QStringLiteral(".uri"));
    QVERIFY(standbyUri.open(QIODevice::ReadOnly));
    const QString database = db.path().section(u'/', 3).section(u'?', 0, 0);
    const QString uri = QString::fromUtf8(standbyUri.readAll()).trimmed().section(u'/', 0, 2) +
                        QStringLiteral("/") + database;
    const QByteArray before = db.bytes();
    QString refusal;
    // Until the standby has replayed the new database, it does not know it.
    for (int tries = 0; tries < 60 && !refusal.contains(QLatin1String("reserva")); ++tries) {
        try {
            data::Connection::open(uri);
        } catch (const data::DatabaseError &e) {
            refusal = e.message();
        }
        QThread::msleep(500);
    }
    QVERIFY2(refusal.contains(QLatin1String("reserva")), qPrintable(refusal));
    QCOMPARE(db.bytes(), before);
}

RELIABILITY_MAIN(tst_failover, postThrough)
#include "tst_failover.moc"
