#pragma once

#include "transfer/RowSource.h"

#include <QDateTime>

namespace transfer {

// A Jet or ACE file (Access 97 to 2019) read through libmdb, never written. Texts come as UTF-8
// from the file's code page (libmdb converts them), Currency as its stored ten-thousandths,
// Date/Time from the stored day count, floating-point numbers as stored, whole numbers and
// booleans as numbers. Binary and OLE
// columns read as nothing. A file that libmdb cannot open, whose size is not a whole number of
// pages, or whose table (the catalog's own included) yields another number of rows than its
// header counts, is refused. Warned of: a Text value with characters libmdb could not decode (it
// puts "?" for each), and a column of a type libmdb does not know, which reads as nothing.
class JetSource : public RowSource {
public:
    // Throws SourceError when the file cannot be opened as a Jet file.
    explicit JetSource(const QString &path);
    ~JetSource() override;
    JetSource(const JetSource &) = delete;
    JetSource &operator=(const JetSource &) = delete;

    QString description() const override;
    QStringList tableNames() override;
    QStringList columnNames(const QString &table) override;
    void readRows(const QString &table,
                  const std::function<void(const std::vector<Value> &)> &row) override;
    QStringList warnings() const override { return m_warnings; }

    // "JET3", "JET4", "ACE12"...: the format as libmdb names it.
    QString format() const;

private:
    QString m_path;
    QStringList m_warnings;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// A Jet Date/Time value: whole days since 1899-12-30, the fraction the time of day (also for
// days before, where the time counts forward from midnight). Seconds are rounded.
QDateTime jetDateTime(double serial);

} // namespace transfer
