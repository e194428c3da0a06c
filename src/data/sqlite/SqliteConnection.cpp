#include "data/sqlite/SqliteConnection.h"

#include "data/Errors.h"
#include "data/History.h"
#include "data/Money.h"
#include "data/PrivateFile.h"
#include "data/Schema.h"
#include "data/sqlite/FailureText.h"
#include "data/sqlite/ForeignLog.h"
#include "data/sqlite/SqliteDialect.h"
#include "data/sqlite/SqliteRowStream.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>

namespace data {

namespace {

// A statement that adds, changes or deletes rows; not a read, and not one that may not run in a
// transaction (VACUUM, some pragmas).
bool changesRows(sqlite3_stmt *statement) {
    if (sqlite3_stmt_readonly(statement)) return false;
    const QString sql = QString::fromUtf8(sqlite3_sql(statement)).trimmed();
    for (const char *verb : {"INSERT", "UPDATE", "DELETE", "REPLACE", "WITH"})
        if (sql.startsWith(QLatin1String(verb), Qt::CaseInsensitive)) return true;
    return false;
}

constexpr int kBusyTimeoutMs = 5000;

// A commit that leaves the log holding that many pages (SQLite's own mark for its checkpoint in
// the commit) has it written into the file once its thread has been idle that long; a log of
// that many pages (16 MB) is written in the commit itself, by a thread that never idles, and the
// log's file is cut back to that size when it starts over.
constexpr int kIdleCheckpointPages = 1000;
constexpr int kIdleBeforeCheckpointMs = 100;
constexpr int kLogPagesLimit = 4096;
constexpr int kLogBytesLimit = kLogPagesLimit * 4096;

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The first bytes of the file, read through SQLite's own file layer. SQLite keeps a descriptor
// of the file open while any connection of this process holds locks on it; a plain open and close
// would drop every lock the process holds on the file (POSIX), and the next program to close its
// connection would delete the write-ahead log this one is still writing to.
struct FileStart {
    QByteArray header;
    qint64 size = 0;
};

// SQLite's own file object of the connection's main database, or null.
sqlite3_file *mainFile(sqlite3 *db) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return nullptr;
    return file;
}

FileStart readStart(const QString &path) {
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_file *file = rc == SQLITE_OK ? mainFile(db) : nullptr;
    FileStart start;
    if (file) {
        start.header = QByteArray(100, '\0');
        sqlite3_int64 size = 0;
        const int read = file->pMethods->xRead(file, start.header.data(), 100, 0);
        if ((read == SQLITE_OK || read == SQLITE_IOERR_SHORT_READ) &&
            file->pMethods->xFileSize(file, &size) == SQLITE_OK)
            start.size = size;
        else
            start.header.clear();
    }
    sqlite3_close(db);
    if (start.header.isEmpty())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pode ser lido; verifique "
                                           "se você tem permissão para usá-lo.")
                                .arg(native(path)));
    if (start.size < start.header.size()) start.header.truncate(int(start.size));
    return start;
}

// Refuses what is not a SQLite database before SQLite may write to it, and a file that cannot be
// written unless it is only read.
void checkExistingFile(const QString &path, bool readOnly) {
    if (!readOnly) sqlite::setAsideForeignLog(path);
    QFileInfo info(path);
    if (info.isDir())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" é uma pasta, não um arquivo.")
                                .arg(native(path)));
    const FileStart start = readStart(path);
    const QByteArray &header = start.header;
    if (header.size() >= 19 && header.mid(4, 15) == "Standard Jet DB")
        throw DatabaseError(QStringLiteral("O arquivo \"%1\" está no formato antigo (Jet/Access) "
                                           "e não é aberto por este programa. Nada foi alterado.")
                                .arg(native(path)));
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        throw DatabaseError(
            QStringLiteral("O arquivo \"%1\" não é um banco de dados do Caixolo "
                           "(formato desconhecido ou danificado). Nada foi alterado.")
                .arg(native(path)));
    auto be = [&](int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(header[at + i]);
        return v;
    };
    quint64 pageSize = be(16, 2);
    if (pageSize == 1) pageSize = 65536;
    const quint64 pages = be(28, 4);
    const bool countValid = be(24, 4) == be(92, 4) && pages > 0;
    // A crash during a checkpoint can leave the new header written before the pages it counts;
    // SQLite restores them from the write-ahead log, so only a file without one is truncated.
    const QFileInfo log(path + QStringLiteral("-wal"));
    const bool logHoldsPages = log.exists() && log.size() > 0;
    if (countValid && !logHoldsPages && quint64(start.size) < pageSize * pages)
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" está truncado (danificado). "
                                           "Nada foi alterado.")
                                .arg(native(path)));
    if (!readOnly && !info.isWritable())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" é somente leitura; o Caixolo "
                                           "precisa gravar nele.")
                                .arg(native(path)));
}

