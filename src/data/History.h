#pragma once

#include <QByteArray>
#include <QString>

namespace data {

class Connection;
class RowBlock;

// The history rows that the triggers of the six tables write, seen from the program's side: who
// and what the program's write transactions are, and the chain of hashes that seals the rows.
namespace history {

// The columns a row's hash covers, in the order it covers them.
extern const char *const kHashedColumns;

// The operating system's user name and host: "user@host".
QString who();

// Called as a write transaction begins: the triggers record its rows as this user's, in the
// current window and action (toolkit::currentAction).
void beginWrite(Connection &connection);
// Called just before the commit: every history row without a hash, in Code order (the
// transaction's own and those another program wrote since the last seal), gets the SHA-256 of
// the previous row's hash and its own content; the context is cleared.
void seal(Connection &connection);

// The highest Code the history has given out, rows deleted since included; 0 for none.
qint64 lastIssuedCode(Connection &connection);

// The hash (hex) of a row read with kHashedColumns from the column `first` on, chained to the
// previous row's hash (empty for the first row).
QByteArray chainHash(const QByteArray &previous, const RowBlock &rows, int row, int first = 0);

} // namespace history
} // namespace data
