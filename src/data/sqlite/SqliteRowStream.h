#pragma once

#include "data/RowStream.h"

#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

// A read of the file through a handle of its own, opened only to read it (as
// SqliteConnection::openReadOnly does) and inside one read transaction; each read steps its
// prepared statement, the last one kept for the next read of the same SQL.
class SqliteRowStream : public RowStream {
public:
    // Throws DatabaseError naming the file.
    static std::unique_ptr<SqliteRowStream> open(const QString &path);
    ~SqliteRowStream() override;

    void read(const QString &sql, const QVariantList &parameters,
              RowBlock::Appender &rows) override;
    std::optional<std::vector<QVariant>> readRow(const QString &sql,
                                                 const QVariantList &parameters) override;
    void interrupt() override;

private:
    explicit SqliteRowStream(QString path) : m_path(std::move(path)) {}
    [[noreturn]] void fail() const;
    sqlite3_stmt *prepare(const QString &sql) const;

    const QString m_path;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_rows = nullptr;
    QString m_rowsSql; // what m_rows was prepared from
};

} // namespace data