QString uniqueName() {
    static std::atomic<quint64> next{0};
    return QStringLiteral("caixolo-%1").arg(++next);
}

// 16 MB of pages (SQLite keeps 2 MB), enough to keep the voucher-code index of a large bank in
// memory between the counts that each new voucher's code makes.
const char *const kCacheSize = "PRAGMA cache_size=-16384";

void applyPragmas(QSqlDatabase &db, const QString &path, bool readOnly) {
    QSqlQuery q(db);
    const QString what = QStringLiteral("O banco de dados não pôde ser preparado");
    // Read only, the file is read in the journal mode it has, its log included.
    if (readOnly) {
        if (!q.exec(QLatin1String(kCacheSize))) throw failure(what, path, q.lastError());
        return;
    }
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
        throw failure(what, path, q.lastError());
    if (q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não aceitou o modo de "
                                           "registro WAL.")
                                .arg(native(path)));
    q.finish();
    for (const QString &pragma :
         {QStringLiteral("PRAGMA synchronous=FULL"), QString::fromLatin1(kCacheSize),
          QStringLiteral("PRAGMA journal_size_limit=%1").arg(kLogBytesLimit)})
        if (!q.exec(pragma)) throw failure(what, path, q.lastError());
}

// Read only, a file whose log is another file's is read without it; a file without a log beside it,
// in a folder this user cannot write, is read as it
// is: SQLite could not make the log's index there, and no program has the file open in its log
// mode (the log is there while one has). One that starts writing meanwhile writes its log first.
bool readAsItIs(const QString &path) {
    if (sqlite::hasForeignLog(path)) return true;
    const QFileInfo file(path);
    return !QFileInfo::exists(path + QStringLiteral("-wal")) &&
           !QFileInfo(file.absolutePath()).isWritable();
}

// The name SQLite opens the file by only to read it: a URI when it is read as it is.
QString readingName(const QString &path) {
    if (!readAsItIs(path)) return path;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?immutable=1");
}

QSqlDatabase openSqlite(const QString &name, const QString &path, bool readOnly) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    db.setDatabaseName(readOnly ? readingName(path) : path);
    if (readOnly) options += QStringLiteral(";QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open())
        throw failure(QStringLiteral("O banco de dados não pôde ser aberto"), path, db.lastError());
    return db;
}

// Every connection of this process, so that all those on a file that was replaced are retired
// together.
std::mutex g_connectionsMutex;
std::vector<SqliteConnection *> g_connections;

constexpr int kWaitNoticeAfterMs = 300;

// The header's user version holds the file's identity, a random number given once: a copy of
// another file written over this one's bytes shows another. Backups are given one of their own.
constexpr int kIdentityAt = 60;

quint32 newIdentity() {
    quint32 identity = 0;
    while (identity == 0)
        identity = QRandomGenerator::system()->generate();
    return identity;
}

std::optional<std::pair<dev_t, ino_t>> identityOf(const QString &path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

} // namespace

// A new file is built beside the target and renamed into place, so a crash never leaves a
// half-made database under the real name.
void SqliteConnection::createNewFile(const QString &path) {
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir())
        throw DatabaseError(QStringLiteral("A pasta \"%1\" do banco de dados não existe.")
                                .arg(native(info.absolutePath())));
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    // SQLite gives its logs the file's permissions.
    if (!createPrivateFile(temp))
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pôde ser criado: %2")
                                .arg(native(path), QString::fromLocal8Bit(strerror(errno))));
    try {
        std::unique_ptr<SqliteConnection> made(new SqliteConnection(temp));
        made->m_new = true;
        made->reopen();
    } catch (...) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-wal"));
        QFile::remove(temp + QStringLiteral("-shm"));
        throw;
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw DatabaseError(
            QStringLiteral("O banco de dados \"%1\" não pôde ser criado.").arg(native(path)));
    }
}

