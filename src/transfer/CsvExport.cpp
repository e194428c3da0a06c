/*
 * Dumps the bank's tables to CSV files in one folder. exportCsv holds a read snapshot while
 * writeTable takes the tables in turn: it selects the rows into a RowBlock, turns values into text
 * with cell() and lets appendCsvField add them to a byte buffer. The buffer goes to a QSaveFile,
 * whose commit puts the finished file in place. When a later table fails, files already committed
 * stay in the folder.
 */
#include "transfer/CsvExport.h"

#include "data/Connection.h"
#include "data/Money.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "transfer/BankTables.h"
#include "transfer/Csv.h"

#include <QDir>
#include <QSaveFile>
#include <QSqlError>

namespace transfer {

namespace {

using data::ColumnType;

// Money arrives as whole ten-thousandths, so 12500 stands for 1.25. A Number gets the shortest
// digits that read back as the same double.
QString cell(const data::Column &column, const QVariant &v) {
    switch (column.type) {
    case ColumnType::Money:
        return data::Money::fromTenThousandths(v.toLongLong()).toString(QLocale::c());
    case ColumnType::Number:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}

qint64 writeTable(data::Connection &bank, const data::Table &table, const QString &path) {
    data::RowBlock rows;
    rows.read(bank,
              QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                  .arg(table.columnNames().join(u','), table.name),
              {});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser criado: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray record = table.columnNames().join(u',').toUtf8() + "\r\n";
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) record += ',';
            const QVariant v = rows.value(r, int(i));
            // The comma is already written, so a null leaves an empty unquoted field, while an
            // empty text goes on to become "".
            if (v.isNull()) continue;
            const ColumnType type = table.columns[i].type;
            appendCsvField(record, cell(table.columns[i], v),
                           type == ColumnType::Text || type == ColumnType::Code);
        }
        record += "\r\n";
        if (record.size() > (1 << 20)) {
            file.write(record);
            record.clear();
        }
    }
    file.write(record);
    // QSaveFile remembers a failed write and then refuses to commit, which is why the results of
    // write() above are not looked at.
    if (!file.commit())
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser gravado: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    return rows.rowCount();
}

} // namespace

std::vector<TableCount> exportCsv(data::Connection &bank, const QString &folder) {
    if (!QDir().mkpath(folder))
        throw data::Error(QStringLiteral("A pasta \"%1\" não pôde ser criada.")
                              .arg(QDir::toNativeSeparators(folder)));
    // One read transaction, so that the files show the bank at one moment.
    const data::Connection::ReadSnapshot snapshot(bank);
    std::vector<TableCount> counts;
    for (const BankTable &b : bankTables())
        counts.push_back({b.table.name,
                          writeTable(bank, b.table, QDir(folder).filePath(b.table.name + ".csv"))});
    return counts;
}

} // namespace transfer
