#include "data/NextCode.h"

#include "data/Connection.h"
#include "data/Cursor.h"

#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace data {

namespace {

std::optional<qint64> wholeNumber(const QString &text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

qint64 largestWholeCode(Cursor &cursor, const QString &column) {
    const QString sql = QStringLiteral("SELECT max(CAST(%1 AS INTEGER)) FROM %2 "
                                       "WHERE %1 GLOB '[0-9]*' AND %1 NOT GLOB '*[^0-9]*' "
                                       "AND length(%1) <= 18")
                            .arg(column, cursor.table().name);
    Connection &connection = *cursor.connection();
    sqlite3_stmt *stmt = connection.statement(sql);
    const int rc = sqlite3_step(stmt);
    std::optional<qint64> largest;
    if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
        largest = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW) connection.fail(QStringLiteral("O banco de dados não pôde ser lido"));
    return largest.value_or(-1);
}

bool codeUsed(Cursor &cursor, const QString &column, qint64 code) {
    Connection &connection = *cursor.connection();
    const Connection::StatementUse use(
        connection, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %2 WHERE %1 = ?)")
                        .arg(column, cursor.table().name));
    Connection::bind(use.get(), {QString::number(code)});
    if (sqlite3_step(use.get()) != SQLITE_ROW)
        connection.fail(QStringLiteral("O banco de dados não pôde ser lido"));
    return sqlite3_column_int(use.get(), 0) != 0;
}

} // namespace

std::optional<qint32> nextCode(Cursor &cursor, const QString &column, qint32 seed) {
    qint64 last = seed;
    if (cursor.recordCount() > 0) {
        cursor.moveLast();
        const auto code = wholeNumber(cursor.text(column));
        if (code && *code >= std::numeric_limits<qint32>::min() &&
            *code <= std::numeric_limits<qint32>::max()) {
            last = *code;
            if (last < std::numeric_limits<qint32>::max() && codeUsed(cursor, column, last + 1))
                last = std::max(last, largestWholeCode(cursor, column));
        } else {
            const qint64 largest = largestWholeCode(cursor, column);
            if (largest >= 0) last = largest;
        }
    }
    if (last >= std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint32(last + 1);
}

} // namespace data
