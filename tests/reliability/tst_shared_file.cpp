#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "reliability_helper.h"

#include <QAbstractButton>
#include <QRandomGenerator>
#include <cstdio>
#include <sys/stat.h>

// Other programs open and close the file while a clerk's session posts: nothing acknowledged is
// lost, and the session's write-ahead log stays the one on disk.
class tst_shared_file : public QObject {
    Q_OBJECT
private slots:
    void postings_survive_other_programs_opening_the_file();
};

namespace {

const QString kCustomer = QStringLiteral("2004001");

// Child "session": database, log, count. The real start-up with every window open; then posts
// through the deposit window, closing and reopening it (a window load) every few postings, says
// "posted", and ends with "&Sair" when told to on its input. A message box that reached the clerk
// ends it with code 2.
int postInSession(const QStringList &args) {
    MsgBoxCatcher boxes;
    Main *frame = reliability::startSession(args.at(1));
    if (!frame) return 3;
    reliability::PostingLog log(args.at(2));
    const int count = args.at(3).toInt();
    QRandomGenerator random(QRandomGenerator::global()->generate());
    std::puts("ready");
    std::fflush(stdout);
    for (int n = 1; n <= count && boxes.count() == 0; ++n) {
        if (n % 5 == 0) {
            frame->openWindow(QStringLiteral("frmDeposits"))->parentWidget()->close();
            QCoreApplication::processEvents();
            frame->Toolbar1_ButtonClick(4);
        }
        const reliability::LoggedPosting p{books::Kind::Deposit, QString::number(5000 + n),
                                           kCustomer, random.bounded(1, 10'000'000),
                                           QStringLiteral("DEPOSITO %1").arg(n)};
        reliability::typeVoucher(*frame->openWindow(QStringLiteral("frmDeposits")), p);
        if (boxes.count() == 0) log.append(p);
        QCoreApplication::processEvents();
    }
    if (boxes.count() != 0) {
        std::fprintf(stderr, "the clerk was told: %s\n", qPrintable(boxes.texts().join(u'\n')));
        return 2;
    }
    std::puts("posted");
    std::fflush(stdout);
    char quit[8];
    if (!std::fgets(quit, sizeof quit, stdin)) return 3;
    frame->findChild<QAbstractButton *>(QStringLiteral("cmdQuit"))->click(); // ends at once
    return 4;
}

int child(const QStringList &args) {
    return args.value(0) == QLatin1String("session") ? postInSession(args)
                                                     : reliability::startAndClose(args.at(1));
}

// The file's identity on disk, or 0 when it is not there.
ino_t inode(const QString &path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

void tst_shared_file::postings_survive_other_programs_opening_the_file() {
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"),
                   QStringLiteral("1000"));
    db.closeConnection();
    const QString logPath = db.folder() + QStringLiteral("/session.log");
    const int postings =
        reliability::count("postings while other programs open the file", 300, 200);
    auto session = reliability::startChild(
        {QStringLiteral("session"), db.path(), logPath, QString::number(postings)});
    QVERIFY2(reliability::waitUntilReady(*session), "the session did not start");
    const ino_t wal = inode(db.path() + QStringLiteral("-wal"));
    QVERIFY(wal != 0);

    int readers = 0, programs = 0;
    QStringList faults;
    while (session->state() == QProcess::Running && !session->canReadLine()) {
        QProcess cli;
        cli.start(QStringLiteral("sqlite3"),
                  {db.path(), QStringLiteral("select count(*) from tblCustomers")});
        if (cli.waitForFinished(30000) && cli.exitCode() == 0) ++readers;
        if (readers % 4 == 0) {
            auto other = reliability::startChild({QStringLiteral("close"), db.path()});
            if (other->waitForFinished(60000) && other->exitCode() == 0) ++programs;
        }
        if (inode(db.path() + QStringLiteral("-wal")) != wal)
            faults << QStringLiteral("the session's write-ahead log was deleted while it ran");
        session->waitForReadyRead(10);
    }
    QCOMPARE(session->readLine().trimmed(), QByteArray("posted"));
    session->write("quit\n");
    QVERIFY(session->waitForFinished(30000));
    std::printf("reliability: sqlite3 reads %d, programs started and closed %d\n", readers,
                programs);
    QCOMPARE(session->exitStatus(), QProcess::NormalExit);
    QCOMPARE(session->exitCode(), 0); // "&Sair" ends the program with success
    QVERIFY(readers > 0 && programs > 0);
    const auto logged = reliability::PostingLog::read(logPath);
    QCOMPARE(int(logged.size()), postings);
    faults.removeDuplicates();
    faults << reliability::ledgerViolations(db) + reliability::missingPostings(db, logged);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join(u'\n')));
}

RELIABILITY_MAIN(tst_shared_file, child)
#include "tst_shared_file.moc"
