#include "data/sqlite/Backup.h"

#include "data/Errors.h"
#include "data/History.h"
#include "data/Schema.h"
#include "data/sqlite/FailureText.h"
#include "data/sqlite/ForeignLog.h"
#include "data/sqlite/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace data::backup {

namespace {

constexpr int kBusyTimeoutMs = 5000;
const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// One SQLite connection of its own on a file, closed when it goes. Its failures name the file
// the clerk knows (the copy's final name rather than its temporary one).
class Handle {
public:
    Handle(const QString &path, int flags, const QString &shown) : m_shown(shown) {
        m_rc = sqlite3_open_v2(encoded(path).constData(), &m_db, flags, nullptr);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    sqlite3 *get() const { return m_db; }
    const QString &shown() const { return m_shown; }
    bool opened() const { return m_rc == SQLITE_OK; }
    // SQLite's code for the last failure, the open's among them.
    int code() const { return m_rc == SQLITE_OK ? sqlite3_extended_errcode(m_db) : m_rc; }

    void requireOpen(const QString &what) const {
        if (!opened()) fail(what);
    }
    [[noreturn]] void fail(const QString &what) const { fail(what, code()); }
    [[noreturn]] void fail(const QString &what, int rc) const {
        throw DatabaseError(QStringLiteral("%1: %2").arg(
            what, failureText(rc, m_shown, QString::fromUtf8(sqlite3_errmsg(m_db)))));
    }
    void exec(const char *sql, const QString &what) const {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(what);
    }
    // The first column of every row; the statement's code in rc (SQLITE_DONE when all went well).
    QStringList column(const QByteArray &sql, int &rc) const {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) return out;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
    QString m_shown;
};

using RowCounts = QList<qint64>;

QString checkFailed(const QString &shown) {
    return QStringLiteral("A cópia de segurança \"%1\" não pôde ser conferida").arg(native(shown));
}

// Every row count of the six tables, in the schema's order; a failure told after what.
RowCounts rowCounts(const Handle &db, const QString &what) {
    const QString &shown = db.shown();
    RowCounts counts;
    for (const Table &table : schema::tables()) {
        int rc = SQLITE_OK;
        const QStringList n =
            db.column(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table.name).toUtf8(), rc);
        if (rc == SQLITE_ERROR)
            throw DatabaseError(QStringLiteral("O arquivo \"%1\" não é um banco de dados do "
                                               "Caixolo: falta a tabela %2.")
                                    .arg(native(shown), table.name));
        if (rc != SQLITE_DONE || n.size() != 1) db.fail(what, rc);
        counts << n.constFirst().toLongLong();
    }
    return counts;
}

// SQLite's quick check of the file's tables, each with its indexes, on connections and threads
// of their own: a large file is checked in about the time its largest table takes. What it found,
// "ok" alone when all is well; SQLite's code in rc (SQLITE_DONE when every table was checked).
QStringList quickCheck(const Handle &db, int &rc) {
    QStringList tables =
        db.column("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rootpage", rc);
    if (rc != SQLITE_DONE) return {};
    tables.prepend(QStringLiteral("sqlite_schema"));
    const QByteArray path(sqlite3_db_filename(db.get(), "main"));
    std::mutex guard;
    std::atomic<qsizetype> next{0};
    QStringList found;
    auto checkTables = [&] {
        sqlite3 *own = nullptr;
        int code = sqlite3_open_v2(path.constData(), &own, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(own, kBusyTimeoutMs);
        sqlite3_stmt *stmt = nullptr;
        if (code == SQLITE_OK)
            code =
                sqlite3_prepare_v2(own, "SELECT * FROM pragma_quick_check(?)", -1, &stmt, nullptr);
        for (qsizetype i; code == SQLITE_OK && (i = next++) < tables.size();) {
            const QByteArray table = tables[i].toUtf8();
            sqlite3_bind_text(stmt, 1, table.constData(), int(table.size()), SQLITE_STATIC);
            QStringList lines;
            while ((code = sqlite3_step(stmt)) == SQLITE_ROW)
                lines << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            sqlite3_reset(stmt);
            const std::lock_guard lock(guard);
            if (code != SQLITE_DONE) rc = code;
            if (lines != QStringList{QStringLiteral("ok")}) found << lines;
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(own);
        const std::lock_guard lock(guard);
        if (code != SQLITE_OK) rc = code;
    };
    std::vector<std::thread> threads(size_t(
        std::clamp(qsizetype(std::thread::hardware_concurrency()), qsizetype(1), tables.size())));
    for (std::thread &thread : threads)
        thread = std::thread(checkTables);
    for (std::thread &thread : threads)
        thread.join();
    return found.isEmpty() ? QStringList{QStringLiteral("ok")} : found;
}

// The quick check and the row counts of a file, read on connections of their own.
RowCounts checkedCounts(const Handle &db) {
    const QString &shown = db.shown();
    db.requireOpen(checkFailed(shown));
    int rc = SQLITE_OK;
    const QStringList found = quickCheck(db, rc);
    if (rc != SQLITE_DONE) db.fail(checkFailed(shown), rc);
    if (found != QStringList{QStringLiteral("ok")})
        throw DatabaseError(QStringLiteral("O arquivo \"%1\" está danificado: %2")
                                .arg(native(shown), found.mid(0, 3).join(QStringLiteral("; "))));
    return rowCounts(db, checkFailed(shown));
}

void removeFileSet(const QString &path) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The hidden file a copy is written into before it is checked, made new (0600) and held with a
// lock of its own (flock, apart from SQLite's locks) until the copy is in place: a hidden file
// nobody holds was left by a copy that was killed, and the next copy removes it.
class PartialFile {
public:
    PartialFile(const QString &path, const QString &shown) : m_path(path) {
        if (isHeld(path))
            throw DatabaseError(QStringLiteral("A cópia de segurança \"%1\" não pôde ser feita: "
                                               "outra cópia do banco de dados está sendo feita "
                                               "agora. Tente de novo em alguns minutos.")
                                    .arg(native(shown)));
        removeFileSet(path);
        m_fd = ::open(encoded(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            throw DatabaseError(QStringLiteral("A cópia de segurança \"%1\" não pôde ser feita: "
                                               "%2.")
                                    .arg(native(shown), QString::fromLocal8Bit(strerror(errno))));
    }
    ~PartialFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;
    const QString &path() const { return m_path; }

    // Whether a copy being made holds the file.
    static bool isHeld(const QString &path) {
        const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

private:
    QString m_path;
    int m_fd = -1;
};

// Removes the hidden files that killed copies of the database left in the folder.
void removeLeftPartials(const QString &databasePath, const QString &folder) {
    const QString prefix = QStringLiteral(".%1-").arg(QFileInfo(databasePath).completeBaseName());
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (f.fileName().startsWith(prefix) && f.fileName().endsWith(QLatin1String(".partial")) &&
            !PartialFile::isHeld(f.filePath()))
            removeFileSet(f.filePath());
}

QString sizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// Refuses a copy that would leave the folder's disk with less than a twentieth of it free, or
// 1 GB on a disk large enough for a twentieth to be more.
void requireRoom(const QString &databasePath, const QString &folder) {
    struct statvfs disk;
    if (::statvfs(encoded(folder).constData(), &disk) != 0) return;
    const qint64 free = qint64(disk.f_bavail) * qint64(disk.f_frsize);
    const qint64 margin =
        std::min(qint64(disk.f_blocks) * qint64(disk.f_frsize) / 20, qint64(1) << 30);
    const qint64 copy =
        QFileInfo(databasePath).size() + QFileInfo(databasePath + QStringLiteral("-wal")).size();
    if (free - copy >= margin) return;
    throw DatabaseError(QStringLiteral("A cópia de segurança não foi começada: o disco da pasta "
                                       "\"%1\" está cheio ou ficaria cheio com ela (livres: %2; a "
                                       "cópia ocupa cerca de %3, e %4 ficam sempre livres).")
                            .arg(native(folder), sizeText(free), sizeText(copy), sizeText(margin)));
}

// A copy's file keeps the time it was made, in its name, as its modification time once it is
// checked: a copy whose time differs has been written since, and is checked again.
void markChecked(const DatedCopy &copy) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(copy.made.toSecsSinceEpoch()), 0}};
    ::utimensat(AT_FDCWD, encoded(copy.path).constData(), times, 0);
}

bool stillGood(const DatedCopy &copy) {
    if (QFileInfo(copy.path).lastModified() == copy.made) return true;
    try {
        check(copy.path);
    } catch (const DatabaseError &) {
        return false;
    }
    markChecked(copy);
    return true;
}

// Writes a consistent moment of the source into temp and checks it there: the row counts the
// source had at that moment, and SQLite's quick check. A failure leaves no file at temp.
void writeChecked(const Handle &source, const QString &temp, const QString &shown) {
    const QString what =
        QStringLiteral("A cópia de segurança \"%1\" não pôde ser feita").arg(native(shown));
    try {
        // The counts and the copy are read in one read transaction, so they describe the same
        // moment; writers on other connections go on meanwhile.
        source.exec("BEGIN", what);
        const RowCounts counts = rowCounts(source, what);
        {
            Handle target(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, shown);
            target.requireOpen(what);
            target.exec("PRAGMA synchronous=FULL", what);
            sqlite3_backup *copy = sqlite3_backup_init(target.get(), "main", source.get(), "main");
            if (!copy) target.fail(what);
            const int stepped = sqlite3_backup_step(copy, -1);
            const int finished = sqlite3_backup_finish(copy);
            if (stepped != SQLITE_DONE) target.fail(what, stepped);
            if (finished != SQLITE_OK) target.fail(what, finished);
        }
        source.exec("COMMIT", what);
        // The copy carries the source's write-ahead-log mark and identity; a copy is one file on
        // its own.
        const Handle check(temp, SQLITE_OPEN_READWRITE, shown);
        check.requireOpen(what);
        check.exec("PRAGMA journal_mode=DELETE", what);
        if (!SqliteConnection::giveIdentity(check.get())) check.fail(what);
        if (checkedCounts(check) != counts)
            throw DatabaseError(QStringLiteral("A cópia de segurança \"%1\" não confere com o "
                                               "banco de dados: faltam registros.")
                                    .arg(native(shown)));
    } catch (...) {
        sqlite3_exec(source.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        removeFileSet(temp);
        throw;
    }
}

// The hidden name a copy is written under before it is checked.
QString partialName(const QString &final) {
    const QFileInfo info(final);
    return info.dir().filePath(QStringLiteral(".%1.partial").arg(info.fileName()));
}

// Renames without replacing an existing file; false with errno EEXIST when one is there.
bool renameNoReplace(const QString &from, const QString &to) {
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system that cannot refuse by itself.
    if (QFileInfo::exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

// Makes renames in the folder survive a power cut.
void syncFolder(const QString &folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

DatabaseError renameError(const QString &from, const QString &to) {
    return DatabaseError(
        QStringLiteral("O arquivo \"%1\" não pôde ser renomeado para \"%2\": %3.")
            .arg(native(from), native(to), QString::fromLocal8Bit(strerror(errno))));
}

QString datedName(const QFileInfo &database, const QString &label, const QDateTime &when, int n) {
    QString name = database.completeBaseName() + QLatin1Char('-');
    if (!label.isEmpty()) name += label + QLatin1Char('-');
    name += when.toString(kStampFormat);
    if (n > 1) name += QStringLiteral("_%1").arg(n);
    if (!database.suffix().isEmpty()) name += QLatin1Char('.') + database.suffix();
    return name;
}

QDateTime now() {
    const QDateTime t = QDateTime::currentDateTime();
    return t.addMSecs(-t.time().msec());
}

// Places a checked temporary copy under the first free dated name in the folder, numbered n or
// on; n becomes the number taken.
QString placeDated(const QString &temp, const QFileInfo &database, const QString &folder,
                   const QDateTime &when, int &n) {
    for (;; ++n) {
        const QString final = QDir(folder).filePath(datedName(database, QString(), when, n));
        if (renameNoReplace(temp, final)) return final;
        if (errno != EEXIST) throw renameError(temp, final);
    }
}

// Renames a copy that failed its check aside, beside the others; returns its new name.
QString setAsideDamaged(const QString &databasePath, const DatedCopy &copy) {
    const QFileInfo database(databasePath);
    for (int n = 1;; ++n) {
        const QString aside = QFileInfo(copy.path).dir().filePath(
            datedName(database, QStringLiteral("danificada"), copy.made, n));
        if (renameNoReplace(copy.path, aside)) return aside;
        if (errno != EEXIST) return copy.path;
    }
}

// Keeps the newest good copies of today and the newest good copy of each other day of the last
// days; deletes the other dated copies, and sets aside those that fail their check. Returns the
// names those were given.
QStringList rotate(const QString &databasePath, const QString &folder, int days,
                   const QString &made) {
    const QDate today = QDate::currentDate();
    QStringList damaged;
    QList<QDate> daysKept;
    int ofToday = 0;
    for (const DatedCopy &copy : datedCopies(databasePath, folder)) {
        const QDate day = copy.made.date();
        const bool isToday = day >= today;
        const bool wanted =
            copy.path == made || (isToday ? ofToday < kCopiesOfToday
                                          : day > today.addDays(-days) && !daysKept.contains(day));
        if (!wanted) {
            QFile::remove(copy.path);
        } else if (copy.path != made && !stillGood(copy)) {
            damaged << setAsideDamaged(databasePath, copy);
        } else if (isToday) {
            ++ofToday;
        } else {
            daysKept << day;
        }
    }
    return damaged;
}

// The restored file keeps the permissions and the group of the one it replaces (a group the
// user is not in is not taken).
void takePermissions(const QString &from, const QString &to) {
    struct stat st;
    if (::stat(encoded(from).constData(), &st) != 0) return;
    ::chmod(encoded(to).constData(), st.st_mode & 07777);
    if (::chown(encoded(to).constData(), uid_t(-1), st.st_gid) != 0) return;
}

DatabaseError openElsewhere(const QString &path) {
    return DatabaseError(QStringLiteral("O banco de dados \"%1\" está aberto em outro programa "
                                        "(outro Caixolo ou o sqlite3, por exemplo). Feche-o e "
                                        "tente de novo. Nada foi alterado.")
                             .arg(native(path)));
}

// Holds an exclusive lock on a database file through SQLite's own file layer, so that no
// program (this one included) has the file open meanwhile: every SQLite connection on a file in
// write-ahead-log mode keeps a shared lock on it while it is open.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const QString &path) : m_db(path, SQLITE_OPEN_READWRITE, path) {
        const QString what = QStringLiteral("O banco de dados \"%1\" não pôde ser reservado para "
                                            "a restauração")
                                 .arg(native(path));
        m_db.requireOpen(what);
        if (sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &m_file) !=
                SQLITE_OK ||
            !m_file || !m_file->pMethods)
            m_db.fail(what);
        if (m_file->pMethods->xLock(m_file, SQLITE_LOCK_SHARED) != SQLITE_OK ||
            m_file->pMethods->xLock(m_file, SQLITE_LOCK_EXCLUSIVE) != SQLITE_OK) {
            m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
            throw openElsewhere(path);
        }
    }
    ~ExclusiveHold() { m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE); }
    ExclusiveHold(const ExclusiveHold &) = delete;
    ExclusiveHold &operator=(const ExclusiveHold &) = delete;

private:
    Handle m_db;
    sqlite3_file *m_file = nullptr;
};

// Whether a program has the file open without any lock on it (an idle sqlite3 shell, which
// opens the file as it starts): the kernel grants a lease on a file only when no other
// descriptor of it is open. Asked only while no SQLite connection of this program has it open,
// since closing a descriptor drops every lock the process holds on the file. False where the
// file system or the file's owner grants no leases.
bool openWithoutLock(const QString &path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A lease broken meanwhile is told by a signal that is ignored unless asked for.
    ::fcntl(fd, F_SETSIG, SIGURG);
    const bool leased = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    const bool open = !leased && errno == EAGAIN;
    if (leased) ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return open;
}

// The database file and its logs kept under a dated name beside it.
struct Aside {
    QString path;
    bool linked = false; // a second name of the file, which keeps its own name meanwhile
    QStringList logs;    // the suffixes of the logs moved with it
};

// Renames; returns the failure's text, or an empty text.
QString tryRename(const QString &from, const QString &to) {
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0
               ? QString()
               : renameError(from, to).message();
}

// Puts the file and its logs back under the database's name.
void putBack(const Aside &aside, const QString &databasePath) {
    for (const QString &suffix : aside.logs)
        tryRename(aside.path + suffix, databasePath + suffix);
    if (aside.linked)
        QFile::remove(aside.path);
    else if (!QFileInfo::exists(databasePath))
        tryRename(aside.path, databasePath);
}

// Keeps the database file and its logs under a dated name beside it; the database's own name
// goes on naming the old file until the caller renames the new one over it (where the file
// system has hard links).
Aside keepAside(const QString &databasePath, Kept kept) {
    const QFileInfo database(databasePath);
    const QString label =
        kept == Kept::Damaged ? QStringLiteral("danificado") : QStringLiteral("substituido");
    const QDateTime when = now();
    Aside aside;
    for (int n = 1;; ++n) {
        aside.path = database.dir().filePath(datedName(database, label, when, n));
        if (::link(encoded(databasePath).constData(), encoded(aside.path).constData()) == 0) {
            aside.linked = true;
            break;
        }
        if (errno == EEXIST) continue;
        if (renameNoReplace(databasePath, aside.path)) break;
        if (errno != EEXIST) throw renameError(databasePath, aside.path);
    }
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString log = QLatin1String(suffix);
        if (!QFileInfo::exists(databasePath + log)) continue;
        const QString failure = tryRename(databasePath + log, aside.path + log);
        if (!failure.isEmpty()) {
            putBack(aside, databasePath);
            throw DatabaseError(failure);
        }
        aside.logs << log;
    }
    return aside;
}

} // namespace

void copyTo(const QString &databasePath, const QString &file) {
    const QFileInfo target(file);
    if (target.exists())
        throw DatabaseError(
            QStringLiteral("O arquivo \"%1\" já existe; escolha outro nome para a cópia.")
                .arg(native(file)));
    if (!target.absoluteDir().exists())
        throw DatabaseError(
            QStringLiteral("A pasta \"%1\" não existe.").arg(native(target.absolutePath())));
    sqlite::setAsideForeignLog(databasePath); // never copied into the copy
    const Handle source(databasePath, SQLITE_OPEN_READWRITE, databasePath);
    source.requireOpen(QStringLiteral("O banco de dados não pôde ser aberto"));
    const PartialFile partial(partialName(target.absoluteFilePath()), file);
    const QString &temp = partial.path();
    writeChecked(source, temp, file);
    if (!renameNoReplace(temp, target.absoluteFilePath())) {
        const DatabaseError error = renameError(temp, file);
        removeFileSet(temp);
        throw error;
    }
    syncFolder(target.absolutePath());
}

MadeCopy makeDatedCopy(const QString &databasePath, const QString &folder, int days) {
    if (!QFileInfo(folder).isDir())
        throw DatabaseError(QStringLiteral("A pasta das cópias de segurança \"%1\" não existe ou "
                                           "não está acessível.")
                                .arg(native(folder)));
    removeLeftPartials(databasePath, folder);
    requireRoom(databasePath, folder);
    const QFileInfo database(databasePath);
    const QDateTime when = now();
    const QString shown = QDir(folder).filePath(datedName(database, QString(), when, 1));
    sqlite::setAsideForeignLog(databasePath); // never copied into the copy
    const Handle source(databasePath, SQLITE_OPEN_READWRITE, databasePath);
    source.requireOpen(QStringLiteral("O banco de dados não pôde ser aberto"));
    const PartialFile partial(partialName(shown), shown);
    const QString &temp = partial.path();
    writeChecked(source, temp, shown);
    MadeCopy copy;
    copy.made = when;
    try {
        // Copies made within the same second are numbered on from the highest number taken, so
        // that the order of their names is the order they were made in.
        for (const DatedCopy &older : datedCopies(databasePath, folder))
            if (older.made == when) copy.number = std::max(copy.number, older.number + 1);
        copy.path = placeDated(temp, database, folder, when, copy.number);
    } catch (...) {
        removeFileSet(temp);
        throw;
    }
    markChecked(copy);
    copy.damagedAside = rotate(databasePath, folder, days, copy.path);
    // Where the copy's history stands, kept beside the copies.
    try {
        history::appendAnchor(history::anchorFile(databasePath, folder),
                              SqliteConnection::sealHead(copy.path));
    } catch (const DatabaseError &) {
        // The copy is made and checked; an anchor that cannot be written does not undo it.
    }
    syncFolder(folder);
    return copy;
}

qint64 folderBytes(const QString &folder) {
    qint64 bytes = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        bytes += f.size();
    return bytes;
}

QList<DatedCopy> datedCopies(const QString &databasePath, const QString &folder) {
    const QFileInfo database(databasePath);
    const QString suffix =
        database.suffix().isEmpty()
            ? QString()
            : QStringLiteral("\\.") + QRegularExpression::escape(database.suffix());
    const QRegularExpression pattern(
        QStringLiteral("^%1-(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(?:_(\\d+))?%2$")
            .arg(QRegularExpression::escape(database.completeBaseName()), suffix));
    QList<DatedCopy> copies;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch()) continue;
        const QDateTime made = QDateTime::fromString(m.captured(1), kStampFormat);
        if (!made.isValid()) continue;
        copies.append({QDir(folder).filePath(name), made, std::max(1, m.captured(2).toInt())});
    }
    std::sort(copies.begin(), copies.end(), [](const DatedCopy &a, const DatedCopy &b) {
        return a.made != b.made ? a.made > b.made : a.number > b.number;
    });
    return copies;
}

