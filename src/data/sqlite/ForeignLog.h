#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

struct sqlite3;

// A write-ahead log beside a database file that belongs to another file (another bank's log
// copied beside it, or left from the bytes this file's replaced) is never merged into it. The log
// is recognised before SQLite opens the file: by its page size, and by the identity the file keeps
// in its header, which every write of this program puts into the log as well.
namespace data::sqlite {

// Before the file is opened to write: a foreign log is renamed aside with its index, unchanged,
// under a name SQLite never reads ("dbBank.mdb-wal-de-outro-arquivo-<date>"), and the notice told.
// A log is left alone while a program has the file open. Throws data::DatabaseError naming the
// file when it cannot be moved.
void setAsideForeignLog(const QString &databasePath);

// Before the file is opened only to read it: whether its log is foreign (and the notice told);
// the file is then read without it, and nothing is written.
bool hasForeignLog(const QString &databasePath);

// Inside a write transaction: puts the file's identity into the log, so that the log is known as
// the file's. False when SQLite failed.
bool markLog(sqlite3 *db, quint32 identity);

// How what was set aside or left unread is told: each text once. None by default.
void setForeignLogNotice(std::function<void(const QString &)> notice);

} // namespace data::sqlite
