#pragma once

#include "Harness.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// What the bare database does with the same rows: the yardsticks the windows are measured against.
namespace bench {

// sqlite3 FILE 'SQL' > /dev/null, best of runs; the parameters are bound to ?1, ?2... as texts.
Result sqliteCli(const QString &file, const QString &sql, const QStringList &parameters = {},
                 int runs = 5);
// Prepares sql on a fresh connection and steps every row, reading each column by its stored type
// (the floor: SQLite decoding the rows and nothing else). extra["rows"] holds the row count.
Result stepLoop(const QString &file, const QString &sql, const QStringList &parameters = {},
                int runs = 5);
// The texts of the first column of sql's rows, its '?' marks bound to the parameters.
QStringList texts(const QString &file, const QString &sql, const QStringList &parameters = {});
// One whole number from sql (count(*), a code), its '?' marks bound to the texts.
long long scalar(const QString &file, const QString &sql, const QStringList &parameters = {});
// The code of the customer with the most ledger rows.
QString busiestCustomer(const QString &file);
// Bytes of the table's rows as stored in the file (record payloads, without page overhead or
// indexes): the size of its raw data.
long long tableBytes(const QString &file, const QString &table);

} // namespace bench
