/*
 * Runs long reads over a connection that belongs to the stream alone. open() connects and begins
 * the read before handing the stream out, so no caller can read outside it.
 */
#include "data/pg/PgRowStream.h"

#include "data/pg/PgConnection.h"

namespace data {

PgRowStream::PgRowStream(std::shared_ptr<PgConnection> connection)
    : m_connection(std::move(connection)) {}

PgRowStream::~PgRowStream() = default;

std::unique_ptr<PgRowStream> PgRowStream::open(const QString &uri) {
    std::unique_ptr<PgRowStream> stream(
        new PgRowStream(PgConnection::open(uri, Connection::Statements::Long)));
    // If this throws, the unique_ptr frees the stream and its connection with it.
    stream->m_connection->beginRead();
    return stream;
}

void PgRowStream::read(const QString &sql, const QVariantList &parameters,
                       RowBlock::Appender &rows) {
    m_connection->copyRows(sql, parameters, rows);
}

std::optional<std::vector<QVariant>> PgRowStream::readRow(const QString &sql,
                                                          const QVariantList &parameters) {
    return m_connection->readRow(sql, parameters);
}

// May come from another thread while read() is still waiting.
void PgRowStream::interrupt() {
    m_connection->interrupt();
}

} // namespace data
