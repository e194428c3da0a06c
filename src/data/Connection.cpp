#include "data/Connection.h"

#include "data/Errors.h"
#include "data/Money.h"
#include "data/Schema.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <sqlite3.h>

namespace data {

namespace {

constexpr int kBusyTimeoutMs = 5000;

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

FileStart readStart(const QString &path) {
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_file *file = nullptr;
    FileStart start;
    if (rc == SQLITE_OK &&
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods) {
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

// Refuses what is not a SQLite database before SQLite may write to it.
void checkExistingFile(const QString &path) {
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
    if (!info.isWritable())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" é somente leitura; o Caixolo "
                                           "precisa gravar nele.")
                                .arg(native(path)));
}

QString uniqueName() {
    static std::atomic<quint64> next{0};
    return QStringLiteral("caixolo-%1").arg(++next);
}

void applyPragmas(QSqlDatabase &db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() ||
        q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw DatabaseError(
                QStringLiteral("o arquivo está em uso por outro programa; tente de novo"));
        throw DatabaseError(
            QStringLiteral("O banco de dados não aceitou o modo de registro WAL: %1")
                .arg(q.lastError().text()));
    }
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        throw DatabaseError(q.lastError().text());
    // 16 MB of pages (SQLite keeps 2 MB), enough to keep the voucher-code index of a large bank
    // in memory between the counts that each new voucher's code makes.
    if (!q.exec(QStringLiteral("PRAGMA cache_size=-16384")))
        throw DatabaseError(q.lastError().text());
}

QSqlDatabase openSqlite(const QString &name, const QString &path) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pôde ser aberto: %2")
                                .arg(native(path), db.lastError().text()));
    return db;
}

// A new file is built beside the target and renamed into place, so a crash never leaves a
// half-made database under the real name.
void createNewFile(const QString &path) {
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir())
        throw DatabaseError(QStringLiteral("A pasta \"%1\" do banco de dados não existe.")
                                .arg(native(info.absolutePath())));
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    {
        QFile probe(temp);
        if (!probe.open(QIODevice::WriteOnly))
            throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pôde ser criado: %2")
                                    .arg(native(path), probe.errorString()));
    }
    const QString name = uniqueName();
    try {
        QSqlDatabase db = openSqlite(name, temp);
        schema::create(db);
        db.close();
    } catch (...) {
        QSqlDatabase::removeDatabase(name);
        QFile::remove(temp);
        throw;
    }
    QSqlDatabase::removeDatabase(name);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw DatabaseError(
            QStringLiteral("O banco de dados \"%1\" não pôde ser criado.").arg(native(path)));
    }
}

} // namespace

Connection::Connection(const QString &path) : m_path(path), m_name(uniqueName()) {}

std::shared_ptr<Connection> Connection::open(const QString &path) {
    if (!QFileInfo::exists(path)) createNewFile(path);
    std::shared_ptr<Connection> c(new Connection(path));
    c->reopen();
    return c;
}

Connection::~Connection() {
    close();
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::reopen() {
    checkExistingFile(m_path);
    QSqlDatabase db = QSqlDatabase::contains(m_name) ? QSqlDatabase::database(m_name, false)
                                                     : openSqlite(m_name, m_path);
    if (!db.isOpen() && !db.open())
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pôde ser aberto: %2")
                                .arg(native(m_path), db.lastError().text()));
    try {
        applyPragmas(db);
        if (!schema::isComplete(db)) schema::create(db);
    } catch (const DatabaseError &e) {
        db.close();
        throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não pôde ser aberto (%2) "
                                           "Nada foi alterado.")
                                .arg(native(m_path), e.message()));
    }
}

bool Connection::isOpen() const {
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

void Connection::close() {
    finalizeStatements();
    if (QSqlDatabase::contains(m_name)) QSqlDatabase::database(m_name, false).close();
}

QSqlDatabase Connection::database() {
    if (!isOpen()) reopen();
    return QSqlDatabase::database(m_name, false);
}

sqlite3 *Connection::handle() {
    const QVariant v = database().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está disponível."));
    return *static_cast<sqlite3 *const *>(v.constData());
}

sqlite3_stmt *Connection::prepare(const QString &sql, unsigned flags) {
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(handle(), utf8.constData(), int(utf8.size()), flags, &stmt, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("O banco de dados recusou a consulta"));
    return stmt;
}

sqlite3_stmt *Connection::statement(const QString &sql) {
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

Connection::StatementUse::StatementUse(Connection &connection, const QString &sql) {
    const auto it = connection.m_statements.find(sql);
    m_kept = it == connection.m_statements.end() || !sqlite3_stmt_busy(it->second);
    m_statement = m_kept ? connection.statement(sql) : connection.prepare(sql, 0);
}

Connection::StatementUse::~StatementUse() {
    if (!m_kept) {
        sqlite3_finalize(m_statement);
        return;
    }
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void Connection::finalizeStatements() {
    for (auto &[sql, stmt] : m_statements)
        sqlite3_finalize(stmt);
    m_statements.clear();
}

void Connection::bind(sqlite3_stmt *stmt, const QVariantList &parameters, int first) {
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

int Connection::execute(const QString &sql, const QVariantList &parameters) {
    sqlite3_stmt *stmt = statement(sql);
    bind(stmt, parameters);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("O banco de dados recusou a gravação"));
    return sqlite3_changes(handle());
}

void Connection::fail(const QString &what) {
    sqlite3 *db = handle();
    const int code = sqlite3_extended_errcode(db);
    QString detail = QString::fromUtf8(sqlite3_errmsg(db));
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        detail = QStringLiteral("o arquivo está em uso por outro programa; tente de novo");
    throw DatabaseError(QStringLiteral("%1: %2.").arg(what, detail));
}

Connection::WriteTransaction::WriteTransaction(Connection &connection) : m_connection(connection) {
    sqlite3 *db = connection.handle();
    // The busy timeout waits for another writer; one more try covers a lock that was just
    // released as the wait ended, so the clerk waits at most about twice the timeout.
    for (int attempt = 0;; ++attempt) {
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xff) != SQLITE_BUSY || attempt == 1)
            connection.fail(QStringLiteral("A gravação não pôde começar"));
        QThread::msleep(50);
    }
}

Connection::WriteTransaction::~WriteTransaction() {
    if (!m_open) return;
    try {
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    } catch (const Error &) {
        // The connection is gone, and the transaction with it.
    }
}

void Connection::WriteTransaction::commit() {
    if (sqlite3_exec(m_connection.handle(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        m_connection.fail(QStringLiteral("A gravação não pôde ser concluída"));
    m_open = false;
}

} // namespace data
