/*
 * Builds the SQL text that SQLite needs for column definitions, catalogue queries, comparisons and
 * the change history; only makeHistoryTriggers runs SQL itself. The history works through a
 * one-row table: contextStatements fills it at the start of a write, the triggers read it through
 * the joins in historyContext, and contextClearing empties it again. Column and table names are
 * pasted into the SQL unquoted, so they must be plain identifiers, while values go in as bound
 * parameters.
 */
#include "data/sqlite/SqliteDialect.h"

#include "data/Connection.h"
#include "data/History.h"
#include "data/Schema.h"
#include "data/WriteContext.h"

namespace data {

// SQLite lets a column hold a value of another type than the declared one, so each CHECK tests
// typeof() of what is stored. NULL passes these checks.
QString SqliteDialect::columnSql(const Column &c) const {
    const QString n = c.name;
    switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Code:
        if (c.maxLength == 0) // no longest text (the history's own columns)
            return QStringLiteral("%1 TEXT CHECK (%1 IS NULL OR typeof(%1) = 'text')").arg(n);
        // length() counts characters, not bytes: with maxLength 10 an accented 10-character text
        // fits and an 11-character one is refused.
        return QStringLiteral("%1 TEXT CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND "
                              "length(%1) <= %2))")
            .arg(n)
            .arg(c.maxLength);
    case ColumnType::Money:
    case ColumnType::Whole:
        return QStringLiteral("%1 INTEGER CHECK (%1 IS NULL OR typeof(%1) = 'integer')").arg(n);
    case ColumnType::Date:
        // GLOB fixes the shape and date() rejects impossible parts: '2024-13-01' fits the pattern,
        // but date() gives NULL for month 13, so the check fails.
        return QStringLiteral("%1 TEXT CHECK (%1 IS NULL OR (typeof(%1) = 'text' AND %1 GLOB "
                              "'[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]' AND "
                              "date(%1) IS NOT NULL))")
            .arg(n);
    case ColumnType::Number:
        return QStringLiteral("%1 REAL CHECK (%1 IS NULL OR typeof(%1) IN ('real', 'integer'))")
            .arg(n);
    // This column is the rowid itself, which is why last_insert_rowid() returns its value.
    // AUTOINCREMENT keeps the number of a deleted row from being given out again.
    case ColumnType::AutoNumber:
        return QStringLiteral("%1 INTEGER PRIMARY KEY AUTOINCREMENT").arg(n);
    }
    return {};
}

QString SqliteDialect::tableNamesSql() const {
    // An underscore matches any character in LIKE, so it is escaped: sqlite_sequence is left out,
    // while a table named sqlitedata would still be listed.
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                          "'sqlite\\_%' ESCAPE '\\'");
}

QString SqliteDialect::indexNamesSql() const {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
}

QString SqliteDialect::triggerNamesSql() const {
    return QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'");
}

QString SqliteDialect::columnNamesSql() const {
    return QStringLiteral("SELECT name FROM pragma_table_info(?)");
}

QString SqliteDialect::dropTriggerSql(const QString &name, const QString &) const {
    // Trigger names are unique in the whole SQLite schema, so the table is not needed.
    return QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(name);
}

QString SqliteDialect::sameValue(const QString &column) const {
    // IS finds two NULLs equal, where = would give NULL and match no row; a bound null therefore
    // finds an empty column.
    return QStringLiteral("%1 IS ?").arg(column);
}

QString SqliteDialect::differs() const {
    return QStringLiteral("IS NOT");
}

QString SqliteDialect::lastRowid(const QString &) const {
    // Holds for the last insert on the same connection, so it must be read before another one.
    // Rows inserted by a trigger do not disturb it once the trigger has ended.
    return QStringLiteral("last_insert_rowid()");
}

QString SqliteDialect::notWhole(const QString &column) const {
    // NULL counts as not whole too, since its typeof() is 'null'.
    return QStringLiteral("typeof(%1) <> 'integer'").arg(column);
}

QString SqliteDialect::digitsOnly(const QString &column) const {
    // The first pattern demands a leading digit, which refuses an empty text; the second refuses
    // any other character. '12a' passes the first and fails the second.
    return QStringLiteral("(%1 GLOB '[0-9]*' AND %1 NOT GLOB '*[^0-9]*')").arg(column);
}

const Dialect::HistoryContext &SqliteDialect::historyContext() const {
    // The values follow the order of HistoryContext's members. Both joins are LEFT JOINs so that
    // an empty context table still yields one row with NULLs; an inner join would yield none, and
    // the change would go unrecorded.
    static const HistoryContext context{
        QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"),
        QStringLiteral("c.Who"),
        QStringLiteral("c.WindowName"),
        QStringLiteral("c.Action"),
        QStringLiteral(" FROM (SELECT 1) LEFT JOIN tblHistoryContext c"),
        QStringLiteral(" LEFT JOIN tblHistoryContext c ON 1 = 1")};
    return context;
}

QString SqliteDialect::rowJson(const Table &t, const QString &row) const {
    // For columns Id and Name and the row NEW this gives json_object('Id', NEW.Id, 'Name',
    // NEW.Name); the keys follow the order of the table's columns.
    QStringList parts;
    for (const Column &c : t.columns)
        parts << QStringLiteral("'%1', %2.%1").arg(c.name, row);
    return QStringLiteral("json_object(%1)").arg(parts.join(QStringLiteral(", ")));
}

// What the program is doing, written by each of its write transactions and cleared before the
// commit: the triggers read it, and find it empty when another program writes.
QStringList SqliteDialect::historyTablesSql() const {
    // The CHECK on Id allows a single row, so joining this table never multiplies the history
    // rows.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS tblHistoryContext (Id INTEGER PRIMARY KEY "
                           "CHECK (Id = 1), Who TEXT, WindowName TEXT, Action TEXT)")};
}

QStringList SqliteDialect::historyPartNames() const {
    return {QStringLiteral("tblHistoryContext")};
}

void SqliteDialect::makeHistoryTriggers(Connection &connection,
                                        const std::vector<Trigger> &triggers) const {
    // IF NOT EXISTS keeps a trigger that already has the name, even with another body, so a
    // changed trigger must be dropped first. The texts are substituted in one call, so a percent
    // sign and digit inside one of them is not taken for a placeholder.
    for (const Trigger &t : triggers)
        connection.execute(
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3%4 BEGIN %5; END")
                .arg(t.name, t.event, t.table,
                     t.when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + t.when, t.insert));
}

QString SqliteDialect::who(Connection &) const {
    return history::who();
}

std::vector<std::pair<QString, QVariantList>>
SqliteDialect::contextStatements(const WriteContext &context) const {
    // The delete comes first because a row left over with Id 1 would make the insert fail on its
    // primary key.
    return {{contextClearing(), {}},
            {QStringLiteral("INSERT INTO tblHistoryContext (Id, Who, WindowName, Action) VALUES "
                            "(1, ?, ?, ?)"),
             {history::who(), context.window, context.action}}};
}

QString SqliteDialect::contextClearing() const {
    return QStringLiteral("DELETE FROM tblHistoryContext");
}

} // namespace data
