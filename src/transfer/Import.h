#pragma once

#include "transfer/RowSource.h"

#include <QStringList>
#include <vector>

namespace data {
class Connection;
}

namespace transfer {

// Why a value, a column or a table cannot come in.
struct Problem {
    QString table;
    qint64 row = 0; // the row in the source table, from 1; 0 for the table or a column as a whole
    QString column; // empty for the table or the row as a whole
    QString text;
    // "tblCustomers, linha 3, coluna CustomerID: ..."
    QString toString() const;
};

struct TableCount {
    QString table;
    qint64 rows = 0;
};

struct ImportReport {
    std::vector<Problem> problems; // when there is any, nothing was imported
    QStringList notices;  // how values were read: two-digit years, times and columns left out
    QStringList warnings; // what the source could not read whole (RowSource::warnings)
    std::vector<TableCount> counts; // rows imported per table
    QStringList balanceFindings;    // what the balance check found in the books as copied
    bool imported() const { return problems.empty(); }
};

// Copies the bank tables (see bankTables) from the source into the destination bank, which must
// hold no row.
// Tables and columns are matched by name without case; every table, column and value is checked
// (a missing or extra table, a missing column, a value that does not convert, a missing or
// repeated key code) and, when anything is wrong, nothing is written and each problem is listed.
// A column the table does not have is left out, and said so among the notices. Otherwise
// all rows go in in one transaction, which is committed only when the counts per table and the
// sums of every Money column read back from the destination equal what was read, after the
// balance check has run over the books as copied: what it finds, an old file may well carry, and
// it is listed, not changed.
// Throws data::Error when the destination is not empty or refuses the writing, and SourceError
// when the source cannot be read; nothing is written then either.
// progress, when given, is told which table is being read and how many of its rows so far, as
// each table starts and then every few thousand rows.
using CopyProgress = std::function<void(const QString &table, qint64 rows)>;
ImportReport copyInto(RowSource &source, data::Connection &destination,
                      const CopyProgress &progress = {});

// copyInto the bank file at destination, which is made when missing and removed again when
// nothing came in.
ImportReport copyFile(RowSource &source, const QString &destination,
                      const CopyProgress &progress = {});

// The counts as lines: "tblCustomers: 12 linhas".
QStringList countLines(const std::vector<TableCount> &counts);
// What a clean import has to say: the source's warnings, the counts, the balance check (its first
// findingsShown findings, or all) and the notices.
QStringList summaryLines(const ImportReport &report, int findingsShown = -1);

} // namespace transfer
