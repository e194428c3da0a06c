/*
 * Holds as globals the connection and the cursors that the windows share. OpenDatabase fills them
 * from the path given to SetDatabasePath, CloseDatabase only closes the connection and leaves the
 * pointers set, and ReleaseDatabase drops them all.
 */
#include "data/Mdl.h"

#include <QCoreApplication>

namespace Mdl {

std::shared_ptr<data::Connection> cnDatabase;
CursorPtr rsCustomers;
CursorPtr rsDeposits;
CursorPtr rsWithdrawals;
CursorPtr rsBalances;
CursorPtr rsTransactions;
CursorPtr rsAccTypes;
CursorPtr rsQuery;
int intRecordIndex = 0;
int blnNewRecord = 0;

namespace {
QString g_databasePath;
}

void SetDatabasePath(const QString &path) {
    g_databasePath = path;
}
QString DatabasePath() {
    return g_databasePath;
}

void ReleaseDatabase() {
    // The cursors go first, then the connection they were opened on.
    for (CursorPtr *cursor : {&rsQuery, &rsCustomers, &rsDeposits, &rsWithdrawals, &rsBalances,
                              &rsTransactions, &rsAccTypes})
        cursor->reset();
    cnDatabase.reset();
}

void OpenDatabase() {
    // A static initialiser runs once, so opening again does not register the routine twice.
    static const bool releasedAtExit = (qAddPostRoutine(ReleaseDatabase), true);
    Q_UNUSED(releasedAtExit);
    // Kept local at first: if opening throws, the shared connection and cursors stay as they were.
    auto connection = data::Connection::open(g_databasePath);
    auto open = [&](const char *table) {
        return data::Cursor::open(connection, QString::fromLatin1(table));
    };
    cnDatabase = connection;
    rsCustomers = open("tblCustomers");
    rsDeposits = open("tblDeposits");
    rsWithdrawals = open("tblWithdrawals");
    rsBalances = open("tblBalances");
    rsTransactions = open("tblTransactions");
    rsAccTypes = open("tblAccTypes");
}

void CloseDatabase() {
    if (cnDatabase) cnDatabase->close();
}

CursorPtr OpenQuery(const data::Query &query) {
    if (!cnDatabase) OpenDatabase();
    rsQuery = data::Cursor::open(cnDatabase, query);
    return rsQuery;
}

} // namespace Mdl
