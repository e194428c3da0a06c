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

qint64 largestWholeCode(Cursor &cursor, const QString &column) {
    Connection &connection = *cursor.connection();
    const auto row = connection.readRow(
        QStringLiteral("SELECT max(CAST(%1 AS BIGINT)) FROM %2 "
                       "WHERE %3 AND length(%1) <= 18")
            .arg(column, cursor.table().name, connection.dialect().digitsOnly(column)));
    return row && !(*row)[0].isNull() ? (*row)[0].toLongLong() : -1;
}

bool codeUsed(Cursor &cursor, const QString &column, qint64 code) {
    return cursor.connection()
               ->readRow(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %2 WHERE %1 = ?)")
                             .arg(column, cursor.table().name),
                         {QString::number(code)})
               ->front()
               .toLongLong() != 0;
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
