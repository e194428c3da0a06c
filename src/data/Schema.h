#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

namespace data {

enum class ColumnType {
    Text,       // free text
    Code,       // a whole number kept as its decimal digits, compared as text
    Money,      // INTEGER ten-thousandths
    Date,       // ISO yyyy-MM-dd text
    Number,     // REAL
    AutoNumber, // assigned by the database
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

// The six tables, in the order the module opens them.
const std::vector<Table> &tables();
// The program's own tables beside the six (the interest runs), which an older file lacks until it
// is opened.
const std::vector<Table> &addedTables();
// The table of that name (compared without case), one of the six or one the program adds beside
// them (the interest runs); throws data::Error when unknown.
const Table &table(const QString &name);

// Creates whatever tables and indexes are missing. Throws data::DatabaseError.
void create(QSqlDatabase &db);
// True when a bank file lacks one of the program's own tables or indexes (a file made by an
// older version).
bool lacksParts(QSqlDatabase &db);

enum class Contents {
    Empty,   // no table at all: may become a bank file
    Bank,    // all six tables
    Foreign, // tables, but not the six: another program's file
};
// What the file holds, read without writing. Throws data::DatabaseError.
Contents inspect(QSqlDatabase &db);

} // namespace schema
} // namespace data
