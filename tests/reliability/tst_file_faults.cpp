/*
 * Puts the bank file through what can happen to it from outside: moved over, overwritten, left
 * without disk space, locked, made read-only, or given another file's log. A test seeds a
 * TestDatabase, brings about the event with a system call, a command or a child process, then
 * drives the deposit window, the start-up or the --check program. It judges the result twice, by
 * the messages that MsgBoxCatcher collected and by what the file and its log hold afterwards. The
 * windows share one connection in Mdl, so it has to be released before the next test opens a file
 * of its own.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/Schema.h"
#include "data/sqlite/Backup.h"
#include "forms/deposits/frmDeposits.h"
#include "reliability_helper.h"
#include "toolkit/WaitNote.h"

#include <QDir>
#include <QProcess>
#include <cstdio>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// What happens to the file outside the program is told to the clerk in plain words, and nothing
// is written where it does not belong.
class tst_file_faults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void save_into_a_replaced_file_is_refused_and_the_new_file_kept_whole();
    void save_into_a_file_written_over_in_place_is_refused_data();
    void save_into_a_file_written_over_in_place_is_refused();
    void full_disk_is_told_in_portuguese_and_writes_nothing();
    void save_that_waits_for_another_program_shows_that_it_waits();
    void empty_sqlite_file_becomes_a_bank_file();
    void check_reads_a_read_only_file_and_writes_nothing_data();
    void check_reads_a_read_only_file_and_writes_nothing();
    void log_of_another_file_is_never_merged_data();
    void log_of_another_file_is_never_merged();
};

namespace {

// Both banks in the two-bank tests use this same code, so a posting that strayed into the wrong
// file would still find a customer there. Only the first name tells the banks apart.
const QString kCustomer = QStringLiteral("2004001");

std::unique_ptr<frmDeposits> openDeposits() {
    auto w = std::make_unique<frmDeposits>();
    w->Form_Load();
    w->show();
    return w;
}

// The number n fixes both the code and the amount: n = 2 gives code 7002 and 200,000 units, which
// is 20 in ten-thousandths. The tests later read the codes back to tell which saves went in.
void deposit(frmDeposits &w, int n) {
    reliability::typeVoucher(w, {books::Kind::Deposit, QString::number(7000 + n), kCustomer,
                                 100'000 * n, QStringLiteral("DEPOSITO %1").arg(n)});
}

// Child "hold": takes the file's write lock, says "ready", and lets it go after a second.
int holdWriteLock(const QStringList &args) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(args.at(1)).constData(), &db) != SQLITE_OK) return 2;
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write,
    // and nothing is written here.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
    std::puts("ready");
    // Standard output to a pipe is buffered, so without the flush the parent would not see "ready"
    // while the lock is held.
    std::fflush(stdout);
    ::usleep(1'000'000);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

// Child "leave-log": posts a deposit and ends without closing the file, whose log stays beside
// it with the posting.
int leaveLog(const QStringList &args) {
    reliability::openModuleDatabase(args.at(1));
    reliability::post({books::Kind::Deposit, QStringLiteral("7100"), kCustomer, 100'000,
                       QStringLiteral("DEPOSITO NO LOG")});
    // Ends without running destructors or exit handlers. A normal close of the last connection
    // would have SQLite move the log into the file and delete it, and there would be no log left
    // to test with.
    std::_Exit(0);
}

// The first argument names the role. The exit code is the parent's only sign of failure, so an
// unknown role gives 2 rather than 0.
int child(const QStringList &args) {
    if (args.value(0) == QLatin1String("hold")) return holdWriteLock(args);
    if (args.value(0) == QLatin1String("leave-log")) return leaveLog(args);
    return 2;
}

// Records whether the wait note came up.
class WaitNoteSeen : public QObject {
public:
    // A filter on the application object sees the events of the widgets in the process, so the
    // test needs no pointer to the note, which does not exist yet.
    WaitNoteSeen() { qApp->installEventFilter(this); }
    // Stays true once set, because the note may be gone again by the time the save returns and the
    // test looks.
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("WaitNote"))
            seen = true;
        // False lets the event go on to its receiver; true would swallow it.
        return false;
    }
};

} // namespace

void tst_file_faults::init() {
    // Default-constructed QLocale objects follow this setting, so number texts do not depend on
    // the locale of the machine that runs the tests.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

// Runs after a failed test as well, where a check has returned early and skipped any release in
// the test's own body.
void tst_file_faults::cleanup() {
    Mdl::ReleaseDatabase();
}

void tst_file_faults::save_into_a_replaced_file_is_refused_and_the_new_file_kept_whole() {
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    MsgBoxCatcher boxes;
    auto w = openDeposits();
    deposit(*w, 1);
    // Deposit 7001 must be in before the copy is taken: it is the one row the copy is later
    // expected to hold.
    QCOMPARE(boxes.count(), 0);
    // A copy taken now is moved over the file while the window is open.
    const QString copy = db.folder() + QStringLiteral("/copia.mdb");
    // VACUUM INTO writes a complete database in one file, including what is still in the log of
    // the open one, so the copy needs no log beside it.
    db.exec(QStringLiteral("VACUUM INTO ?"), {copy});
    db.closeConnection();
    // The path now leads to another inode, while a descriptor opened earlier still leads to the
    // old file. A write through it would succeed and be lost to whoever opens the path.
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(db.path())) == 0);

    deposit(*w, 2);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QDir::toNativeSeparators(db.path())) &&
                 boxes.lastText().contains(QStringLiteral("foi substituído")),
             qPrintable(boxes.lastText()));
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    // The one deposit is 7001, which came with the copy; 7002 must not be there.
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("SELECT count(*) FROM tblDeposits")),
             QStringLiteral("1"));

    // The window opened again works on the file now at the path.
    w.reset();
    w = openDeposits();
    deposit(*w, 3);
    // Still the single message from deposit 2, so deposit 3 raised none.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(reliability::cli(
                 db.path(), QStringLiteral("SELECT group_concat(TransactionID) FROM tblDeposits")),
             QStringLiteral("7001,7003"));
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QVERIFY(reliability::ledgerViolations(db).isEmpty());
}

void tst_file_faults::save_into_a_file_written_over_in_place_is_refused_data() {
    QTest::addColumn<bool>("olderFile");
    QTest::addColumn<bool>("ownBackup");
    QTest::addColumn<bool>("idleFirst");
    QTest::newRow("another bank") << false << false << false;
    QTest::newRow("another bank over an older file, without an identity of its own")
        << true << false << false;
    // The hard case for telling files apart: the backup comes from the very bank that is open, so
    // its contents look like the right ones.
    QTest::newRow("a backup of the open bank") << false << true << false;
    QTest::newRow("a backup of the open bank, the program idle before the next save")
        << false << true << true;
}

void tst_file_faults::save_into_a_file_written_over_in_place_is_refused() {
    QFETCH(bool, olderFile);
    QFETCH(bool, ownBackup);
    QFETCH(bool, idleFirst);
    TestDatabase other;
    other.addCustomer(kCustomer, QStringLiteral("Bia"), QStringLiteral("92004001"));
    other.closeConnection();
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    if (olderFile) {
        // Zero is the value SQLite gives a file whose user_version was never set. The checkpoint
        // that follows brings the change from the log into the file itself before the window opens
        // it.
        db.exec(QStringLiteral("PRAGMA user_version = 0"));
        QVERIFY(db.checkpointEmptiesLog());
    }
    // The file copied over the open one.
    QString copy = other.path();
    // The first name expected in the file after the copy, which shows whose books it holds: Bia
    // for the other bank, Ana for the backup.
    QString name = QStringLiteral("Bia");
    if (ownBackup) {
        copy = db.folder() + QStringLiteral("/copia.mdb");
        // Taken before the first deposit, so the backup holds no deposits, just like the other
        // bank's file.
        data::backup::copyTo(db.path(), copy);
        name = QStringLiteral("Ana");
    }
    if (idleFirst) {
        // A log long enough for the program to write it into the file once it is idle.
        db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        // Random bytes cannot shrink, so 5,000,000 of them fill about 1,220 pages of SQLite's
        // default 4096 bytes. Dropping the table afterwards does not shorten the log, and
        // automatic checkpoints are off on this connection, so it does not empty the log itself.
        db.exec(QStringLiteral("CREATE TABLE pad AS SELECT randomblob(5000000) AS b"));
        db.exec(QStringLiteral("DROP TABLE pad"));
    }
    MsgBoxCatcher boxes;
    auto w = openDeposits();
    deposit(*w, 1);
    QCOMPARE(boxes.count(), 0);
    db.closeConnection();
    // Asks by path with stat, which opens no descriptor on the file and so cannot drop this
    // process's locks when one is closed.
    auto inode = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(db.path()).constData(), &st);
        return st.st_ino;
    };
    const ino_t before = inode();
    QCOMPARE(QProcess::execute(QStringLiteral("cp"), {copy, db.path()}), 0);
    // cp writes into the existing file instead of putting a new one in its place. The unchanged
    // inode proves that this is a different case from the rename test: comparing inodes alone
    // would notice nothing.
    QCOMPARE(inode(), before);
    if (idleFirst) {
        // The idle program's checkpoint finds the file written over: the restored books stay
        // exactly as copied.
        QTest::qWait(500);
        // The wait before this ran the event loop, so timers of the program could fire. cmp
        // returns 0 only for identical files, so even one page written from the old log would
        // show.
        QCOMPARE(QProcess::execute(QStringLiteral("cmp"), {copy, db.path()}), 0);
    }

    deposit(*w, 2);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QDir::toNativeSeparators(db.path())) &&
                 boxes.lastText().contains(QStringLiteral("foi substituído")),
             qPrintable(boxes.lastText()));
    // Nothing went into the file nor into a log beside it (compared by another process: a
    // descriptor of this one closed on the file would drop its locks); the copy reads whole.
    QCOMPARE(QProcess::execute(QStringLiteral("cmp"), {copy, db.path()}), 0);
    // QFileInfo gives size 0 for a missing file too, so both an emptied log and a removed one
    // pass.
    QCOMPARE(QFileInfo(db.path() + QStringLiteral("-wal")).size(), 0);
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("SELECT FirstName FROM tblCustomers")),
             name);
    // Deposit 7001 was in the contents that cp wrote over and 7002 was refused, so none is left in
    // any of the rows.
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("SELECT count(*) FROM tblDeposits")),
             QStringLiteral("0"));

    // The window opened again works on the bank now in the file.
    w.reset();
    w = openDeposits();
    deposit(*w, 3);
    QCOMPARE(boxes.count(), 1);
    // Only the deposit made after reopening is there, unlike the rename test, where the copy
    // already held 7001.
    QCOMPARE(reliability::cli(
                 db.path(), QStringLiteral("SELECT group_concat(TransactionID) FROM tblDeposits")),
             QStringLiteral("7003"));
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QVERIFY(reliability::ledgerViolations(db).isEmpty());
}

void tst_file_faults::full_disk_is_told_in_portuguese_and_writes_nothing() {
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // A file system of 1 MB can be filled quickly without touching the real disk. Mounting needs
    // privileges, so the test is skipped where that fails.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("no small file system can be mounted here (needs root)");
    // Unmounts on early returns from failed checks too. It is declared after dir and therefore
    // destroyed before it, so the folder is free of the mount when QTemporaryDir removes it.
    // MNT_DETACH works even while files are open, as the shared connection may be until cleanup().
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const QString path = dir.filePath(QStringLiteral("dbBank.mdb"));
    {
        TestDatabase seed; // built elsewhere, copied in whole
        seed.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
        seed.exec(QStringLiteral("VACUUM INTO ?"), {path});
    }
    Mdl::SetDatabasePath(path);
    MsgBoxCatcher boxes;
    // Opened while there is still room, so that the save, and not the opening, is what meets the
    // full disk.
    auto w = openDeposits();
    QFile filler(dir.filePath(QStringLiteral("enche")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // QFile buffers what it is given, so the flush is what makes a full disk show. The loop ends
    // at the first block that does not fit.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    deposit(*w, 1);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("está cheio")) &&
                 boxes.lastText().contains(QDir::toNativeSeparators(path)),
             qPrintable(boxes.lastText()));
    // Frees the space before the file is read again, since opening a database may itself need room
    // for files beside it.
    filler.remove();
    w.reset();
    Mdl::ReleaseDatabase();
    QCOMPARE(reliability::cli(path, QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QCOMPARE(reliability::cli(path, QStringLiteral("SELECT count(*) FROM tblDeposits")),
             QStringLiteral("0"));
    // A deposit is a voucher and a ledger row. Both tables are counted so that half a posting
    // would not pass.
    QCOMPARE(reliability::cli(path, QStringLiteral("SELECT count(*) FROM tblTransactions")),
             QStringLiteral("0"));
}

void tst_file_faults::save_that_waits_for_another_program_shows_that_it_waits() {
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    // The connection has no note of its own; it calls the function given here when it has to wait.
    data::Connection::setWaitNotice(toolkit::showWaitNote);
    MsgBoxCatcher boxes;
    WaitNoteSeen note;
    auto w = openDeposits();
    auto holder = reliability::startChild({QStringLiteral("hold"), db.path()});
    // The save may start only once the lock is held. Otherwise it could go through before the
    // child gets there, and no note would come up.
    QVERIFY(reliability::waitUntilReady(*holder));
    deposit(*w, 1);
    QVERIFY(holder->waitForFinished(30000));
    QCOMPARE(boxes.count(), 0); // the save waited and went through
    QVERIFY(note.seen);
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 1);
    QCoreApplication::processEvents();
    // A wait cursor left on Qt's override stack would keep the busy pointer over the whole program
    // after the save.
    QVERIFY(!QApplication::overrideCursor());
}

void tst_file_faults::empty_sqlite_file_becomes_a_bank_file() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dbBank.mdb"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Opening alone leaves a file of zero bytes, because SQLite writes nothing before the first
    // change. Setting user_version forces out the header page, which makes a real SQLite file
    // without tables.
    QCOMPARE(sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QVERIFY(QFileInfo(path).size() > 0);
    // Opening is all that is done here: the tables and the recorded schema version checked next
    // must come from it.
    data::Connection::open(path);
    QCOMPARE(reliability::cli(
                 path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                      "AND name IN ('tblCustomers', 'tblDeposits', "
                                      "'tblWithdrawals', 'tblBalances', 'tblTransactions', "
                                      "'tblAccTypes')")),
             QStringLiteral("6"));
    QCOMPARE(reliability::cli(path, QStringLiteral("SELECT Version FROM tblSchema")),
             QString::number(data::schema::kVersion));
}

void tst_file_faults::check_reads_a_read_only_file_and_writes_nothing_data() {
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("its log beside it") << false;
    QTest::newRow("by another user, in a folder it cannot write") << true;
}

void tst_file_faults::check_reads_a_read_only_file_and_writes_nothing() {
    QFETCH(bool, otherUser);
    // The other user is nobody, through setpriv, which only root may run.
    const QStringList asNobody = {QStringLiteral("--reuid=nobody"),
                                  QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups")};
    // The user id is tested first, so setpriv is not run without root. "test -x" run as nobody
    // returns 0 only if that user can reach and execute the program; any other result skips this
    // row alone.
    if (otherUser &&
        (::geteuid() != 0 ||
         QProcess::execute(QStringLiteral("setpriv"),
                           asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"),
                                                  reliability::builtProgram()}) != 0))
        QSKIP("the program cannot be run as nobody here (needs root and a program nobody reaches)");
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    db.seal();
    db.closeConnection();
    QStringList files = {db.path()};
    if (otherUser) {
        // Read and enter, but no writing: the other user can open the file but can create neither
        // a log nor a shared-memory file beside it.
        QVERIFY(QFile::setPermissions(db.folder(), QFile::ReadOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
    } else {
        auto writer = reliability::startChild({QStringLiteral("leave-log"), db.path()});
        QVERIFY(writer->waitForFinished(60000));
        QCOMPARE(writer->exitCode(), 0);
        files << db.path() + QStringLiteral("-wal");
        // An empty log would make this row prove nothing about reading one.
        QVERIFY(QFileInfo(files.last()).size() > 0);
    }
    // The bytes and times of the file and its log (read with no connection of this process on
    // the file).
    auto state = [&] {
        // Times are kept beside the bytes, so rewriting a file with the same contents would show
        // as well. A missing file gives a different list, and the comparison then fails.
        QStringList all;
        for (const QString &path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) return QStringList{path + QStringLiteral(" gone")};
            all << QString::fromLatin1(f.readAll().toHex())
                << QFileInfo(path).lastModified().toString(Qt::ISODateWithMs);
        }
        return all;
    };
    for (const QString &path : files)
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QStringList before = state();
    const QStringList command = {QStringLiteral("--check"), QStringLiteral("--database"),
                                 db.path()};
    QProcess check;
    if (otherUser)
        check.start(QStringLiteral("setpriv"),
                    asNobody + QStringList{reliability::builtProgram()} + command);
    else
        check.start(reliability::builtProgram(), command);
    QVERIFY(check.waitForFinished(60000));
    const QString said =
        QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QVERIFY2(check.exitCode() == 0 && said.contains(books::kBooksAgree), qPrintable(said));
    QCOMPARE(state(), before);
    // The log left by the child must still be there, and in the other user's row none may have
    // been made.
    QCOMPARE(QFileInfo::exists(db.path() + QStringLiteral("-wal")), !otherUser);
}

void tst_file_faults::log_of_another_file_is_never_merged_data() {
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("check");
    QTest::newRow("another bank's log, the windows") << true << false;
    QTest::newRow("another bank's log, --check") << true << true;
    // The counterpart of the rows above: a log that does belong to the file must be applied, not
    // set aside. The --check run on a file's own log is covered by the read-only test.
    QTest::newRow("its own log left by a kill, the windows") << false << false;
}

void tst_file_faults::log_of_another_file_is_never_merged() {
    QFETCH(bool, foreign);
    QFETCH(bool, check);
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    db.seal();
    db.closeConnection();
    // The other bank has the same customer code; its deposit is left in its log.
    TestDatabase other;
    other.addCustomer(kCustomer, QStringLiteral("Bruno"), QStringLiteral("92004001"));
    other.closeConnection();
    auto writer =
        reliability::startChild({QStringLiteral("leave-log"), foreign ? other.path() : db.path()});
    QVERIFY(writer->waitForFinished(60000));
    QCOMPARE(writer->exitCode(), 0);
    const QString log = db.path() + QStringLiteral("-wal");
    // SQLite finds a log by name alone, the file's path with "-wal" added, so this copy stands
    // where the bank's own log would be.
    if (foreign) QVERIFY(QFile::copy(other.path() + QStringLiteral("-wal"), log));
    // Taken after the child has ended and before the program starts, so any later difference is
    // the program's doing.
    const QByteArray logBytes = bytesOf(log);
    const QByteArray fileBytes = bytesOf(db.path());
    QVERIFY(logBytes.size() > 0);

    if (check) {
        QProcess p;
        p.start(reliability::builtProgram(),
                {QStringLiteral("--check"), QStringLiteral("--database"), db.path()});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput());
        // The foreign log is no error for the check: the books in the file agree, the exit code is
        // 0, and the log is reported as not read.
        QVERIFY2(p.exitCode() == 0 && said.contains(books::kBooksAgree) &&
                     said.contains(QStringLiteral("é de outro arquivo: não foi lido")),
                 qPrintable(said + QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(bytesOf(db.path()), fileBytes);
        QCOMPARE(bytesOf(log), logBytes);
        return;
    }
    MsgBoxCatcher boxes;
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QVERIFY(frame);
    const QStringList aside =
        QDir(db.folder())
            .entryList({QStringLiteral("dbBank.mdb-wal-de-outro-arquivo-*")}, QDir::Files);
    if (foreign) {
        // What the program writes goes to a log of its own: the file is as it was.
        QCOMPARE(bytesOf(db.path()), fileBytes);
        QCOMPARE(aside.size(), 1);
        // The foreign log is kept under its new name byte for byte, since it may hold the only
        // copy of another bank's postings.
        QCOMPARE(bytesOf(QDir(db.folder()).filePath(aside.constFirst())), logBytes);
        QVERIFY2(boxes.count() == 1 && boxes.lastText().contains(QDir::toNativeSeparators(log)) &&
                     boxes.lastText().contains(aside.constFirst()) &&
                     boxes.lastText().contains(QStringLiteral("não foi aplicado")),
                 qPrintable(boxes.texts().join('\n')));
        QCOMPARE(boxes.boxes().back().icon, QMessageBox::Warning);
    } else {
        QVERIFY(aside.isEmpty());
        QCOMPARE(boxes.count(), 0);
    }
    frame->close();
    frame.reset();
    // Window first, then the shared connection, so that the program no longer holds the file when
    // the test reads the result.
    Mdl::ReleaseDatabase();
    QCOMPARE(db.scalar(QStringLiteral("SELECT FirstName FROM tblCustomers")).toString(),
             QStringLiteral("Ana"));
    // The child's deposit 7100 counts only when the log was the bank's own: 1 then, 0 when it came
    // from the other bank.
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), foreign ? 0 : 1);
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    // The other bank's own file and log are untouched.
    if (foreign) QCOMPARE(bytesOf(other.path() + QStringLiteral("-wal")), logBytes);
}

// The second argument is the function for child processes, through which "hold" and "leave-log"
// are reached.
RELIABILITY_MAIN(tst_file_faults, child)
#include "tst_file_faults.moc"
