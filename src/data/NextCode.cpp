/*
 * Proposes the next numeric code by stepping on from the last row's code, and turns to the table's
 * largest whole code when that step cannot be used. Both nextCode forms only find the last row,
 * one through a cursor and one by the highest rowid, and hand its text to codeAfter. That does the
 * sums in 64 bits, so the 32-bit limit can be tested before narrowing. No code is reserved.
 */
#include "data/NextCode.h"

#include "data/Connection.h"
#include "data/Cursor.h"

#include <algorithm>
#include <limits>

namespace data {

namespace {

std::optional<qint64> wholeNumber(const QString &text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// At most 18 digits fit a 64-bit integer, so the cast cannot overflow. max() over no matching row
// gives one null, returned as -1.
qint64 largestWholeCode(Connection &connection, const QString &table, const QString &column) {
    const auto row =
        connection.readRow(QStringLiteral("SELECT max(CAST(%1 AS BIGINT)) FROM %2 "
                                          "WHERE %3 AND length(%1) <= 18")
                               .arg(column, table, connection.dialect().digitsOnly(column)));
    return row && !(*row)[0].isNull() ? (*row)[0].toLongLong() : -1;
}

bool codeUsed(Connection &connection, const QString &table, const QString &column, qint64 code) {
    return connection
               .readRow(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %2 WHERE %1 = ?)")
                            .arg(column, table),
                        {QString::number(code)})
               ->front()
               .toLongLong() != 0;
}

// The code after `lastCode`, the last row's (none when the table holds no row).
std::optional<qint32> codeAfter(Connection &connection, const QString &table, const QString &column,
                                const std::optional<QString> &lastCode, qint32 seed) {
    qint64 last = seed;
    if (lastCode) {
        const auto code = wholeNumber(*lastCode);
        if (code && *code >= std::numeric_limits<qint32>::min() &&
            *code <= std::numeric_limits<qint32>::max()) {
            last = *code;
            // With 5 last, 6 in use and 40 the largest, 41 is proposed. At the 32-bit limit the
            // query is skipped, as no code can follow.
            if (last < std::numeric_limits<qint32>::max() &&
                codeUsed(connection, table, column, last + 1))
                last = std::max(last, largestWholeCode(connection, table, column));
        } else {
            // Reached by a text such as "A12" or a number outside 32 bits; -1 leaves the seed in
            // place.
            const qint64 largest = largestWholeCode(connection, table, column);
            if (largest >= 0) last = largest;
        }
    }
    if (last >= std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint32(last + 1);
}

} // namespace

std::optional<qint32> nextCode(Cursor &cursor, const QString &column, qint32 seed) {
    std::optional<QString> last;
    if (cursor.recordCount() > 0) {
        cursor.moveLast();
        last = cursor.text(column);
    }
    return codeAfter(*cursor.connection(), cursor.table().name, column, last, seed);
}

std::optional<qint32> nextCode(Connection &connection, const QString &table, const QString &column,
                               qint32 seed) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid DESC LIMIT 1").arg(column, table));
    return codeAfter(connection, table, column,
                     row ? std::optional<QString>((*row)[0].toString()) : std::nullopt, seed);
}

} // namespace data
