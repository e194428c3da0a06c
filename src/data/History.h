#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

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
// Who the connection's history rows name: who() on a file; on a server the database role and
// the client's address, which its triggers take themselves.
QString who(Connection &connection);

// Called as a write transaction begins: the triggers record its rows in the current window and
// action (data::writeContext), and on a file as who()'s. On a server the context lives in
// the transaction itself, so that no two clerks' transactions see each other's.
void beginWrite(Connection &connection);
// Seals a file's history: every row without a hash, in Code order (the write's own and those
// another program left), gets the next place in the chain and chainHash of the previous row's
// hash and its own content, and the context is cleared. Called in the write transaction just
// before its commit; the place of the last row sealed is held from here to the commit, so that
// the next seal chains on what this one committed. Returns the number of rows sealed. A server
// seals the same way through a function of its own, just after each write's
// commit (ServerSealer), since a row's Code there does not follow the commits of several clerks.
qint64 seal(Connection &connection);
// Returns once every write the program committed so far is sealed; at once on a file, sealed
// before each commit.
void awaitSeals();

// The place in the chain of the last row sealed, rows deleted since included; 0 for none.
qint64 lastSealed(Connection &connection);

// The hash (hex) of a row read with kHashedColumns from the column `first` on, chained to the
// previous row's hash (empty for the first row).
QByteArray chainHash(const QByteArray &previous, const RowBlock &rows, int row, int first = 0);
// The same of the row's fields as texts (numbers as their decimal digits), no value for a null.
constexpr int kHashedCount = 10;
using HashedFields = std::array<std::optional<std::string_view>, kHashedCount>;
QByteArray chainHash(const QByteArray &previous, const HashedFields &fields);
// The SQL function through which a file's copy seals its history rows as it writes them
// (Connection::recordBulkRows): of kHashedColumns and the row's place in the chain, the row's
// hash chained to the previous place's; a row out of the chain's order is refused.
inline const char *const kChainFunction = "caixolo_chain";

// Where the chain stood on a day: the place and hash of its last sealed row. Kept outside the
// database, in an anchor file, so that a history rewritten and sealed again before it shows.
struct Anchor {
    qint64 place = 0;
    QByteArray hash;
    QDate dated;
};
// The anchor file of a database in a folder (its backups folder): dbBank.mdb's is
// dbBank.ancoras.
QString anchorFile(const QString &databasePath, const QString &folder);
// A database file's usual backups folder, "backups" beside it: the day's anchors go there, and
// the copies unless the settings name another folder.
QString usualBackupsFolder(const QString &databasePath);
// Appends the anchor as one line, "2026-12-31 1234 <hash>", to the file, made readable and
// writable by its owner only. Throws data::DatabaseError when the file cannot be written.
void appendAnchor(const QString &file, const Anchor &anchor);
// The anchors of a file, oldest first; none when there is no file. Lines that are no anchor are
// left out.
std::vector<Anchor> readAnchors(const QString &file);
// Called after each write a file commits: on the day's first, the chain's head is appended to
// the anchor file in the backups folder beside the database. A failure to write it leaves the
// committed write as it is.
void anchorDay(Connection &connection);

} // namespace history
} // namespace data
