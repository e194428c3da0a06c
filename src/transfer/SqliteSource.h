#pragma once

#include "transfer/RowSource.h"

namespace transfer {

// Another Caixolo bank file, opened read-only through SQLite (never with a plain file open).
// The amounts of the schema's Money columns come as amounts, not as their stored
// ten-thousandths; rows come in the order they were stored, all tables as they were at one moment.
class SqliteSource : public RowSource {
public:
    explicit SqliteSource(const QString &path);
    ~SqliteSource() override;
    SqliteSource(const SqliteSource &) = delete;
    SqliteSource &operator=(const SqliteSource &) = delete;

    QString description() const override;
    QStringList tableNames() override;
    QStringList columnNames(const QString &table) override;
    void readRows(const QString &table,
                  const std::function<void(const std::vector<Value> &)> &row) override;

private:
    [[noreturn]] void fail(const QString &what, const QString &error) const;

    QString m_path;
    QString m_name;
};

} // namespace transfer
