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
// them; throws data::Error when unknown.
const Table &table(const QString &name);

// The version of the tables this program makes, kept in the one row of tblSchema so that a later
// change of the tables can tell what it finds.
constexpr int kVersion = 1;
// The name of that table.
const QString &versionTable();

// Creates whatever tables and indexes are missing, and the version row, in one write
// transaction. Throws data::DatabaseError.
void create(Connection &connection);
// True when a bank lacks one of the program's own tables or indexes (made by an older version).
bool lacksParts(Connection &connection);

enum class Contents {
    Empty,   // no table at all: may become a bank file
    Bank,    // all six tables and the version row of this program's tables
    Older,   // all six tables from before the version row: it is added
    Foreign, // tables, but not the six (or others beside them): another program's
    Newer,   // the tables of a later version of the program
};
// What the database holds, read without writing. Throws data::DatabaseError.
Contents inspect(Connection &connection);

} // namespace schema
} // namespace data
