#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace data {

class Connection;
struct Column;
struct Table;

// Values for some columns of one row, by column index, in their stored form.
using Assignments = std::vector<std::pair<int, QVariant>>;

// The column's index in the table; Error when the table has no such column.
int columnIndex(const Table &table, const QString &column);

// Converts by the column's type: a text for a Money, date or number column must read as one
// (regional rules), else ConversionError names the column and the text. A null QVariant stores
// NULL.
QVariant storedForm(const Column &column, const QVariant &value);

// The named values converted to their stored form (storedForm), in the order given.
Assignments assignments(const Table &table,
                        const std::vector<std::pair<QString, QVariant>> &values);

// Writes a new row and returns its key.
qint64 insertRow(Connection &connection, const Table &table, const Assignments &values);
// Writes the values over the row of that key, provided it still holds what was read
// (`asRead`, every column in stored form): a row that someone else changed or deleted since is
// not overwritten (ConflictError).
void updateRow(Connection &connection, const Table &table, qint64 key,
               const std::vector<QVariant> &asRead, const Assignments &values);
// Deletes the row of that key; ConflictError when someone else deleted it first.
void deleteRow(Connection &connection, const Table &table, qint64 key);

} // namespace data
