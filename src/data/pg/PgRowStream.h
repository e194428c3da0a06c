#pragma once

#include "data/RowStream.h"

#include <QString>
#include <memory>

namespace data {

class PgConnection;

// A read of the server's database over a connection of its own, for long reads, inside one
// read-only transaction of repeatable read; each read is streamed by one binary COPY
// (PgConnection::copyRows), so that the server sends while the rows are appended.
class PgRowStream : public RowStream {
public:
    // Throws DatabaseError naming the server.
    static std::unique_ptr<PgRowStream> open(const QString &uri);
    ~PgRowStream() override;

    void read(const QString &sql, const QVariantList &parameters,
              RowBlock::Appender &rows) override;
    std::optional<std::vector<QVariant>> readRow(const QString &sql,
                                                 const QVariantList &parameters) override;
    void interrupt() override;

private:
    explicit PgRowStream(std::shared_ptr<PgConnection> connection);

    std::shared_ptr<PgConnection> m_connection;
};

} // namespace data
