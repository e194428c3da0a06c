/*
 * Tests copying, rotating and restoring the database under load, kills, full disks and damage.
 * Most tests build a small bank, act on it through data::backup, app::AutoBackup or the built
 * program, and then check the result with the audits of the reliability helper or the stock
 * sqlite3 shell. Work that must be killed or must hold the file from outside runs in a child: the
 * main at the end hands its arguments to child, which picks the role by name. Connections have to
 * be closed before a file is moved, damaged or restored, so the order of the close and release
 * calls matters throughout.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/AutoBackup.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/sqlite/Backup.h"
#include "reliability_helper.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Copies of the database made while it is in use are whole and consistent, a copy that cannot be
// made harms nothing and is told once, and a copy goes back in place exactly.
class tst_backups : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copy_made_while_another_program_posts_is_consistent_and_complete_to_its_moment();
    void copy_killed_midway_leaves_no_file_that_looks_like_a_copy();
    void restore_killed_midway_leaves_the_old_file_or_the_whole_copy();
    void copies_made_in_a_session_leave_its_hold_on_the_file();
    void rotation_keeps_good_copies_of_today_and_one_a_day_data();
    void rotation_keeps_good_copies_of_today_and_one_a_day();
    void failing_copy_is_told_once_and_touches_nothing_data();
    void failing_copy_is_told_once_and_touches_nothing();
    void copy_of_a_damaged_database_is_refused_and_the_only_good_copy_kept();
    void program_end_and_the_daily_copy_each_write_a_checked_copy();
    void copy_of_the_end_killed_after_the_windows_went_is_made_at_the_next_start();
    void backup_and_restore_commands_round_trip_exactly();
    void restore_keeps_the_replaced_file_with_its_log();
    void restore_is_refused_while_the_database_is_open_data();
    void restore_is_refused_while_the_database_is_open();
    void restore_refuses_a_damaged_copy_and_changes_nothing();
    void new_bank_its_copies_and_their_folder_are_for_the_owner_only();
    void damaged_file_at_start_offers_the_newest_good_copy_data();
    void damaged_file_at_start_offers_the_newest_good_copy();
    void page_damaged_mid_file_is_found_after_start_and_restore_offered_data();
    void page_damaged_mid_file_is_found_after_start_and_restore_offered();
};

namespace {

const QStringList kCustomers = {QStringLiteral("2004001"), QStringLiteral("2004002"),
                                QStringLiteral("2004003")};

void addCustomers(TestDatabase &db) {
    for (const QString &id : kCustomers)
        db.addCustomer(id, QStringLiteral("Ana"), QStringLiteral("9") + id);
}

// Every n gives its own code and narration, which the audit needs to pair vouchers with ledger
// rows. deposit(4) has code 10004, customer index 4 % 3 = 1, so 2004002, and 50000 units; n + 1
// keeps the amount of deposit(0) above zero.
reliability::LoggedPosting deposit(int n) {
    return {books::Kind::Deposit, QString::number(10000 + n), kCustomers[n % kCustomers.size()],
            10'000 * (n + 1), QStringLiteral("DEPOSITO %1").arg(n)};
}

// The stock sqlite3 program's dump of the file, read only: it writes nothing back, not even the
// write-ahead log into the file.
QString readOnlyDump(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-readonly"), path, QStringLiteral(".dump")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Run {
    int code;
    QString out;
    QString err;
};

// Runs the built program to its end, for at most a minute. The two streams are kept apart because
// success is told on standard output and a refusal on standard error.
Run caixolo(const QStringList &arguments) {
    QProcess p;
    p.start(reliability::builtProgram(), arguments);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The file, moved into a fresh test database's place so its reads and audits can run on it.
std::unique_ptr<TestDatabase> viewOf(const QString &file) {
    auto view = std::make_unique<TestDatabase>();
    // Closed before the rename: an open connection would go on reading the file that the rename
    // replaces. The copy leaves its folder, so datedNames no longer lists it afterwards, and both
    // paths must be on one file system.
    view->closeConnection();
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(view->path()).constData()))
        qFatal("cannot move %s", qPrintable(file));
    return view;
}

// The same for a file with its write-ahead log.
std::unique_ptr<TestDatabase> viewOf(const QString &log, const QString &file) {
    auto view = viewOf(file);
    // SQLite looks for the log under the database's name plus "-wal". Both files must be in place
    // before the view's first read opens them.
    const QString viewLog = view->path() + QStringLiteral("-wal");
    if (::rename(QFile::encodeName(log).constData(), QFile::encodeName(viewLog).constData()))
        qFatal("cannot move %s", qPrintable(log));
    return view;
}

// The folder's files but the anchor file, which the day's first write and each copy append to.
QStringList folderFiles(const QString &folder) {
    // Hidden files are listed too, since the leavings of a killed copy have names that begin with
    // a dot. The order by name lets tests compare whole lists.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    files.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".ancoras")); });
    return files;
}

// Keeps the order of datedCopies, newest first, which the tests rely on when they take the first
// name as the latest copy.
QStringList datedNames(const QString &database, const QString &folder) {
    QStringList names;
    for (const auto &copy : data::backup::datedCopies(database, folder))
        names << QFileInfo(copy.path).fileName();
    return names;
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    // An unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, qint64 at, const QByteArray &bytes) {
    QFile f(path);
    // ReadWrite keeps the bytes around the written range, where WriteOnly would empty the file
    // first. It also creates a missing file, which the rotation test uses to plant its other
    // files.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(at) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Writes Caixolo.ini beside the database with a [Backup] section of these lines, as typed.
void writeBackupSettings(const QString &database, const QString &lines) {
    QFile ini(QFileInfo(database).dir().filePath(QStringLiteral("Caixolo.ini")));
    // WriteOnly replaces any earlier settings, so each call must pass every line it wants, with
    // its own line ends.
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write((QStringLiteral("[Institution]\nName=CAIXA\n\n[Backup]\n") + lines).toUtf8()) < 0)
        qFatal("cannot write Caixolo.ini");
}

QString defaultFolder(const TestDatabase &db) {
    return QDir(db.folder()).filePath(QStringLiteral("backups"));
}

ino_t inode(const QString &path) {
    struct stat st;
    // A missing file gives 0. A file deleted and made again is normally a new inode, so an
    // unchanged number shows that the same file is still there.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Calls back as each window that was on the screen leaves it.
class WindowsHiding : public QObject {
public:
    explicit WindowsHiding(std::function<void()> hid) : m_hid(std::move(hid)) {
        // A filter on the application object sees the events of all its widgets; Qt drops the
        // filter when this object is destroyed.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Hide && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            m_hid();
        // False lets the event go on to its widget, so watching changes nothing in how the windows
        // close.
        return false;
    }

private:
    std::function<void()> m_hid;
};

// A child process, killed (SIGKILL) when it goes.
struct Killed {
    std::unique_ptr<QProcess> process;
    // Waits after the kill, so that the child's locks and open files are gone before the code
    // after the scope touches the database. An empty process is allowed: a test may have nothing
    // to hold.
    ~Killed() {
        if (!process) return;
        process->kill();
        process->waitForFinished(30000);
    }
};

constexpr int kLargeLedger = 40000;

// Some 40 MB of ledger, so that a copy takes a moment.
void addLargeLedger(TestDatabase &db) {
    // Each row carries a narration of 1000 characters, so 40000 rows make about 40 MB. The rows
    // have no vouchers and all share one narration, so ledgerViolations must not be run on a
    // database filled this way.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < %1) INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, "
                           "CheckNO, Dated, Debit, Mode, Credit, Balance) SELECT '2004001', "
                           "'92004001', printf('%.1000c', 'X'), 'N/A', '2026-12-22', 0, "
                           "'DINHEIRO', 0, 10000000 FROM n")
                .arg(kLargeLedger));
}

// Starts the child and kills it (SIGKILL) as soon as a copy is being written in the folder.
void killWhileWriting(const QStringList &child, const QString &folder) {
    // A QVERIFY that fails in here leaves only this helper; the failure is recorded, but the
    // calling test goes on with its next line.
    Killed writer{reliability::startChild(child)};
    QVERIFY(reliability::waitUntilReady(*writer.process));
    auto writing = [&] {
        for (const QString &name : folderFiles(folder))
            if (name.endsWith(QLatin1String(".partial"))) return true;
        return false;
    };
    // Looks every 200 microseconds, because the copy has to be caught between the moment its
    // .partial file appears and the moment it gets its final name.
    while (!writing() && writer.process->state() == QProcess::Running)
        QThread::usleep(200);
    writer.process->kill();
    QVERIFY(writer.process->waitForFinished(30000));
    // A process ended by SIGKILL reports CrashExit. A normal exit means the child finished its
    // work first, so the test would have proved nothing about a kill.
    QVERIFY2(writer.process->exitStatus() == QProcess::CrashExit,
             "the copy ended before it was killed");
}

// Child "post": posts deposits without a pause, logging each once it is saved.
int postForever(const QStringList &args) {
    reliability::openModuleDatabase(args.at(1));
    reliability::PostingLog log(args.at(2));
    for (int n = 0;; ++n) {
        const auto p = deposit(n);
        // Saved first, logged second: whatever the log holds must be in the database. A kill
        // between the two leaves a saved posting that was not logged, so tests may ask for missing
        // postings but not for equal counts.
        reliability::post(p);
        log.append(p);
        // Reported only after the first posting is logged, so the parent finds a log that is not
        // empty. The flush is needed because stdout is a pipe here and would hold the line back.
        if (n == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

// Child "copy": makes one dated copy.
int copyOnce(const QStringList &args) {
    // Said before the copy begins, so that the parent is already watching the folder when the
    // partial file appears.
    std::puts("ready");
    std::fflush(stdout);
    data::backup::makeDatedCopy(args.at(1), args.at(2), 30);
    return 0;
}

// Child "restore": puts a copy in the database's place.
int restoreOnce(const QStringList &args) {
    std::puts("ready");
    std::fflush(stdout);
    // The copy comes first and the database second, the reverse of copyOnce, which takes the
    // database and then the folder.
    data::backup::restore(args.at(1), args.at(2));
    return 0;
}

// Child "open": keeps the database open, as an idle Caixolo does, until it is killed.
int keepOpen(const QStringList &args) {
    reliability::openModuleDatabase(args.at(1));
    // The cursor is moved before "ready" is said, so the parent meets a database that is in use
    // and not one still being opened.
    Mdl::rsCustomers->moveFirst();
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// Child "end": the real start-up with the windows a clerk opens, one deposit, then the frame
// closed as its close box does.
int postAndClose(const QStringList &args) {
    // Declared before the frame and so destroyed after it: boxes shown while the frame goes down
    // are still caught.
    MsgBoxCatcher boxes;
    std::unique_ptr<Main> frame(reliability::startSession(args.at(1)));
    if (!frame) return 3;
    // Gives the copy of the end something to hold: the test later expects exactly this one deposit
    // in it.
    reliability::post(deposit(1));
    std::puts("ready");
    std::fflush(stdout);
    QTimer::singleShot(0, frame.get(), &QWidget::close);
    return QApplication::exec();
}

int child(const QStringList &args) {
    // The role is argument 0, so the paths start at 1. value gives an empty string when there are
    // no arguments, which falls through to code 2; a start-up that was refused returns 3 instead.
    const QString what = args.value(0);
    if (what == QLatin1String("end")) return postAndClose(args);
    if (what == QLatin1String("post")) return postForever(args);
    if (what == QLatin1String("copy")) return copyOnce(args);
    if (what == QLatin1String("restore")) return restoreOnce(args);
    if (what == QLatin1String("open")) return keepOpen(args);
    return 2;
}

} // namespace

void tst_backups::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

void tst_backups::cleanup() {
    // QtTest runs this after each test and each data row, failed ones too, so a module connection
    // left open by an early return does not reach the next test.
    Mdl::ReleaseDatabase();
}

void tst_backups::copy_made_while_another_program_posts_is_consistent_and_complete_to_its_moment() {
    TestDatabase db;
    addCustomers(db);
    db.closeConnection();
    QTemporaryDir work;
    const QString log = work.filePath(QStringLiteral("postings.log"));
    // Declared after the database and the work folder, so it is destroyed first: the poster is
    // dead before its files are removed, on an early return as well.
    Killed poster{reliability::startChild({QStringLiteral("post"), db.path(), log})};
    QVERIFY(reliability::waitUntilReady(*poster.process));
    const int copies = reliability::count("copies while posting", 6, 3);
    for (int i = 0; i < copies; ++i) {
        QTest::qWait(200);
        // Read before the copy begins, so every posting in it was already saved and must be in the
        // copy. Postings made during the copy may or may not be there, which is why the count
        // below is checked with >= and not for equality.
        const QList<reliability::LoggedPosting> before = reliability::PostingLog::read(log);
        const auto copy = data::backup::makeDatedCopy(db.path(), work.path(), copies);
        // Had the poster stopped, the copy would have been taken from a file at rest and would
        // prove nothing about concurrent postings.
        QVERIFY(poster.process->state() == QProcess::Running);
        const auto view = viewOf(copy.path);
        QVERIFY2(reliability::ledgerViolations(*view).isEmpty(),
                 qPrintable(reliability::ledgerViolations(*view).join('\n')));
        QVERIFY2(reliability::missingPostings(*view, before).isEmpty(),
                 qPrintable(reliability::missingPostings(*view, before).join('\n')));
        QVERIFY(view->count(QStringLiteral("tblDeposits")) >= before.size());
        // With an empty log the checks above would pass without having compared anything.
        QVERIFY(!before.isEmpty());
    }
}

void tst_backups::copy_killed_midway_leaves_no_file_that_looks_like_a_copy() {
    TestDatabase db;
    addCustomers(db);
    addLargeLedger(db);
    db.closeConnection();
    QTemporaryDir folder;
    killWhileWriting({QStringLiteral("copy"), db.path(), folder.path()}, folder.path());
    QVERIFY2(datedNames(db.path(), folder.path()).isEmpty(),
             qPrintable(folderFiles(folder.path()).join(' ')));
    // Whatever the killed copy leaves must have a hidden name, so that it is not mistaken for a
    // copy in a listing of the folder.
    for (const QString &name : folderFiles(folder.path()))
        QVERIFY2(name.startsWith(u'.'), qPrintable(name));
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    QCOMPARE(db.count(QStringLiteral("tblTransactions")), kLargeLedger);
    // The next copy is made as usual and removes what the killed one left.
    data::backup::makeDatedCopy(db.path(), folder.path(), 30);
    QCOMPARE(datedNames(db.path(), folder.path()).size(), 1);
    // Equal lists mean that the folder holds the new dated copy and nothing else, so the leavings
    // are gone.
    QCOMPARE(folderFiles(folder.path()), datedNames(db.path(), folder.path()));
}

void tst_backups::restore_killed_midway_leaves_the_old_file_or_the_whole_copy() {
    TestDatabase db;
    addCustomers(db);
    addLargeLedger(db);
    const QString copy = db.folder() + QStringLiteral("/copia.mdb");
    data::backup::copyTo(db.path(), copy);
    // Makes the two outcomes distinguishable: the old file has 40000 - 100 = 39900 rows and the
    // copy 40000. Any other count would be a mixture.
    db.exec(QStringLiteral("DELETE FROM tblTransactions WHERE Code <= 100"));
    db.closeConnection();
    // The folder watched is the database's own, because restore writes its partial file beside the
    // database it replaces.
    killWhileWriting({QStringLiteral("restore"), copy, db.path()}, db.folder());
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
    const int rows = db.count(QStringLiteral("tblTransactions"));
    QVERIFY2(rows == kLargeLedger - 100 || rows == kLargeLedger, qPrintable(QString::number(rows)));
    // Counting opened a connection again, and restore refuses a file that is open, so it is closed
    // before going on.
    db.closeConnection();
    // The database opens as usual, and the restore can be made again.
    reliability::openModuleDatabase(db.path());
    Mdl::ReleaseDatabase();
    data::backup::restore(copy, db.path());
    QCOMPARE(db.count(QStringLiteral("tblTransactions")), kLargeLedger);
}

void tst_backups::copies_made_in_a_session_leave_its_hold_on_the_file() {
    TestDatabase db;
    addCustomers(db);
    db.closeConnection();
    QTemporaryDir folder;
    reliability::openModuleDatabase(db.path());
    reliability::post(deposit(0));
    const QString log = db.path() + QStringLiteral("-wal");
    // POSIX drops a process's locks on a file as soon as it closes any descriptor of that file. A
    // careless read of the database could thus undo the session's hold without any error, and the
    // next program to close the file would delete the log. The inode shows whether that happened.
    const ino_t wal = inode(log);
    QVERIFY(wal != 0);
    // Every way this program reads the file on a connection of its own, while the session's is
    // open; then another program opens and closes the file, as the last one it would delete the
    // session's log.
    data::backup::makeDatedCopy(db.path(), folder.path(), 30);
    data::backup::copyTo(db.path(), folder.filePath(QStringLiteral("agora.mdb")));
    QVERIFY(!data::backup::isDamaged(db.path()));
    QVERIFY_THROWS_EXCEPTION(
        data::DatabaseError,
        data::backup::restore(folder.filePath(QStringLiteral("agora.mdb")), db.path()));
    // This shell is the other program: it opens the file, reads and closes it, which would remove
    // the log if the session's locks were gone.
    QCOMPARE(reliability::cli(db.path(), QStringLiteral("SELECT count(*) FROM tblCustomers")),
             QString::number(kCustomers.size()));
    QCOMPARE(inode(log), wal);
    // A second posting through the same session must still reach the file: the count of 2 is taken
    // after the module has let go of it.
    reliability::post(deposit(1));
    Mdl::ReleaseDatabase();
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 2);
    QVERIFY(reliability::ledgerViolations(db).isEmpty());
}

void tst_backups::rotation_keeps_good_copies_of_today_and_one_a_day_data() {
    QTest::addColumn<QVariant>("daysSetting");
    QTest::addColumn<int>("days");
    QTest::newRow("Dias=5") << QVariant(5) << 5;
    // An invalid QVariant makes the test write no settings file at all, which differs from a
    // setting of 0.
    QTest::newRow("no setting: 30 days") << QVariant() << 30;
    QTest::newRow("Dias=0 is no setting: 30 days") << QVariant(0) << 30;
}

void tst_backups::rotation_keeps_good_copies_of_today_and_one_a_day() {
    QFETCH(QVariant, daysSetting);
    QFETCH(int, days);
    TestDatabase db;
    addCustomers(db);
    if (daysSetting.isValid())
        writeBackupSettings(db.path(), QStringLiteral("Dias=%1\n").arg(daysSetting.toString()));
    const QString folder = defaultFolder(db);
    QDir().mkpath(folder);
    // Files in the folder that are not this database's dated copies are never deleted.
    const QStringList others = {QStringLiteral("outro-2026-01-01_10-00-00.mdb"),
                                QStringLiteral("dbBank-substituido-2026-01-01_10-00-00.mdb"),
                                QStringLiteral("notas.txt")};
    for (const QString &name : others)
        writeBytes(QDir(folder).filePath(name), 0, "x");
    // Older copies, good or damaged (a page written over), named for their days and times.
    const QString good = db.folder() + QStringLiteral("/boa.mdb");
    data::backup::copyTo(db.path(), good);
    const QDate today = QDate::currentDate();
    // Planted copies carry times in the first seconds of their day, so the copy made later in the
    // test is the newest of today. The second orders the copies within a day: plant(1, 2, false)
    // is newer than plant(1, 1, false).
    auto plant = [&](int daysAgo, int second, bool damaged) {
        const QDateTime when(today.addDays(-daysAgo), QTime(0, 0, second));
        const QString name = QStringLiteral("dbBank-%1.mdb")
                                 .arg(when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
        const QString path = QDir(folder).filePath(name);
        if (!QFile::copy(good, path)) qFatal("cannot copy to %s", qPrintable(path));
        if (damaged) writeBytes(path, 4096, QByteArray(4096, '\xab'));
        return name;
    };
    QStringList ofToday;
    // Prepended, so the list runs from second 12 down to 1, newest first like datedNames.
    for (int second = 1; second <= 12; ++second)
        ofToday.prepend(plant(0, second, false));
    // The cases by day: yesterday's newest copy is damaged, so the one before it must stay; two
    // days ago has only a damaged one, so nothing of that day stays; four days ago keeps the newer
    // of two. Five days ago is outside Dias=5, which covers today and the four days before, but
    // inside 30.
    const QString yesterdayOld = plant(1, 1, false);
    const QString yesterdayGood = plant(1, 2, false);
    const QString yesterdayDamaged = plant(1, 3, true);
    const QString twoDaysAgoDamaged = plant(2, 1, true);
    const QString lastDayOld = plant(4, 1, false);
    const QString lastDay = plant(4, 2, false);
    const QString beyond = plant(5, 1, false);

    MsgBoxCatcher boxes;
    app::AutoBackup backups(db.path(), nullptr);
    backups.copyNow();

    QStringList kept = datedNames(db.path(), folder);
    // The new copy's name holds the time it was made and cannot be foretold, so it is taken from
    // the result. The value call gives an empty name for an empty list, and the comparison then
    // fails instead of crashing.
    QStringList expected{kept.value(0)};
    // The new copy counts among today's, which leaves room for one fewer of the twelve planted
    // ones.
    expected << ofToday.mid(0, data::backup::kCopiesOfToday - 1) << yesterdayGood << lastDay;
    if (days > 5) expected << beyond;
    QCOMPARE(kept, expected);
    for (const auto &copy : data::backup::datedCopies(db.path(), folder))
        data::backup::check(copy.path);
    // The damaged copies are kept aside, as they were, and named to the clerk.
    const QStringList aside =
        QDir(folder).entryList({QStringLiteral("dbBank-danificada-*.mdb")}, QDir::Files);
    QCOMPARE(aside.size(), 2);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(aside[0]) && boxes.lastText().contains(aside[1]) &&
                 boxes.lastText().contains(QStringLiteral("danificadas")) &&
                 boxes.lastText().contains(QStringLiteral("ocupa")),
             qPrintable(boxes.lastText()));
    for (const QString &name : {yesterdayOld, yesterdayDamaged, twoDaysAgoDamaged, lastDayOld})
        QVERIFY2(!QFileInfo::exists(QDir(folder).filePath(name)), qPrintable(name));
    for (const QString &name : others)
        QVERIFY(QFileInfo::exists(QDir(folder).filePath(name)));
    // Nothing is found wrong the next time, and the damaged copies stay aside.
    backups.copyNow();
    // The count is still 1 because the second run found no damaged copy under a dated name and so
    // had nothing to tell.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("dbBank-danificada-*.mdb")}, QDir::Files),
             aside);
    QCOMPARE(datedNames(db.path(), folder).size(), expected.size());
}

void tst_backups::failing_copy_is_told_once_and_touches_nothing_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("pastMargin");
    QTest::addColumn<QString>("told");
    QTest::newRow("disk full") << true << false << QStringLiteral("está cheio");
    QTest::newRow("disk that the copy would leave too full: not started")
        << true << true << QStringLiteral("não foi começada");
    QTest::newRow("folder gone") << false << false << QStringLiteral("não existe");
}

void tst_backups::failing_copy_is_told_once_and_touches_nothing() {
    QFETCH(bool, fullDisk);
    QFETCH(bool, pastMargin);
    QFETCH(QString, told);
    TestDatabase db;
    addCustomers(db);
    QTemporaryDir place;
    // The folder's name is taken as typed, comma and accent included.
    const QString folder = place.filePath(QStringLiteral("cópias, disco 2"));
    QDir().mkpath(folder);
    // Small, yet with a margin (a twentieth) above two copies of the bank.
    constexpr qint64 kDisk = 16 * 1024 * 1024;
    // Unmounts on every way out of the test. It is declared after the temporary folder and so runs
    // before that folder is removed; MNT_DETACH takes the mount away even while a file on it is
    // open. An empty path means nothing was mounted.
    struct Unmount {
        QByteArray at;
        ~Unmount() {
            if (!at.isEmpty()) ::umount2(at.constData(), MNT_DETACH);
        }
    } unmount;
    if (fullDisk) {
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    QByteArray("size=" + QByteArray::number(kDisk)).constData()) != 0)
            QSKIP("no small file system can be mounted here (needs root)");
        unmount.at = QFile::encodeName(folder);
    }
    writeBackupSettings(db.path(), QStringLiteral("Folder=%1\n").arg(folder));
    MsgBoxCatcher boxes;
    app::AutoBackup backups(db.path(), nullptr);
    // This first copy succeeds and shows that the folder and its settings work, so the later
    // failure comes from the disk or the missing folder alone. Its bytes are the reference for the
    // end of the test.
    backups.copyNow();
    QCOMPARE(boxes.count(), 0);
    const QStringList older = datedNames(db.path(), folder);
    QCOMPARE(older.size(), 1);
    const QString olderPath = QDir(folder).filePath(older.constFirst());
    const QByteArray olderBytes = fileBytes(olderPath);

    if (fullDisk) {
        QFile filler(QDir(folder).filePath(QStringLiteral("enche")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Past the margin the copy would still fit: free space between its size and the
        // margin (a twentieth of the disk) above it.
        auto free = [&] {
            struct statvfs disk;
            ::statvfs(QFile::encodeName(folder).constData(), &disk);
            // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
            return qint64(disk.f_bavail) * qint64(disk.f_frsize);
        };
        // Twice the database's size leaves room for the copy itself, yet must stay below the
        // margin of a twentieth: 16777216 / 20 = 838860 bytes. The next line checks this, so the
        // test bank may not grow past about 419430 bytes.
        const qint64 leave = pastMargin ? QFileInfo(db.path()).size() * 2 : 0;
        QVERIFY(!pastMargin || leave < kDisk / 20);
        const QByteArray block(4096, 'x');
        // Ends when the free space is down to the target or when a write fails because the disk is
        // full. The flush sends each block to the file system, so that the next call of free sees
        // it.
        while (free() > leave && filler.write(block) == block.size() && filler.flush()) {
        }
    } else {
        QVERIFY(QDir(folder).removeRecursively());
    }
    reliability::openModuleDatabase(db.path());
    // The bank lies outside the full or missing folder, so postings must go on working while the
    // copies fail; both are counted at the end.
    reliability::post(deposit(1));
    backups.copyNow();
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(told) &&
                 boxes.lastText().startsWith(
                     QStringLiteral("A cópia de segurança automática não foi feita.")),
             qPrintable(boxes.lastText()));
    QCOMPARE(boxes.boxes().back().icon, QMessageBox::Warning);
    // Told once: the next failures, daily or at the end, say nothing more.
    QSignalSpy ended(&backups, &app::AutoBackup::backgroundCopyEnded);
    backups.copyInBackground();
    QVERIFY(ended.wait(60000));
    reliability::post(deposit(2));
    backups.copyNow();
    QCOMPARE(boxes.count(), 1);

    Mdl::ReleaseDatabase();
    QVERIFY(reliability::ledgerViolations(db).isEmpty());
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 2);
    if (fullDisk) {
        QCOMPARE(fileBytes(olderPath), olderBytes);
        // The list is sorted by name: the older copy, then the filler. A partial file left by a
        // failed copy would show up here.
        QCOMPARE(folderFiles(folder), (QStringList{older.constFirst(), QStringLiteral("enche")}));
        data::backup::check(olderPath);
    }
}

void tst_backups::copy_of_a_damaged_database_is_refused_and_the_only_good_copy_kept() {
    TestDatabase db;
    addCustomers(db);
    // With one day kept, rotation has the least reason to spare older files, so a copy that was
    // wrongly accepted could push out the good one.
    writeBackupSettings(db.path(), QStringLiteral("Dias=1\n"));
    MsgBoxCatcher boxes;
    app::AutoBackup backups(db.path(), nullptr);
    backups.copyNow();
    const QStringList good = datedNames(db.path(), defaultFolder(db));
    QCOMPARE(good.size(), 1);
    // The page is written over only after the connection is closed, so that the next reader takes
    // it from the file and not from a connection's memory.
    db.closeConnection();
    writeBytes(db.path(), 4096, QByteArray(4096, '\xab'));
    backups.copyNow();
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("danificado")), qPrintable(boxes.lastText()));
    QCOMPARE(datedNames(db.path(), defaultFolder(db)), good);
    // Compares the whole folder, not just the dated names, so a partial or set-aside file would
    // fail the test too.
    QCOMPARE(folderFiles(defaultFolder(db)), good);
    data::backup::check(QDir(defaultFolder(db)).filePath(good.constFirst()));
}

void tst_backups::program_end_and_the_daily_copy_each_write_a_checked_copy() {
    TestDatabase db;
    addCustomers(db);
    db.closeConnection();
    MsgBoxCatcher boxes;
    std::unique_ptr<Main> frame(reliability::startSession(db.path()));
    QVERIFY(frame);
    // The frame owns the AutoBackup object that the program itself made, so the test drives the
    // real one and not a second one of its own.
    auto *backups = frame->findChild<app::AutoBackup *>();
    QVERIFY(backups);
    QSignalSpy ended(backups, &app::AutoBackup::backgroundCopyEnded);
    backups->copyInBackground();
    QVERIFY(ended.wait(60000));
    QCOMPARE(datedNames(db.path(), defaultFolder(db)).size(), 1);
    // Posted between the two copies, so their contents tell them apart: the daily copy has no
    // deposit, the copy of the end has one.
    reliability::post(deposit(1));
    // The copy of the end is made once every window is off the screen.
    QList<int> copiesAsWindowsHid;
    // Notes, as each window hides, how many dated copies exist. Only the daily copy may be there
    // by then, so every number noted must be 1; a 2 would mean that the copy of the end was made
    // with a window still showing.
    WindowsHiding hiding([&] {
        copiesAsWindowsHid << int(data::backup::datedCopies(db.path(), defaultFolder(db)).size());
    });
    QVERIFY(frame->close());
    QVERIFY(!copiesAsWindowsHid.isEmpty());
    QCOMPARE(copiesAsWindowsHid, QList<int>(copiesAsWindowsHid.size(), 1));
    QCOMPARE(boxes.count(), 0);
    const auto copies = data::backup::datedCopies(db.path(), defaultFolder(db));
    QCOMPARE(copies.size(), 2);
    for (const auto &copy : copies)
        data::backup::check(copy.path);
    // The newest copy comes first. viewOf moves the file it is given, so each copy can be opened
    // this way only once.
    QCOMPARE(viewOf(copies.constFirst().path)->count(QStringLiteral("tblDeposits")), 1);
    QCOMPARE(viewOf(copies.constLast().path)->count(QStringLiteral("tblDeposits")), 0);
}

void tst_backups::copy_of_the_end_killed_after_the_windows_went_is_made_at_the_next_start() {
    TestDatabase db;
    addCustomers(db);
    addLargeLedger(db);
    db.closeConnection();
    // The partial file appears in the default folder only when the child's closing frame makes its
    // copy, so the kill falls after the deposit was saved.
    killWhileWriting({QStringLiteral("end"), db.path()}, defaultFolder(db));
    QVERIFY(datedNames(db.path(), defaultFolder(db)).isEmpty());
    // The next start makes it while the clerk works, and removes what the killed one left.
    MsgBoxCatcher boxes;
    std::unique_ptr<Main> frame(reliability::startSession(db.path()));
    QVERIFY(frame);
    auto *backups = frame->findChild<app::AutoBackup *>();
    QVERIFY(backups);
    // No copy is asked for here: the signal must come from the copy that the start-up began by
    // itself.
    QSignalSpy ended(backups, &app::AutoBackup::backgroundCopyEnded);
    QVERIFY(ended.wait(60000));
    QCOMPARE(boxes.count(), 0);
    const auto copies = data::backup::datedCopies(db.path(), defaultFolder(db));
    QCOMPARE(copies.size(), 1);
    QCOMPARE(folderFiles(defaultFolder(db)), datedNames(db.path(), defaultFolder(db)));
    data::backup::check(copies.constFirst().path);
    // Made: the start after that (the program left without its end) starts no copy.
    frame.reset(reliability::startSession(db.path()));
    QVERIFY(frame);
    // Gives an unwanted copy a second to begin, since there is no signal to wait for when nothing
    // should happen.
    QTest::qWait(1000);
    QCOMPARE(folderFiles(defaultFolder(db)), datedNames(db.path(), defaultFolder(db)));
    QCOMPARE(datedNames(db.path(), defaultFolder(db)).size(), 1);
    frame.reset();
    Mdl::ReleaseDatabase();
    QCOMPARE(viewOf(copies.constFirst().path)->count(QStringLiteral("tblDeposits")), 1);
}

void tst_backups::backup_and_restore_commands_round_trip_exactly() {
    TestDatabase db;
    addCustomers(db);
    reliability::openModuleDatabase(db.path());
    for (int n = 0; n < 5; ++n)
        reliability::post(deposit(n));
    Mdl::ReleaseDatabase();
    db.closeConnection();
    const QString copy = db.folder() + QStringLiteral("/copia.mdb");
    const Run made =
        caixolo({QStringLiteral("--database"), db.path(), QStringLiteral("--backup"), copy});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QVERIFY2(made.out.contains(QStringLiteral("gravada e conferida")), qPrintable(made.out));
    // Dumps are compared as SQL text, so the test asks for equal schema and rows and not for equal
    // bytes in the two files.
    const QString atCopy = reliability::cli(db.path(), QStringLiteral(".dump"));
    QCOMPARE(reliability::cli(copy, QStringLiteral(".dump")), atCopy);
    // A second copy never overwrites the first.
    QCOMPARE(
        caixolo({QStringLiteral("--database"), db.path(), QStringLiteral("--backup"), copy}).code,
        1);

    reliability::openModuleDatabase(db.path());
    for (int n = 5; n < 8; ++n)
        reliability::post(deposit(n));
    Mdl::ReleaseDatabase();
    const QString later = reliability::cli(db.path(), QStringLiteral(".dump"));
    // Without a difference between the two states the restore below could do nothing and still
    // pass.
    QVERIFY(later != atCopy);

    const Run restored =
        caixolo({QStringLiteral("--database"), db.path(), QStringLiteral("--restore"), copy});
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    QCOMPARE(reliability::cli(db.path(), QStringLiteral(".dump")), atCopy);
    QVERIFY(reliability::ledgerViolations(db).isEmpty());
    db.closeConnection();
    // The replaced file is kept whole, named with the date.
    const QStringList kept =
        QDir(db.folder()).entryList({QStringLiteral("dbBank-substituido-*.mdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(restored.out.contains(kept.constFirst()), qPrintable(restored.out));
    // The set-aside file must hold the state from just before the restore, with the three later
    // deposits, and the copy itself must come through unchanged.
    QCOMPARE(
        reliability::cli(QDir(db.folder()).filePath(kept.constFirst()), QStringLiteral(".dump")),
        later);
    QCOMPARE(reliability::cli(copy, QStringLiteral(".dump")), atCopy);
    // Nothing half-made is left beside the database.
    for (const QString &name : folderFiles(db.folder()))
        QVERIFY2(!name.contains(QLatin1String("partial")), qPrintable(name));

    // On a new machine there is no file to replace.
    QTemporaryDir fresh;
    const QString moved = fresh.filePath(QStringLiteral("dbBank.mdb"));
    const Run placed =
        caixolo({QStringLiteral("--database"), moved, QStringLiteral("--restore"), copy});
    QVERIFY2(placed.code == 0, qPrintable(placed.err));
    QCOMPARE(reliability::cli(moved, QStringLiteral(".dump")), atCopy);
    QCOMPARE(folderFiles(fresh.path()), QStringList{QStringLiteral("dbBank.mdb")});
}

void tst_backups::restore_keeps_the_replaced_file_with_its_log() {
    TestDatabase db;
    addCustomers(db);
    const QString copy = db.folder() + QStringLiteral("/copia.mdb");
    data::backup::copyTo(db.path(), copy);
    db.closeConnection();
    // A program killed while it posted leaves its postings in the write-ahead log.
    QTemporaryDir work;
    const QString log = work.filePath(QStringLiteral("postings.log"));
    {
        // The block ends the poster: at its closing brace the process is killed and waited for, so
        // the log it leaves behind is stable when it is looked at.
        Killed poster{reliability::startChild({QStringLiteral("post"), db.path(), log})};
        QVERIFY(reliability::waitUntilReady(*poster.process));
        QTest::qWait(200);
    }
    QVERIFY(QFileInfo(db.path() + QStringLiteral("-wal")).size() > 0);
    // Read only on purpose. An ordinary sqlite3 run would be the last connection to close, and
    // would move the log into the file and delete it before the restore could be tested with it.
    const QString replaced = readOnlyDump(db.path());
    data::backup::restore(copy, db.path());
    const QStringList kept =
        QDir(db.folder()).entryList({QStringLiteral("dbBank-substituido-*.mdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString aside = QDir(db.folder()).filePath(kept.constFirst());
    QVERIFY(QFileInfo(aside + QStringLiteral("-wal")).size() > 0);
    // A log left under the old name would belong to the replaced file and not to the copy now in
    // its place.
    QVERIFY(!QFileInfo::exists(db.path() + QStringLiteral("-wal")));
    QCOMPARE(readOnlyDump(aside), replaced);
    // Moved together with its log, the replaced file must still give back every posting the killed
    // program had logged.
    const auto view = viewOf(aside + QStringLiteral("-wal"), aside);
    QVERIFY(reliability::missingPostings(*view, reliability::PostingLog::read(log)).isEmpty());
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 0);
}

void tst_backups::restore_is_refused_while_the_database_is_open_data() {
    QTest::addColumn<QString>("holder");
    QTest::newRow("by another Caixolo") << QStringLiteral("caixolo");
    QTest::newRow("by this program") << QStringLiteral("this");
    QTest::newRow("by an idle sqlite3 shell") << QStringLiteral("sqlite3");
    QTest::newRow("by a sqlite3 shell that has read") << QStringLiteral("sqlite3 read");
}

void tst_backups::restore_is_refused_while_the_database_is_open() {
    QFETCH(QString, holder);
    TestDatabase db;
    addCustomers(db);
    const QString copy = db.folder() + QStringLiteral("/copia.mdb");
    data::backup::copyTo(db.path(), copy);
    // Sets the database apart from the copy: 2 balance rows against 3, so the counts below show
    // which of the two is in place.
    db.exec(QStringLiteral("DELETE FROM tblBalances WHERE CustomerID = ?"), {kCustomers[0]});
    db.closeConnection();
    const QString before = reliability::cli(db.path(), QStringLiteral(".dump"));
    Killed held;
    if (holder == QLatin1String("this")) {
        reliability::openModuleDatabase(db.path());
        Mdl::rsCustomers->moveFirst();
    } else if (holder == QLatin1String("caixolo")) {
        held.process = reliability::startChild({QStringLiteral("open"), db.path()});
        QVERIFY(reliability::waitUntilReady(*held.process));
    } else {
        // The stock shell opens the file as it starts, then waits for its commands.
        held.process = std::make_unique<QProcess>();
        held.process->start(QStringLiteral("sqlite3"), {db.path()});
        QVERIFY(held.process->waitForStarted());
        if (holder.endsWith(QLatin1String("read"))) {
            held.process->write("SELECT count(*) FROM tblCustomers;\n");
            QVERIFY(held.process->waitForReadyRead(30000));
        }
        // Linux lists a process's open files as links here. An idle shell prints nothing to wait
        // for, so this is how the test learns that it has the database open.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(held.process->processId());
        auto opened = [&] {
            for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System))
                if (QFile::symLinkTarget(fds + u'/' + fd) == db.path()) return true;
            return false;
        };
        // At most 3000 waits of 10 ms, so about 30 seconds, before the check below fails.
        for (int i = 0; i < 3000 && !opened(); ++i)
            QThread::msleep(10);
        QVERIFY(opened());
    }
    const QStringList filesBefore = folderFiles(db.folder());
    try {
        data::backup::restore(copy, db.path());
        QFAIL("the restore went through");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("está aberto em outro programa")) &&
                     e.message().contains(QStringLiteral("Nada foi alterado.")),
                 qPrintable(e.message()));
    }
    QCOMPARE(folderFiles(db.folder()), filesBefore);
    // The command is tried only when another process holds the file; in the case "this" the holder
    // is the test itself and the process is empty.
    if (held.process) {
        const Run refused =
            caixolo({QStringLiteral("--database"), db.path(), QStringLiteral("--restore"), copy});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("está aberto em outro programa")),
                 qPrintable(refused.err));
        QCOMPARE(folderFiles(db.folder()), filesBefore);
    }
    QCOMPARE(db.count(QStringLiteral("tblBalances")), kCustomers.size() - 1);
    db.closeConnection();
    // Destroying a QProcess kills its program and waits for it. Together with the closed test
    // connection and the released module, this leaves nobody holding the file, whichever holder
    // the row chose.
    held.process.reset();
    Mdl::ReleaseDatabase();
    QCOMPARE(reliability::cli(db.path(), QStringLiteral(".dump")), before);
    // Once nobody has it open, the same restore goes through.
    data::backup::restore(copy, db.path());
    QCOMPARE(db.count(QStringLiteral("tblBalances")), kCustomers.size());
}

void tst_backups::restore_refuses_a_damaged_copy_and_changes_nothing() {
    TestDatabase db;
    addCustomers(db);
    const QString copy = db.folder() + QStringLiteral("/copia.mdb");
    data::backup::copyTo(db.path(), copy);
    db.closeConnection();
    // Writes over the second page of 4096 bytes; the first page stays as it was, so the file still
    // begins like a database.
    writeBytes(copy, 4096, QByteArray(4096, '\xab'));
    const QStringList filesBefore = folderFiles(db.folder());
    const QString before = reliability::cli(db.path(), QStringLiteral(".dump"));
    const Run refused =
        caixolo({QStringLiteral("--database"), db.path(), QStringLiteral("--restore"), copy});
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("copia.mdb")), qPrintable(refused.err));
    // The refusal must come before anything is set aside or half written, so the folder's list and
    // the dump are both as they were.
    QCOMPARE(folderFiles(db.folder()), filesBefore);
    QCOMPARE(reliability::cli(db.path(), QStringLiteral(".dump")), before);
}

void tst_backups::new_bank_its_copies_and_their_folder_are_for_the_owner_only() {
    // With this mask an ordinary new file would get 0644, so the 0600 expected below can come only
    // from the program's own doing. umask returns the former value, which the struct puts back
    // even when a check leaves the test early.
    const mode_t umaskBefore = ::umask(022);
    struct RestoreUmask {
        mode_t mask;
        ~RestoreUmask() { ::umask(mask); }
    } restoreUmask{umaskBefore};
    auto mode = [](const QString &path) {
        struct stat st {};
        // Keeps the permission bits and drops the file type. A missing file gives 0, which matches
        // none of the expected modes.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("dbBank.mdb"));
    {
        // The log and the shared-memory file exist only while a connection is open, so their modes
        // are checked inside this block.
        auto connection = data::Connection::open(bank);
        QCOMPARE(mode(bank), 0600u);
        QCOMPARE(mode(bank + QStringLiteral("-wal")), 0600u);
        QCOMPARE(mode(bank + QStringLiteral("-shm")), 0600u);
    }
    app::AutoBackup(bank, nullptr).copyNow();
    const QString folder = dir.filePath(QStringLiteral("backups"));
    QCOMPARE(mode(folder), 0700u);
    const auto copies = data::backup::datedCopies(bank, folder);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(mode(copies.first().path), 0600u);
    const QString copy = dir.filePath(QStringLiteral("copia.mdb"));
    data::backup::copyTo(bank, copy);
    QCOMPARE(mode(copy), 0600u);

    // A file shared through a group keeps its permissions, restored too.
    QVERIFY(::chmod(QFile::encodeName(bank).constData(), 0660) == 0);
    data::Connection::open(bank);
    QCOMPARE(mode(bank), 0660u);
    // The copy itself has mode 0600, so the 0660 afterwards shows that restore takes the
    // permissions from the file it replaces.
    data::backup::restore(copy, bank);
    QCOMPARE(mode(bank), 0660u);
}

void tst_backups::damaged_file_at_start_offers_the_newest_good_copy_data() {
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<bool>("goodCopy");
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Sim restores the copy") << false << true << true;
    QTest::newRow("Sim restores the copy of a truncated file") << true << true << true;
    QTest::newRow("Não leaves the file") << false << true << false;
    QTest::newRow("no good copy: the refusal alone") << false << false << false;
}

void tst_backups::damaged_file_at_start_offers_the_newest_good_copy() {
    QFETCH(bool, truncated);
    QFETCH(bool, goodCopy);
    QFETCH(bool, answerYes);
    TestDatabase db;
    addCustomers(db);
    const QString folder = defaultFolder(db);
    QDir().mkpath(folder);
    // Made before the row is deleted, so a restore from this copy brings back 3 balance rows where
    // the database had 2.
    const auto good = data::backup::makeDatedCopy(db.path(), folder, 30);
    db.exec(QStringLiteral("DELETE FROM tblBalances WHERE CustomerID = ?"), {kCustomers[0]});
    // The newest copy is damaged: the offer skips it.
    const auto newest = data::backup::makeDatedCopy(db.path(), folder, 30);
    writeBytes(newest.path, 4096, QByteArray(4096, '\xab'));
    if (!goodCopy) writeBytes(good.path, 4096, QByteArray(4096, '\xab'));
    db.closeConnection();
    // Either half the file is cut off, or bytes 100 to 3999 are written over. The first 100 bytes
    // are SQLite's file header, so in the second case the file still looks like a database until
    // its first page is read.
    if (truncated)
        QVERIFY(QFile::resize(db.path(), QFileInfo(db.path()).size() / 2));
    else
        writeBytes(db.path(), 100, QByteArray(3900, '\xab'));
    const QByteArray damaged = fileBytes(db.path());

    MsgBoxCatcher boxes;
    boxes.answer(answerYes ? QMessageBox::Yes : QMessageBox::No);
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    const QStringList texts = boxes.texts();
    QVERIFY2(!texts.isEmpty() && texts[0].contains(QDir::toNativeSeparators(db.path())) &&
                 texts[0].contains(QStringLiteral("Nada foi alterado.")),
             qPrintable(texts.join('\n')));
    if (!goodCopy) {
        QCOMPARE(texts.size(), 1);
    } else {
        const QString made = QLocale().toString(good.made, QLocale::ShortFormat);
        QVERIFY2(texts.size() >= 2 && texts[1].contains(QDir::toNativeSeparators(good.path)) &&
                     texts[1].contains(made) &&
                     texts[1].contains(QStringLiteral("Deseja restaurá-la?")),
                 qPrintable(texts.join('\n')));
        QCOMPARE(boxes.boxes()[1].icon, QMessageBox::Question);
    }
    const QStringList aside =
        QDir(db.folder()).entryList({QStringLiteral("dbBank-danificado-*.mdb")}, QDir::Files);
    // Covers the row without a good copy too: no question was asked there, and the outcome is the
    // same refusal, with no frame and the file untouched byte for byte.
    if (!answerYes) {
        QCOMPARE(frame.get(), nullptr);
        QCOMPARE(fileBytes(db.path()), damaged);
        QVERIFY(aside.isEmpty());
        return;
    }
    QVERIFY(frame);
    // The refusal, the question and the note that the file was restored, in this order.
    QCOMPARE(texts.size(), 3);
    QVERIFY2(texts[2].contains(QStringLiteral("foi restaurado")) &&
                 texts[2].contains(aside.value(0)),
             qPrintable(texts[2]));
    QCOMPARE(aside.size(), 1);
    // The damaged file is set aside as it was and not repaired or discarded.
    QCOMPARE(fileBytes(QDir(db.folder()).filePath(aside.constFirst())), damaged);
    QCOMPARE(db.count(QStringLiteral("tblBalances")), kCustomers.size());
    QVERIFY(Mdl::cnDatabase && Mdl::cnDatabase->isOpen());
    frame->close();
}

void tst_backups::page_damaged_mid_file_is_found_after_start_and_restore_offered_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Sim: the program ends and the copy is restored") << true;
    QTest::newRow("Não: the work goes on, no copy is made of the damaged file") << false;
}

void tst_backups::page_damaged_mid_file_is_found_after_start_and_restore_offered() {
    QFETCH(bool, answerYes);
    TestDatabase db;
    addCustomers(db);
    // Some 2 MB of ledger: a page in the middle holds ledger rows only.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 2000) INSERT INTO tblTransactions (CustomerID, AccountNo, "
                           "Narration, CheckNO, Dated, Debit, Mode, Credit, Balance) SELECT "
                           "'2004001', '92004001', printf('%.1000c', 'X'), 'N/A', '2026-12-22', "
                           "0, 'DINHEIRO', 0, 10000000 FROM n"));
    const QString folder = defaultFolder(db);
    QDir().mkpath(folder);
    const auto good = data::backup::makeDatedCopy(db.path(), folder, 30);
    db.closeConnection();
    // The log must be empty before the damage is done: a newer version of the page in the log
    // would be read in its place and hide the damage.
    QVERIFY(db.checkpointEmptiesLog());
    db.closeConnection();
    // Rounds the middle down to the start of a page. A file of 2461696 bytes has its half at
    // 1230848; divided by 4096 that is 300, so the page written over starts at 1228800.
    const qint64 middle = QFileInfo(db.path()).size() / 2 / 4096 * 4096;
    writeBytes(db.path(), middle, QByteArray(4096, '\xab'));
    const QByteArray damaged = fileBytes(db.path());

    MsgBoxCatcher boxes;
    boxes.answer(answerYes ? QMessageBox::Yes : QMessageBox::No);
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QVERIFY(frame);
    QCOMPARE(boxes.count(), 0); // the first screen comes up as usual
    // The damage is found while the event loop runs after the start, so the test keeps the loop
    // turning until the first box appears.
    QTRY_VERIFY_WITH_TIMEOUT(boxes.count() > 0, 30000);
    const QString made = QLocale().toString(good.made, QLocale::ShortFormat);
    QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(good.path)) &&
                 boxes.boxes()[0].text.contains(made) &&
                 boxes.boxes()[0].text.contains(QStringLiteral("está danificado")) &&
                 boxes.boxes()[0].text.contains(QStringLiteral("Deseja restaurá-la?")),
             qPrintable(boxes.texts().join('\n')));
    QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Question);
    if (answerYes) {
        // After "Sim" the program closes its own window; the test does not call close in this
        // branch.
        QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 30000);
        const QStringList kept =
            QDir(db.folder()).entryList({QStringLiteral("dbBank-danificado-*.mdb")}, QDir::Files);
        QCOMPARE(boxes.count(), 2);
        QVERIFY2(boxes.texts()[1].contains(QStringLiteral("foi restaurado")) &&
                     boxes.texts()[1].contains(kept.value(0)),
                 qPrintable(boxes.texts().join('\n')));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(fileBytes(QDir(db.folder()).filePath(kept.constFirst())), damaged);
        QCOMPARE(reliability::cli(db.path(), QStringLiteral("PRAGMA integrity_check")),
                 QStringLiteral("ok"));
        QCOMPARE(db.count(QStringLiteral("tblTransactions")), 2000);
    } else {
        // After "Não" the window stays, and closing it must neither ask again nor set the file
        // aside. The check after both branches shows that no copy was made at the end either.
        QVERIFY(frame->isVisible());
        QVERIFY(frame->close());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(fileBytes(db.path()), damaged);
        QVERIFY(QDir(db.folder())
                    .entryList({QStringLiteral("dbBank-danificado-*.mdb")}, QDir::Files)
                    .isEmpty());
    }
    // No copy was made of the damaged file.
    QCOMPARE(datedNames(db.path(), folder), QStringList{QFileInfo(good.path).fileName()});
}

// In a child the macro passes on the arguments after the flag, so child sees the role first. The
// test object is not made in that case.
RELIABILITY_MAIN(tst_backups, child)
#include "tst_backups.moc"