std::optional<DatedCopy> newestGoodCopy(const QString &databasePath, const QString &folder) {
    for (const DatedCopy &copy : datedCopies(databasePath, folder)) {
        try {
            check(copy.path);
            return copy;
        } catch (const DatabaseError &) {
            // a damaged copy: the next older one may be good
        }
    }
    return std::nullopt;
}

void check(const QString &file) {
    if (!QFileInfo(file).isFile())
        throw DatabaseError(
            QStringLiteral("A cópia de segurança \"%1\" não existe.").arg(native(file)));
    checkedCounts(Handle(file, SQLITE_OPEN_READONLY, file));
}

bool isDamaged(const QString &databasePath) {
    const QFileInfo info(databasePath);
    if (!info.isFile() || !info.isWritable()) return false;
    const Handle db(databasePath, SQLITE_OPEN_READONLY, databasePath);
    int rc = db.code();
    if (db.opened()) {
        const QStringList result = db.column("PRAGMA quick_check", rc);
        if (rc == SQLITE_DONE) return result != QStringList{QStringLiteral("ok")};
    }
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

QString restore(const QString &backupFile, const QString &databasePath, Kept kept) {
    const QFileInfo database(databasePath);
    if (!database.absoluteDir().exists())
        throw DatabaseError(QStringLiteral("A pasta \"%1\" do banco de dados não existe.")
                                .arg(native(database.absolutePath())));
    check(backupFile);
    const QString target = database.absoluteFilePath();
    const PartialFile partial(partialName(target), target);
    const QString &temp = partial.path();
    {
        const Handle source(backupFile, SQLITE_OPEN_READONLY, backupFile);
        source.requireOpen(checkFailed(backupFile));
        writeChecked(source, temp, target);
    }
    if (database.exists()) takePermissions(target, temp);
    try {
        std::optional<ExclusiveHold> hold;
        std::optional<Aside> aside;
        if (database.exists()) {
            // Every connection that holds a lock is found first, this program's among them.
            { const ExclusiveHold first(target); }
            if (openWithoutLock(target)) throw openElsewhere(target);
            hold.emplace(target);
            aside = keepAside(target, kept);
        }
        if (const QString failure = tryRename(temp, target); !failure.isEmpty()) {
            if (aside) putBack(*aside, target);
            throw DatabaseError(failure);
        }
        syncFolder(database.absolutePath());
        return aside ? aside->path : QString();
    } catch (...) {
        removeFileSet(temp);
        throw;
    }
}

} // namespace data::backup
