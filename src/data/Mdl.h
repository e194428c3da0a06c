#pragma once

#include "data/Connection.h"
#include "data/Cursor.h"

#include <QString>
#include <QVariantList>
#include <memory>

// The module shared by every window: the connection, the six table cursors, the scratch cursor
// and the new-record flag, with opening; its record navigation, which shows messages, is the
// windows' own (forms/entry/Navigation.h).
namespace Mdl {

using CursorPtr = std::shared_ptr<data::Cursor>;

extern std::shared_ptr<data::Connection> cnDatabase;
extern CursorPtr rsCustomers;
extern CursorPtr rsDeposits;
extern CursorPtr rsWithdrawals;
extern CursorPtr rsBalances;
extern CursorPtr rsTransactions;
extern CursorPtr rsAccTypes;
extern CursorPtr rsQuery;
extern int intRecordIndex;
extern int blnNewRecord; // -1 adding, 0 editing

// The database file every OpenDatabase opens; set once at start-up.
void SetDatabasePath(const QString &path);
QString DatabasePath();

// Replaces the connection and the six table cursors by new ones on their first rows.
// Throws data::DatabaseError when the file cannot be opened.
void OpenDatabase();
// Drops the connection and every cursor of the module. It also runs by itself when the
// application object goes, while Qt SQL is still alive (closing the connection among the static
// destructors that run after it would crash).
void ReleaseDatabase();
// Closes the shared connection. Cursors on it reopen it when next used, so windows still open
// keep working.
void CloseDatabase();

// Replaces rsQuery by a fresh cursor over the query's rows and returns it.
CursorPtr OpenQuery(const data::Query &query);

} // namespace Mdl
