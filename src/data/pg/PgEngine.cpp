#include "data/pg/PgConnection.h"
#include "data/pg/ServerSealer.h"

// The server engine, added to the connections' factory. Every program that links this library
// links this file in by its symbol (see CMakeLists.txt), as nothing else refers to it.
extern "C" {
extern const bool caixolo_pg_engine;
const bool caixolo_pg_engine = data::Connection::addEngine({
    .server = true,
    .open = [](const QString &uri, data::Connection::Statements statements)
        -> std::shared_ptr<data::Connection> { return data::PgConnection::open(uri, statements); },
    .openToRead = [](const QString &uri) -> std::shared_ptr<data::Connection> {
        return data::PgConnection::open(uri, data::Connection::Statements::Long);
    },
    .awaitSeals = [] { data::ServerSealer::finishAll(); },
});
}
