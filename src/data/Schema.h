#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace data {

class Connection;

enum class ColumnType {
    Text,       // free text
    Code,       // a whole number kept as its decimal digits, compared as text
    Money,      // INTEGER ten-thousandths
    Date,       // ISO yyyy-MM-dd text
    Number,     // REAL
    AutoNumber, // assigned by the database
    Whole,      // a whole number the program assigns (the history's seal order)
};

struct Column {
    QString name;
    ColumnType type;
    int maxLength = 0; // the longest text a Text or Code column takes; 0 for other types

    // Throws data::ConversionError when the text is longer than the column takes.
    void checkLength(const QString &text) const;
};

struct Table {
    QString name;
    std::vector<Column> columns;

    // Index of the column, compared without case, or -1.
    int indexOf(const QString &column) const;
    QStringList columnNames() const;
};

namespace schema {

// The six tables, in the order the module opens them. A table's key is its first column.
const std::vector<Table> &tables();
// The program's own tables beside the six (the interest runs, the ledger rows' vouchers, the moves
// of running balances), which an older file lacks until it is opened.
const std::vector<Table> &addedTables();
// The column in which a row carries a customer's code.
inline const char *const kCustomerCode = "CustomerID";
// Every table, of the six and of the program's own, whose rows carry a customer's code in that
// column, tblCustomers first; the history, which records what was, is none of them. A table
// declared with the column is one of them: a code change moves the rows of all of them, and a
// code is in use (never given again, a deleted customer's included) while any of them holds it.
const QStringList &customerCodeTables();
// tblHistory, a table the program adds but no copy carries, holds a row for every row a write
// adds, changes or deletes in the six tables, written by their triggers: when (UTC), who, which
// window and action, the table, the row's key and customer, the row before and after (JSON, Money
// as the stored whole number), the chain's hash and the row's place in the chain. A row changed
// by another program has this in place of the window:
inline const char *const kOutsideWindow = "fora do Caixolo";
// The window and action of the history rows the program adds itself for the rows a table held
// when its triggers were made (none of them in the history yet).
inline const char *const kProgramWindow = "caixolo";
inline const char *const kRowsFoundAction = "início do histórico";
// The tables whose every change the history records, each by its triggers: the six, the
// program's own beside them, and tblHistoryAcks (the acknowledged changes of other programs).
const std::vector<const Table *> &recordedTables();
// The SQL expression of a recorded table's row (the alias `row`) as the JSON its history rows
// hold in Before and After.
QString rowJsonSql(Connection &connection, const Table &table, const QString &row);
// True for tblHistory and the tables beside it that the seal and the triggers use (compared
// without case).
bool isHistoryTable(const QString &name);
// The table of that name (compared without case), one of the six or one the program adds beside
// them (the interest runs, the history); throws data::Error when unknown.
const Table &table(const QString &name);

// The version of the tables this program makes, kept in the one row of tblSchema so that a later
// change of the tables can tell what it finds. 2: the history's rows keep their place in the
// chain, which a program of version 1 would not give them. 3: a ledger row's running balance
// moved on its own writes no history row: the move is recorded in tblBalanceMoves. 4: transfers
// between accounts are tied in tblTransfers. 5: clerks' cash drawers (tblCashSessions, their
// counts and the postings made while each was open). 6: an interest run under way is kept in
// tblOpenInterestRuns.
constexpr int kVersion = 6;
// The name of that table.
const QString &versionTable();

// Creates whatever tables, columns, indexes and history triggers are missing, and the version
// row (or brings it up to this version), in one write transaction. Throws data::DatabaseError.
void create(Connection &connection);
// True when a bank lacks one of the program's own tables, columns, indexes or history triggers
// (made by an older version), or still has an index that its engine no longer keeps, or, on a
// server, has the triggers' and seal's functions of another build of the program.
bool lacksParts(Connection &connection);

enum class Contents {
    Empty,   // no table at all: may become a bank file
    Bank,    // all six tables and the version row of this program's tables
    Older,   // all six tables from before the version row, or of an earlier version: brought up
    Foreign, // tables, but not the six (or others beside them): another program's
    Newer,   // the tables of a later version of the program
};
// What the database holds, read without writing. Throws data::DatabaseError.
Contents inspect(Connection &connection);

} // namespace schema
} // namespace data
