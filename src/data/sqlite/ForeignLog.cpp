#include "data/sqlite/ForeignLog.h"

#include "data/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <mutex>
#include <optional>
#include <sqlite3.h>

namespace data::sqlite {

namespace {

std::function<void(const QString &)> g_notice;

constexpr int kHeaderBytes = 100;
constexpr int kIdentityAt = 60; // the header's user version
constexpr int kLogHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;

quint32 bigEndian(const char *p) {
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
}

quint32 pageSizeOf(quint32 stored) {
    return stored == 1 ? 65536 : stored;
}

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QString logOf(const QString &databasePath) {
    return databasePath + QStringLiteral("-wal");
}

// What the file's header says of it.
struct FileMarks {
    quint32 pageSize = 0;
    quint32 identity = 0;
};

// What a log's committed frames say of the file they were written for.
struct LogMarks {
    quint32 pageSize = 0;
    std::optional<quint32> identity; // that of its newest committed copy of the first page
};

// The log's header checksum, over its first 24 bytes in the byte order its magic names.
bool headerChecks(const QByteArray &h) {
    const bool big = (bigEndian(h.constData()) & 1) != 0;
    auto word = [&](int at) {
        const quint32 v = bigEndian(h.constData() + at);
        return big ? v : qbswap(v);
    };
    quint32 s0 = 0, s1 = 0;
    for (int at = 0; at < 24; at += 8) {
        s0 += word(at) + s1;
        s1 += word(at + 4) + s0;
    }
    return s0 == bigEndian(h.constData() + 24) && s1 == bigEndian(h.constData() + 28);
}

// Reads the log's header and the headers of its frames of this generation (those that carry the
// header's salts), up to the last commit. No value for a log SQLite would take as empty.
std::optional<LogMarks> readLog(const QString &path) {
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly) || log.size() < kLogHeaderBytes) return std::nullopt;
    const QByteArray header = log.read(kLogHeaderBytes);
    const quint32 magic = bigEndian(header.constData());
    if (header.size() != kLogHeaderBytes || (magic & ~1u) != 0x377f0682u || !headerChecks(header))
        return std::nullopt;
    LogMarks marks;
    marks.pageSize = bigEndian(header.constData() + 8);
    if (marks.pageSize < 512 || marks.pageSize > 65536 || (marks.pageSize & (marks.pageSize - 1)))
        return std::nullopt;
    const QByteArray salts = header.mid(16, 8);
    std::optional<quint32> pending; // page 1's identity in frames not yet committed
    const qint64 frameBytes = kFrameHeaderBytes + qint64(marks.pageSize);
    for (qint64 at = kLogHeaderBytes; at + frameBytes <= log.size(); at += frameBytes) {
        if (!log.seek(at)) break;
        const QByteArray frame = log.read(kFrameHeaderBytes);
        if (frame.size() != kFrameHeaderBytes || frame.mid(8, 8) != salts) break;
        if (bigEndian(frame.constData()) == 1) {
            // Only a whole first page counts: it starts as every database file does.
            const QByteArray page = log.read(kHeaderBytes);
            if (page.size() == kHeaderBytes && page.startsWith(QByteArray("SQLite format 3\0", 16)))
                pending = bigEndian(page.constData() + kIdentityAt);
        }
        if (bigEndian(frame.constData() + 4) != 0 && pending) marks.identity = pending;
    }
    return marks;
}

// One SQLite handle on the file, with its own file object, through which its header is read
// and its locks taken: a plain open and close of the file would drop the locks this process's
// connections hold on it.
class FileHandle {
public:
    FileHandle(const QString &path, int flags) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) !=
                SQLITE_OK ||
            sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &m_file) != SQLITE_OK ||
            !m_file || !m_file->pMethods)
            m_file = nullptr;
    }
    ~FileHandle() {
        if (m_locked) m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
        sqlite3_close_v2(m_db);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    std::optional<FileMarks> marks() const {
        char h[kHeaderBytes];
        if (!m_file || m_file->pMethods->xRead(m_file, h, kHeaderBytes, 0) != SQLITE_OK ||
            QByteArray::fromRawData(h, 16) != QByteArray("SQLite format 3\0", 16))
            return std::nullopt;
        return FileMarks{pageSizeOf(quint32(quint8(h[16])) << 8 | quint8(h[17])),
                         bigEndian(h + kIdentityAt)};
    }
    // Whether no connection, of any program, has the file open now; it stays so while held.
    bool holdAlone() {
        if (!m_file || m_file->pMethods->xLock(m_file, SQLITE_LOCK_SHARED) != SQLITE_OK)
            return false;
        m_locked = true;
        return m_file->pMethods->xLock(m_file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_file *m_file = nullptr;
    bool m_locked = false;
};

bool isForeign(const FileHandle &file, const QString &databasePath) {
    const std::optional<FileMarks> own = file.marks();
    if (!own) return false;
    const std::optional<LogMarks> log = readLog(logOf(databasePath));
    if (!log) return false;
    if (log->pageSize != own->pageSize) return true;
    // A file without an identity yet (or a log without its first page) cannot be told apart.
    return own->identity != 0 && log->identity && *log->identity != 0 &&
           *log->identity != own->identity;
}

// Each finding once: every connection opened to read finds it again.
void tell(const QString &text) {
    static std::mutex mutex;
    static QStringList told;
    {
        const std::lock_guard lock(mutex);
        if (told.contains(text)) return;
        told << text;
    }
    if (g_notice) g_notice(text);
}

} // namespace

void setAsideForeignLog(const QString &databasePath) {
    if (!QFile::exists(logOf(databasePath))) return;
    FileHandle file(databasePath, SQLITE_OPEN_READWRITE);
    if (!file.holdAlone() || !isForeign(file, databasePath)) return;
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString log = logOf(databasePath);
    const QString aside = QStringLiteral("%1-de-outro-arquivo-%2").arg(log, stamp);
    if (!QFile::rename(log, aside))
        throw DatabaseError(QStringLiteral("O registro de gravações \"%1\" é de outro arquivo e "
                                           "não pôde ser posto de lado; o banco de dados \"%2\" "
                                           "não foi aberto. Nada foi alterado.")
                                .arg(native(log), native(databasePath)));
    const QString index = databasePath + QStringLiteral("-shm");
    if (QFile::exists(index))
        QFile::rename(index, QStringLiteral("%1-de-outro-arquivo-%2").arg(index, stamp));
    tell(
        QStringLiteral("O registro de gravações \"%1\" ao lado do banco de dados \"%2\" é de outro "
                       "arquivo e não foi aplicado a ele: foi guardado sem alterações como \"%3\". "
                       "O banco de dados foi aberto como estava gravado.")
            .arg(native(log), native(databasePath), native(aside)));
}

bool hasForeignLog(const QString &databasePath) {
    if (!QFile::exists(logOf(databasePath))) return false;
    const FileHandle file(databasePath, SQLITE_OPEN_READONLY);
    if (!isForeign(file, databasePath)) return false;
    tell(
        QStringLiteral("O registro de gravações \"%1\" ao lado do banco de dados \"%2\" é de outro "
                       "arquivo: não foi lido, e o banco de dados foi lido como está gravado. "
                       "Nada foi alterado.")
            .arg(native(logOf(databasePath)), native(databasePath)));
    return true;
}

bool markLog(sqlite3 *db, quint32 identity) {
    if (identity == 0) return true;
    const QByteArray sql =
        QByteArray("PRAGMA user_version = ") + QByteArray::number(qint32(identity));
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void setForeignLogNotice(std::function<void(const QString &)> notice) {
    g_notice = std::move(notice);
}

} // namespace data::sqlite