SqliteConnection::SqliteConnection(const QString &path)
    : Connection(path), m_name(uniqueName()), m_thread(QThread::currentThread()) {
    const std::lock_guard lock(g_connectionsMutex);
    g_connections.push_back(this);
}

std::shared_ptr<SqliteConnection> SqliteConnection::open(const QString &path) {
    if (!QFileInfo::exists(path)) createNewFile(path);
    std::shared_ptr<SqliteConnection> c(new SqliteConnection(path));
    c->reopen();
    return c;
}

int SqliteConnection::openToRead(const QString &path, sqlite3 **db) {
    return sqlite3_open_v2(QFile::encodeName(readingName(path)).constData(), db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
}

std::shared_ptr<SqliteConnection> SqliteConnection::openReadOnly(const QString &path) {
    std::shared_ptr<SqliteConnection> c(new SqliteConnection(path));
    c->m_readOnly = true;
    c->reopen();
    return c;
}

SqliteConnection::~SqliteConnection() {
    close();
    QSqlDatabase::removeDatabase(m_name);
    const std::lock_guard lock(g_connectionsMutex);
    std::erase(g_connections, this);
}

int SqliteConnection::waitForFile(void *connection, int attempt) {
    auto *self = static_cast<SqliteConnection *>(connection);
    if (attempt == 0) {
        self->m_waiting.start();
        self->m_waitNoticed = false;
    }
    const qint64 waited = self->m_waiting.elapsed();
    if (waited >= kBusyTimeoutMs) return 0;
    if (waited >= kWaitNoticeAfterMs && !self->m_waitNoticed) {
        self->m_waitNoticed = true;
        if (waitNotice()) waitNotice()();
    }
    QThread::msleep(waited < 100 ? 2 : 20);
    return 1;
}

void SqliteConnection::reopen() {
    if (m_replaced) throw replacedError();
    m_fileIdentity = 0;
    closeRetiredOnThisPath();
    if (!m_new) checkExistingFile(path(), m_readOnly);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : openSqlite(m_name, path(), m_readOnly);
    if (!db.isOpen() && !db.open())
        throw failure(QStringLiteral("O banco de dados não pôde ser aberto"), path(),
                      db.lastError());
    const auto identity = identityOf(path());
    if (identity) m_identity = *identity;
    try {
        const schema::Contents contents = schema::inspect(*this);
        if (contents == schema::Contents::Foreign)
            throw DatabaseError(QStringLiteral("o arquivo é um banco de dados de outro programa: "
                                               "não tem as tabelas do Caixolo."));
        if (contents == schema::Contents::Newer)
            throw DatabaseError(QStringLiteral("o arquivo foi feito por uma versão mais nova do "
                                               "Caixolo."));
        applyPragmas(db, path(), m_readOnly);
        const bool lacksTables = contents != schema::Contents::Bank || schema::lacksParts(*this);
        if (lacksTables && m_readOnly)
            throw DatabaseError(QStringLiteral("o arquivo não tem todas as tabelas desta versão "
                                               "do Caixolo; abra-o no programa uma vez."));
        if (lacksTables) schema::create(*this);
        if (!m_readOnly) takeIdentity();
        keepHistory(); // from now on every write transaction records and seals its history
    } catch (const DatabaseError &e) {
        close();
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pôde ser aberto: %2 "
                                           "Nada foi alterado.")
                                .arg(native(path()), e.message()));
    }
    sqlite3_busy_handler(handle(), &SqliteConnection::waitForFile, this);
    // In place of SQLite's checkpoint inside the commit that fills the log.
    if (!m_readOnly) sqlite3_wal_hook(handle(), &SqliteConnection::logWritten, this);
}

