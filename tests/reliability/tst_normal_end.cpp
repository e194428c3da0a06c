#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "reliability_helper.h"

#include <QAbstractButton>
#include <QTimer>
#include <csignal>
#include <cstdio>

// However a clerk's session ends normally, the database file alone (copied without its log, to
// a stick or a new machine) holds every posting the session made, also while another program
// still has the file open.
class tst_normal_end : public QObject {
    Q_OBJECT
private slots:
    void the_file_alone_holds_every_posting_after_a_normal_end_data();
    void the_file_alone_holds_every_posting_after_a_normal_end();
};

namespace {

const QString kCustomer = QStringLiteral("2004001");
constexpr int kPostings = 12;

// Child "session": database, log, how it ends ("sair", "close", "signal"). The real start-up
// with every window open, deposits typed into the deposit window, "posted", then the end: the
// frame's "&Sair", the frame's close box, or the desktop session's SIGTERM awaited.
int postAndEnd(const QStringList &args) {
    MsgBoxCatcher boxes;
    Main *frame = reliability::startSession(args.at(0));
    if (!frame) return 3;
    reliability::PostingLog log(args.at(1));
    for (int n = 1; n <= kPostings && boxes.count() == 0; ++n) {
        const reliability::LoggedPosting p{books::Kind::Deposit, QString::number(3000 + n),
                                           kCustomer, 10'000 * n,
                                           QStringLiteral("DEPOSITO %1").arg(n)};
        reliability::typeVoucher(*frame->openWindow(QStringLiteral("frmDeposits")), p);
        if (boxes.count() == 0) log.append(p);
    }
    if (boxes.count() != 0) {
        std::fprintf(stderr, "the clerk was told: %s\n", qPrintable(boxes.texts().join(u'\n')));
        return 2;
    }
    std::puts("posted");
    std::fflush(stdout);
    const QString end = args.at(2);
    if (end == QLatin1String("sair"))
        frame->findChild<QAbstractButton *>(QStringLiteral("cmdQuit"))->click();
    if (end == QLatin1String("close")) QTimer::singleShot(0, frame, &QWidget::close);
    const int code = QApplication::exec();
    delete frame;
    return code;
}

} // namespace

void tst_normal_end::the_file_alone_holds_every_posting_after_a_normal_end_data() {
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("otherProgram");
    for (const bool other : {false, true}) {
        const char *beside = other ? ", sqlite3 holding the file open" : "";
        QTest::addRow("Sair%s", beside) << "sair" << other;
        QTest::addRow("close box%s", beside) << "close" << other;
        QTest::addRow("desktop session ends%s", beside) << "signal" << other;
    }
}

void tst_normal_end::the_file_alone_holds_every_posting_after_a_normal_end() {
    QFETCH(QString, end);
    QFETCH(bool, otherProgram);
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"),
                   QStringLiteral("1000"));
    db.closeConnection();

    // Another program with the file open and idle, from before the session to after its end.
    QProcess other;
    if (otherProgram) {
        other.start(QStringLiteral("sqlite3"), {db.path()});
        other.write("SELECT count(*) FROM tblCustomers;\n");
        QVERIFY(other.waitForReadyRead(30000));
        QCOMPARE(other.readAll().trimmed(), QByteArray("1"));
    }

    const QString logPath = db.folder() + QStringLiteral("/session.log");
    auto session = reliability::startChild({db.path(), logPath, end});
    QVERIFY2(reliability::waitUntilSays(*session, "posted"), "the session did not post");
    if (end == QLatin1String("signal")) ::kill(pid_t(session->processId()), SIGTERM);
    QVERIFY(session->waitForFinished(60000));
    QCOMPARE(session->exitStatus(), QProcess::NormalExit);
    QCOMPARE(session->exitCode(), 0);

    // The file's log holds nothing more: what it held is in the file.
    const QFileInfo wal(db.path() + QStringLiteral("-wal"));
    QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
    QTemporaryDir stick;
    const QString copy = stick.filePath(QStringLiteral("dbBank.mdb"));
    QVERIFY(QFile::copy(db.path(), copy));
    QCOMPARE(reliability::cli(copy, QStringLiteral("PRAGMA integrity_check")).trimmed(),
             QStringLiteral("ok"));
    QStringList logged;
    for (const reliability::LoggedPosting &p : reliability::PostingLog::read(logPath))
        logged << p.transactionId;
    QCOMPARE(logged.size(), kPostings);
    QCOMPARE(reliability::cli(copy, QStringLiteral("SELECT TransactionID FROM tblDeposits "
                                                   "ORDER BY rowid"))
                 .split(u'\n', Qt::SkipEmptyParts),
             logged);
    QCOMPARE(
        reliability::cli(copy, QStringLiteral("SELECT count(*) FROM tblTransactions")).trimmed(),
        QString::number(kPostings));
    QCOMPARE(reliability::cli(copy, QStringLiteral("SELECT Balance FROM tblBalances")).trimmed(),
             QString::number((1000 + kPostings * (kPostings + 1) / 2) * 10'000));

    if (otherProgram) {
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
    }
}

RELIABILITY_MAIN(tst_normal_end, postAndEnd)
#include "tst_normal_end.moc"
