#pragma once

#include <QString>
#include <optional>

namespace data {

class Connection;
class Cursor;

// The next code of a register: the last row's code read as a 32-bit integer, plus one; the seed
// plus one when the cursor holds no row. When the last code is not a whole number, or the code
// after it is already used by a row of the table, the largest whole-number code of the table
// plus one is proposed instead (or the seed plus one when there is none). No value when the
// result would pass the 32-bit range. Leaves the cursor on its last row.
std::optional<qint32> nextCode(Cursor &cursor, const QString &column, qint32 seed);
// The same after the last row of the table as it is stored now.
std::optional<qint32> nextCode(Connection &connection, const QString &table, const QString &column,
                               qint32 seed);

} // namespace data