int SqliteConnection::logWritten(void *connection, sqlite3 *db, const char *, int pages) {
    auto *self = static_cast<SqliteConnection *>(connection);
    if (pages >= kLogPagesLimit) {
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (pages < kIdleCheckpointPages || QThread::currentThread() != self->m_thread ||
        !self->m_thread->eventDispatcher())
        return SQLITE_OK;
    if (!self->m_idleCheckpoint) {
        self->m_idleCheckpoint = std::make_unique<QTimer>();
        self->m_idleCheckpoint->setSingleShot(true);
        self->m_idleCheckpoint->setInterval(kIdleBeforeCheckpointMs);
        QObject::connect(self->m_idleCheckpoint.get(), &QTimer::timeout,
                         self->m_idleCheckpoint.get(), [self] { self->checkpointWhenIdle(); });
    }
    self->m_idleCheckpoint->start(); // again from now: the thread is not idle yet
    return SQLITE_OK;
}

// On this connection, between its own transactions, and only into the file its log belongs to:
// a file replaced or written over meanwhile is found as a write would find it, and gets nothing.
void SqliteConnection::checkpointWhenIdle() {
    if (!isOpen() || !stillSameFile()) return;
    sqlite3 *db = handle();
    if (!sqlite3_get_autocommit(db)) {
        m_idleCheckpoint->start();
        return;
    }
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

DatabaseError SqliteConnection::replacedError() const {
    return DatabaseError(QStringLiteral("O arquivo \"%1\" foi substituído ou removido por outro "
                                        "programa enquanto o Caixolo o usava; nada foi gravado. "
                                        "Feche as janelas e abra-as de novo, ou reinicie o "
                                        "Caixolo.")
                             .arg(native(path())));
}

// The identity in the file's header as its bytes are now, read through SQLite's own descriptor
// of the file: the pages SQLite keeps in memory still show those it read before. 0 when it cannot
// be read (a file emptied, or being written over).
quint32 SqliteConnection::identityInFile() {
    sqlite3_file *file = mainFile(handle());
    unsigned char bytes[4] = {};
    if (!file || file->pMethods->xRead(file, bytes, sizeof bytes, kIdentityAt) != SQLITE_OK)
        return 0;
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

// Gives a file without an identity one, and moves it from the log into the file itself, where
// identityInFile reads it. A file that cannot take it now (another program writing, or reading
// an older moment of the file) is checked by its place only until it is opened again.
void SqliteConnection::takeIdentity() {
    m_fileIdentity = identityInFile();
    if (m_fileIdentity != 0) return;
    sqlite3 *db = handle();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    const auto stored = readRow(QStringLiteral("PRAGMA user_version"));
    if (stored && stored->front().toLongLong() == 0) giveIdentity(db);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    m_fileIdentity = identityInFile();
}

bool SqliteConnection::giveIdentity(sqlite3 *db) {
    const QByteArray sql =
        QByteArray("PRAGMA user_version = ") + QByteArray::number(qint32(newIdentity()));
    return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteConnection::stillSameFile() {
    if (m_replaced) return false;
    const bool samePlace = identityOf(path()) == std::optional(m_identity);
    const bool sameBytes = !isOpen() || m_fileIdentity == 0 || identityInFile() == m_fileIdentity;
    if (samePlace && sameBytes) return true;
    retireConnectionsOnThisFile(samePlace);
    return false;
}

void SqliteConnection::checkSameFile() {
    if (!stillSameFile()) throw replacedError();
}

void SqliteConnection::retireConnectionsOnThisFile(bool rewrittenInPlace) {
    {
        const std::lock_guard lock(g_connectionsMutex);
        for (SqliteConnection *c : g_connections)
            if (c->m_identity == m_identity && c->path() == path() && !c->m_replaced) {
                c->m_replaced = true;
                // Closing must not checkpoint nor delete the log by its name: the name now
                // belongs to the file that took this one's place.
                if (c->isOpen())
                    sqlite3_db_config(c->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            }
    }
    if (!isOpen() || m_readOnly) return;
    if (rewrittenInPlace) {
        discardLog();
        return;
    }
    // What the log holds belongs to the file that was replaced: it is written there and the log
    // emptied, so that the new file never reads those pages as its own.
    sqlite3_wal_checkpoint_v2(handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

// Retired connections keep their locks on a file written over in place until they close, and
// a file that must be set up (its log turned on) waits for every other connection to let go.
void SqliteConnection::closeRetiredOnThisPath() {
    const std::lock_guard lock(g_connectionsMutex);
    for (SqliteConnection *c : g_connections)
        if (c != this && c->m_replaced && c->path() == path() && c->isOpen()) c->close();
}

// The file's bytes are another file's now: the pages in the log belong to the bytes that were
// written over, and are never to be written into these. The log is emptied and its index in the
// shared memory marked unread, so that every connection, of any program, reads the file again
// as it now is. Done holding the file's writer lock, when it can be had.
void SqliteConnection::discardLog() {
    sqlite3 *db = handle();
    sqlite3_file *file = mainFile(db);
    sqlite3_file *log = nullptr;
    if (!file || file->pMethods->iVersion < 2 ||
        sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        !log->pMethods)
        return;
    const bool locks = sqlite3_get_autocommit(db) &&
                       sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    log->pMethods->xTruncate(log, 0);
    log->pMethods->xSync(log, SQLITE_SYNC_FULL);
    volatile void *index = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &index) == SQLITE_OK && index) {
        // Both copies of the index's header (48 bytes each), so that its next reader rebuilds
        // it from the emptied log.
        std::memset(const_cast<void *>(index), 0, 96);
        file->pMethods->xShmBarrier(file);
    }
    if (locks) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::closeAll() {
    std::vector<SqliteConnection *> mine;
    {
        const std::lock_guard lock(g_connectionsMutex);
        for (SqliteConnection *c : g_connections)
            if (c->m_thread == QThread::currentThread() && !c->m_replaced) mine.push_back(c);
    }
    while (!mine.empty()) {
        SqliteConnection *last = mine.back();
        mine.pop_back();
        for (SqliteConnection *c : mine)
            if (c->path() == last->path()) c->close();
        std::erase_if(mine, [last](SqliteConnection *c) { return c->path() == last->path(); });
        // Nothing is written into a file put in this one's place or copied over it.
        if (identityOf(last->path()) == std::optional(last->m_identity)) {
            try {
                sqlite3 *db = last->handle(); // opens one the windows had closed
                if (last->stillSameFile()) {
                    sqlite3_busy_timeout(db, kBusyTimeoutMs); // no note: the windows are gone
                    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                              nullptr);
                }
            } catch (const DatabaseError &) {
                // Gone or unreadable: its log stays for the next open to apply.
            }
        }
        last->close();
    }
}

bool SqliteConnection::isOpen() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void SqliteConnection::close() {
    // A file rewritten meanwhile must not get this connection's log written into it on closing.
    if (isOpen()) stillSameFile();
    finalizeStatements();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::database(m_name, false).close();
}

sqlite3 *SqliteConnection::handle() {
    if (!isOpen()) reopen();
    const QVariant v = QSqlDatabase::database(m_name, false).driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está disponível."));
    return *static_cast<sqlite3 *const *>(v.constData());
}

sqlite3_stmt *SqliteConnection::prepare(const QString &sql, unsigned flags) {
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(handle(), utf8.constData(), int(utf8.size()), flags, &stmt, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("O banco de dados recusou a consulta"));
    return stmt;
}

sqlite3_stmt *SqliteConnection::statement(const QString &sql) {
    handle(); // reopens a closed connection
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt *stmt = prepare(sql, SQLITE_PREPARE_PERSISTENT);
    m_statements.emplace(sql, stmt);
    return stmt;
}

SqliteConnection::StatementUse::StatementUse(SqliteConnection &connection, const QString &sql) {
    const auto it = connection.m_statements.find(sql);
    m_kept = it == connection.m_statements.end() || !sqlite3_stmt_busy(it->second);
    m_statement = m_kept ? connection.statement(sql) : connection.prepare(sql, 0);
}

SqliteConnection::StatementUse::~StatementUse() {
    if (!m_kept) {
        sqlite3_finalize(m_statement);
        return;
    }
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void SqliteConnection::finalizeStatements() {
    for (auto &[sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
}

void SqliteConnection::bind(sqlite3_stmt *stmt, const QVariantList &parameters, int first) {
    int index = first;
    for (const QVariant &p : parameters) {
        if (p.isNull()) {
            sqlite3_bind_null(stmt, index);
        } else if (p.metaType() == QMetaType::fromType<Money>()) {
            sqlite3_bind_int64(stmt, index, p.value<Money>().tenThousandths());
        } else if (p.metaType() == QMetaType::fromType<QDate>()) {
            const QByteArray iso = p.toDate().toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(stmt, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
        } else if (p.metaType() == QMetaType::fromType<double>()) {
            sqlite3_bind_double(stmt, index, p.toDouble());
        } else if (p.metaType() == QMetaType::fromType<int>() ||
                   p.metaType() == QMetaType::fromType<qint64>() ||
                   p.metaType() == QMetaType::fromType<uint>() ||
                   p.metaType() == QMetaType::fromType<bool>()) {
            sqlite3_bind_int64(stmt, index, p.toLongLong());
        } else {
            const QByteArray text = p.toString().toUtf8();
            sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        ++index;
    }
}

QVariant SqliteConnection::stored(sqlite3_stmt *stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                              sqlite3_column_bytes(stmt, i)));
    }
}

int SqliteConnection::execute(const QString &sql, const QVariantList &parameters) {
    checkSameFile();
    const StatementUse use(*this, sql);
    if (!inWriteTransaction() && changesRows(use.get())) {
        // A row write on its own still runs in a write transaction, so that its history rows say
        // who wrote them and are sealed.
        WriteTransaction transaction(*this);
        const int changed = execute(sql, parameters);
        transaction.commit();
        return changed;
    }
    bind(use.get(), parameters);
    const int rc = sqlite3_step(use.get());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("O banco de dados recusou a gravação"));
    return sqlite3_changes(handle());
}

qint64 SqliteConnection::insert(const QString &sql, const QVariantList &parameters) {
    execute(sql, parameters);
    return sqlite3_last_insert_rowid(handle());
}

namespace {

// Statement journals and temporary tables in memory while set (a copy's), in a file otherwise.
void keepTemporaryInMemory(sqlite3 *db, bool memory) {
    sqlite3_exec(db, memory ? "PRAGMA temp_store=MEMORY" : "PRAGMA temp_store=DEFAULT", nullptr,
                 nullptr, nullptr);
}

// A copy's pages kept while it writes: 256 MB, so that the pages it has just written and reads
// again (its history, its indexes) are seldom written out and read back before the commit.
void keepCopyPages(sqlite3 *db, bool copying) {
    sqlite3_exec(db, copying ? "PRAGMA cache_size=-262144" : kCacheSize, nullptr, nullptr, nullptr);
}

} // namespace

// The statement stepped for each row; the file is checked for a replacement once, as the writer
// is made, and again by the commit.
class SqliteConnection::StatementWriter : public Connection::RowWriter {
public:
    StatementWriter(SqliteConnection &connection, const QString &sql)
        : m_connection(connection), m_statement(connection.statement(sql)) {
        connection.checkSameFile();
    }
    ~StatementWriter() override {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    void add(const QVariantList &parameters) override {
        SqliteConnection::bind(m_statement, parameters);
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        if (rc != SQLITE_DONE)
            m_connection.fail(QStringLiteral("O banco de dados recusou a gravação"));
    }

private:
    SqliteConnection &m_connection;
    sqlite3_stmt *m_statement;
};

std::unique_ptr<Connection::RowWriter> SqliteConnection::rowWriter(const QString &sql) {
    return std::make_unique<StatementWriter>(*this, sql);
}

void SqliteConnection::chainStep(sqlite3_context *context, int count, sqlite3_value **values) {
    auto *chain = static_cast<BulkChain *>(sqlite3_user_data(context));
    const sqlite3_int64 place = sqlite3_value_int64(values[count - 1]);
    if (count != history::kHashedCount + 1 || place != chain->place + 1) {
        sqlite3_result_error(context, "history row out of the chain's order", -1);
        return;
    }
    history::HashedFields fields;
    for (int i = 0; i < history::kHashedCount; ++i) {
        if (sqlite3_value_type(values[i]) == SQLITE_NULL) continue;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[i]));
        fields[size_t(i)] =
            std::string_view(text ? text : "", size_t(sqlite3_value_bytes(values[i])));
    }
    chain->previous = history::chainHash(chain->previous, fields);
    chain->place = place;
    sqlite3_result_text(context, chain->previous.constData(), int(chain->previous.size()),
                        SQLITE_TRANSIENT);
}

bool SqliteConnection::beginBulkWrite() {
    const auto seal = readRow(QStringLiteral("SELECT Sealed, Hash FROM tblHistorySeal"));
    sqlite3 *db = handle();
    if (!seal || sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK)
        return false;
    m_chain = std::make_unique<BulkChain>(
        BulkChain{(*seal)[0].toLongLong(), (*seal)[1].toString().toLatin1()});
    sqlite3_create_function_v2(db, history::kChainFunction, history::kHashedCount + 1,
                               SQLITE_UTF8 | SQLITE_DIRECTONLY, m_chain.get(), &chainStep, nullptr,
                               nullptr, nullptr);
    keepTemporaryInMemory(db, true);
    keepCopyPages(db, true);
    RowBlock indexes;
    indexes.read(*this,
                 QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql "
                                "IS NOT NULL"),
                 {});
    for (int r = 0; r < indexes.rowCount(); ++r) {
        m_setAsideIndexes << indexes.text(r, 1);
        execute(QStringLiteral("DROP INDEX \"%1\"")
                    .arg(indexes.text(r, 0).replace(u'"', QStringLiteral("\"\""))));
    }
    return true;
}

void SqliteConnection::finishBulkRows() {
    // Sorted through temporary files, which memory need not hold at a large bank's size.
    keepTemporaryInMemory(handle(), false);
    for (const QString &sql : std::exchange(m_setAsideIndexes, {}))
        execute(sql);
    keepTemporaryInMemory(handle(), true);
}

void SqliteConnection::endBulkWrite() {
    sqlite3 *db = handle();
    sqlite3_create_function_v2(db, history::kChainFunction, history::kHashedCount + 1, SQLITE_UTF8,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
    m_chain.reset();
    m_setAsideIndexes.clear();
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
    keepTemporaryInMemory(db, false);
    keepCopyPages(db, false);
}

// Numbered on from the last Code given out and the last place sealed, in rowid order, and hashed
// in that order by the chain's function, which refuses a row out of it (the rows come in the
// numbering's order, unsorted).
void SqliteConnection::recordBulkRows(const Table &table) {
    const Dialect::HistoryContext &c = dialect().historyContext();
    const QString customer = table.indexOf(QStringLiteral("CustomerID")) >= 0
                                 ? QStringLiteral("CAST(r.CustomerID AS TEXT)")
                                 : QStringLiteral("NULL");
    execute(
        QStringLiteral(
            "INSERT INTO tblHistory (Code, At, Who, WindowName, Action, TableName, RowKey, "
            "CustomerID, Before, After, Sealed, Hash) SELECT h.*, %1(%2, h.Sealed) FROM (SELECT "
            "n.code + k.number AS Code, %3 AS At, %4 AS Who, coalesce(%5, '%6') AS WindowName, "
            "%7 AS Action, '%8' AS TableName, CAST(r.%9 AS TEXT) AS RowKey, %10 AS CustomerID, "
            "NULL AS Before, %11 AS After, n.sealed + k.number AS Sealed FROM (SELECT rowid AS "
            "id, row_number() OVER (ORDER BY rowid) AS number FROM %8) k CROSS JOIN %8 r ON "
            "r.rowid = k.id%12, (SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name "
            "= 'tblHistory'), 0), coalesce((SELECT max(Code) FROM tblHistory), 0)) AS code, "
            "(SELECT Sealed FROM tblHistorySeal) AS sealed) n) h")
            .arg(QLatin1String(history::kChainFunction),
                 QStringLiteral("h.") + QString::fromLatin1(history::kHashedColumns)
                                            .replace(QStringLiteral(", "), QStringLiteral(", h.")),
                 c.at, c.who, c.window, QLatin1String(schema::kOutsideWindow), c.action, table.name,
                 table.columns.front().name)
            .arg(customer, dialect().rowJson(table, QStringLiteral("r")), c.rowsJoin));
    // The chain's head, where the function left it.
    execute(QStringLiteral("UPDATE tblHistorySeal SET Sealed = ?, Hash = ? WHERE Sealed < ?"),
            {m_chain->place, QString::fromLatin1(m_chain->previous), m_chain->place});
}

std::optional<std::vector<QVariant>> SqliteConnection::readRow(const QString &sql,
                                                               const QVariantList &parameters) {
    const StatementUse use(*this, sql);
    sqlite3_stmt *stmt = use.get();
    bind(stmt, parameters);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(QStringLiteral("O banco de dados não pôde ser lido"));
    std::vector<QVariant> row;
    row.reserve(size_t(sqlite3_column_count(stmt)));
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        row.push_back(stored(stmt, i));
    return row;
}

void SqliteConnection::readRows(const QString &sql, const QVariantList &parameters,
                                RowBlock::Appender &rows) {
    const StatementUse use(*this, sql);
    bind(use.get(), parameters);
    if (!readRows(use.get(), rows)) fail(QStringLiteral("O banco de dados não pôde ser lido"));
}

history::Anchor SqliteConnection::sealHead(const QString &path) {
    history::Anchor head;
    head.dated = QDate::currentDate();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Sealed, Hash FROM tblHistorySeal", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            head.place = sqlite3_column_int64(st, 0);
            if (const auto *hash = sqlite3_column_text(st, 1))
                head.hash = QByteArray(reinterpret_cast<const char *>(hash));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return head;
}

Connection::RowStreamOpener SqliteConnection::rowStreamOpener() const {
    return [path = path()]() -> std::unique_ptr<RowStream> { return SqliteRowStream::open(path); };
}

bool SqliteConnection::readRows(sqlite3_stmt *stmt, RowBlock::Appender &rows) {
    const int first = rows.withKey() ? 1 : 0;
    const int columns = sqlite3_column_count(stmt) - first;
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names << QString::fromUtf8(sqlite3_column_name(stmt, i + first));
    rows.start(names);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (first) rows.key(sqlite3_column_int64(stmt, 0));
        // The cell is read through its value, which unlike the column calls takes no lock and
        // checks no error for each question: the statement is stepped on this thread only.
        for (int i = first; i <= columns - 1 + first; ++i) {
            sqlite3_value *value = sqlite3_column_value(stmt, i);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                rows.integer(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                rows.real(sqlite3_value_double(value));
                break;
            case SQLITE_NULL:
                rows.null();
                break;
            default: {
                const char *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
                rows.text(std::string_view(p ? p : "", size_t(sqlite3_value_bytes(value))));
            }
            }
        }
        rows.endRow();
    }
    return rc == SQLITE_DONE;
}

void SqliteConnection::fail(const QString &what) {
    sqlite3 *db = handle();
    throw DatabaseError(
        QStringLiteral("%1: %2").arg(what, failureText(sqlite3_extended_errcode(db), path(),
                                                       QString::fromUtf8(sqlite3_errmsg(db)))));
}

const Dialect &SqliteConnection::dialect() const {
    static const SqliteDialect dialect;
    return dialect;
}

bool SqliteConnection::inTransaction() {
    return !sqlite3_get_autocommit(handle());
}

void SqliteConnection::beginRead() {
    if (sqlite3_exec(handle(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("O banco de dados não pôde ser lido"));
}

void SqliteConnection::endRead() {
    sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::beginWrite() {
    checkSameFile();
    sqlite3 *db = handle();
    // The busy timeout waits for another writer; one more try covers a lock that was just
    // released as the wait ended, so the clerk waits at most about twice the timeout.
    for (int attempt = 0;; ++attempt) {
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xff) != SQLITE_BUSY || attempt == 1)
            fail(QStringLiteral("A gravação não pôde começar"));
        QThread::msleep(50);
    }
}

void SqliteConnection::commitWrite() {
    checkSameFile(); // the bytes may have been written over while the transaction ran
    if (!sqlite::markLog(handle(), m_fileIdentity) ||
        sqlite3_exec(handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("A gravação não pôde ser concluída"));
}

void SqliteConnection::rollbackWrite() {
    sqlite3_exec(handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::commitSealed() {
    history::seal(*this);
    commitWrite();
    history::anchorDay(*this);
}

} // namespace data
