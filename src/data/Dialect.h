#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <utility>
#include <vector>

namespace data {

class Connection;
struct Column;
struct Table;
struct WriteContext;

// What an engine says its own way, for the statements and the database parts that the rest of the
// program writes once for both engines: the dialect of a connection (Connection::dialect()).
class Dialect {
public:
    virtual ~Dialect();

    // The CREATE TABLE statement of a declared table.
    QString tableSql(const Table &table) const;
    // A declared column's definition, with the checks that refuse what the program would refuse.
    virtual QString columnSql(const Column &column) const = 0;
    // The definition of the rowid when the engine has none of its own, or "".
    virtual QString rowidSql() const = 0;
    // Queries of the names of the database's own tables, of its indexes, of its triggers and of
    // its functions ("" where it keeps none), and of the columns of the table named by the one
    // parameter.
    virtual QString tableNamesSql() const = 0;
    virtual QString indexNamesSql() const = 0;
    virtual QString triggerNamesSql() const = 0;
    virtual QString functionNamesSql() const = 0;
    virtual QString columnNamesSql() const = 0;
    // The statement that drops the table's trigger of that name, when there is one.
    virtual QString dropTriggerSql(const QString &name, const QString &table) const = 0;
    // An update of a row writes a new entry in each of its indexes, changed columns or not (a
    // server's row versions): an index that only speeds up one read costs every seal.
    virtual bool updateWritesEveryIndex() const = 0;

    // The null-safe comparison of a column with a parameter: "a IS ?" on SQLite.
    virtual QString sameValue(const QString &column) const = 0;
    // The operator true when two values differ, null being a value: "IS NOT" on SQLite.
    virtual QString differs() const = 0;
    // The rowid of the row the connection last inserted into the table (its last insert), as an
    // expression for a later statement of the same transaction.
    virtual QString lastRowid(const QString &table) const = 0;
    // A condition true when the column holds anything but a whole number (another program's
    // text or real in an amount column).
    virtual QString notWhole(const QString &column) const = 0;
    // A condition true when the column's text is decimal digits only.
    virtual QString digitsOnly(const QString &column) const = 0;
    // Inside a write transaction: the clause that ends a query (" FOR UPDATE") so that the rows
    // it reads are held until the transaction ends, nobody else changing them first, and what it
    // reads is what they hold; "" on SQLite, where the one writer holds the whole file already.
    virtual QString lockingClause() const = 0;

    // The history (data::history, and the triggers that schema::create makes).
    // A history trigger's row takes its time, who, window and action from these expressions; its
    // INSERT selects them with `triggerFrom` after its values, and the rows of a table aliased r
    // with `rowsJoin` after "FROM table r".
    struct HistoryContext {
        QString at, who, window, action, triggerFrom, rowsJoin;
    };
    virtual const HistoryContext &historyContext() const = 0;
    // The SQL expression of a recorded table's row (the alias `row`) as the JSON its history rows
    // hold in Before and After, written as SQLite's json_object writes it on both engines: no
    // spaces, reals with a decimal point.
    virtual QString rowJson(const Table &table, const QString &row) const = 0;
    // The tables of the engine's own beside the history (the context a file's triggers read),
    // and the names of the parts of its own that a bank holds (that table; a server's seal).
    virtual QStringList historyTablesSql() const = 0;
    virtual QStringList historyPartNames() const = 0;
    // A trigger that runs `insert` (a history row) after the event on the table, when `when`
    // holds (or always, when empty).
    struct Trigger {
        QString name, event, table, when, insert;
    };
    // In the write transaction under way: makes the triggers that are missing (a server: all of
    // them, and its seal function, made anew).
    virtual void makeHistoryTriggers(Connection &connection,
                                     const std::vector<Trigger> &triggers) const = 0;
    // True when the database's functions beside those triggers are another build's.
    virtual bool othersRoutines(Connection &connection,
                                const std::vector<Trigger> &triggers) const = 0;
    // In the write transaction under way: held until it ends, so that programs bringing up the
    // same database do it one after the other (a file's one writer holds the whole file
    // already).
    virtual void lockForUpgrade(Connection &connection) const = 0;
    // Who the connection's history rows name.
    virtual QString who(Connection &connection) const = 0;
    // The statements that tell the triggers the write transaction's window and action, run as it
    // begins (Connection::executeWithNext).
    virtual std::vector<std::pair<QString, QVariantList>>
    contextStatements(const WriteContext &context) const = 0;
    // The statement that clears that context again before the commit, where it outlives the
    // transaction; empty where it ends with the transaction.
    virtual QString contextClearing() const = 0;
    // The history is sealed just after each commit by the database's sealer, not inside the write
    // transaction: several clerks commit at once, and a row's Code need not follow the order of
    // the commits (gaps are no deleted rows).
    virtual bool sealsAfterCommit() const = 0;
};

} // namespace data
