/*
 * Runs queries on a private handle, so that a long read does not share statements or a transaction
 * with SqliteConnection, from which it borrows only the binding and the conversion of values. A
 * stream is usable once open has returned; read keeps its statement between calls, while readRow
 * prepares one for each call. SQLite's failures end in fail, which throws.
 */
#include "data/sqlite/SqliteRowStream.h"

#include "data/Errors.h"
#include "data/sqlite/FailureText.h"
#include "data/sqlite/SqliteConnection.h"

#include <sqlite3.h>
#include <utility>

namespace data {

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

std::unique_ptr<SqliteRowStream> SqliteRowStream::open(const QString &path) {
    // The stream is owned before the first step that can fail, so an exception from fail still
    // closes the handle.
    std::unique_ptr<SqliteRowStream> stream(new SqliteRowStream(path));
    if (SqliteConnection::openToRead(path, &stream->m_db) != SQLITE_OK) stream->fail();
    // A plain BEGIN takes no snapshot yet: the first read after it does, and later reads see that
    // same state.
    sqlite3_busy_timeout(stream->m_db, kBusyTimeoutMs);
    // One read transaction: every read comes from the same snapshot.
    if (sqlite3_exec(stream->m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) stream->fail();
    return stream;
}

SqliteRowStream::~SqliteRowStream() {
    // Statements go before the handle, as sqlite3_close refuses to close one that still has them.
    // Both calls accept null, and closing ends the read transaction.
    sqlite3_finalize(m_rows);
    sqlite3_close(m_db);
}

void SqliteRowStream::fail() const {
    // The handle is null when SQLite had no memory to make it, so there is no error to ask it for.
    throw DatabaseError(
        QStringLiteral("O banco de dados não pôde ser lido: %1")
            .arg(failureText(m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM, m_path,
                             QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory"))));
}

sqlite3_stmt *SqliteRowStream::prepare(const QString &sql) const {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        fail();
    return statement;
}

void SqliteRowStream::read(const QString &sql, const QVariantList &parameters,
                           RowBlock::Appender &rows) {
    if (sql != m_rowsSql) {
        sqlite3_finalize(std::exchange(m_rows, nullptr));
        // Cleared before preparing: if prepare throws, the old SQL must not seem to match a
        // statement that is now null.
        m_rowsSql.clear();
        m_rows = prepare(sql);
        m_rowsSql = sql;
    }
    // SQLite refuses to bind to a statement that is partly stepped, as one is after a failed read.
    sqlite3_reset(m_rows);
    SqliteConnection::bind(m_rows, parameters);
    if (!SqliteConnection::readRows(m_rows, rows)) fail();
}

std::optional<std::vector<QVariant>> SqliteRowStream::readRow(const QString &sql,
                                                              const QVariantList &parameters) {
    // A statement of its own leaves m_rows alone, and it is finalised on each way out, including a
    // throw.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(prepare(sql),
                                                                           sqlite3_finalize);
    SqliteConnection::bind(statement.get(), parameters);
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail();
    std::vector<QVariant> row;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
        row.push_back(SqliteConnection::stored(statement.get(), i));
    return row;
}

void SqliteRowStream::interrupt() {
    // May be called from another thread while a read runs; the step then fails and read throws.
    // The handle must stay open during the call.
    sqlite3_interrupt(m_db);
}

} // namespace data
