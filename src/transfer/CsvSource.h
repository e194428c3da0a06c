#pragma once

#include "transfer/RowSource.h"

#include <QMap>

namespace transfer {

// A folder of CSV files, one per table (<table>.csv, UTF-8, RFC 4180, a header row with the
// column names): what --export-csv writes, or what mdb-export writes by default. A quoted field
// is a text (so "" is an empty text); an unquoted one is a number, a date or, when empty, no
// value. Dates may be ISO or mdb-export's "MM/DD/YY HH:MM:SS"; the mapping reads them.
class CsvSource : public RowSource {
public:
    explicit CsvSource(const QString &folder);

    QString description() const override;
    QStringList tableNames() override;
    QStringList columnNames(const QString &table) override;
    void readRows(const QString &table,
                  const std::function<void(const std::vector<Value> &)> &row) override;

private:
    QString fileOf(const QString &table) const;

    QString m_folder;
    QMap<QString, QString> m_files; // table name -> file
};

} // namespace transfer
