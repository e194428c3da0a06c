#pragma once

#include "data/RowBlock.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <vector>

namespace data {

// A read of its own on a database, over a connection of its own that sees the database as it was
// when the stream opened (one snapshot) and writes nothing: the reads made on a thread of their
// own (data::BackgroundRead). Used by one thread at a time; interrupt() from any.
class RowStream {
public:
    virtual ~RowStream();

    // Every row of the query, handed to the appender in order, as Connection::readRows does: a
    // file's statement stepped, a server's rows streamed as they come (binary COPY). Throws
    // DatabaseError.
    virtual void read(const QString &sql, const QVariantList &parameters,
                      RowBlock::Appender &rows) = 0;
    // The first row of a query, as Connection::readRow gives it. Throws DatabaseError.
    virtual std::optional<std::vector<QVariant>> readRow(const QString &sql,
                                                         const QVariantList &parameters) = 0;
    // Breaks off the read under way, which then throws; called from another thread.
    virtual void interrupt() = 0;
};

} // namespace data
