#include "data/sqlite/SqliteConnection.h"

// The file engine, added to the connections' factory. Every program that links this library
// links this file in by its symbol (see CMakeLists.txt), as nothing else refers to it.
extern "C" {
extern const bool caixolo_sqlite_engine;
const bool caixolo_sqlite_engine = data::Connection::addEngine({
    .server = false,
    .open = [](const QString &path, data::Connection::Statements)
        -> std::shared_ptr<data::Connection> { return data::SqliteConnection::open(path); },
    .openToRead = [](const QString &path) -> std::shared_ptr<data::Connection> {
        return data::SqliteConnection::openReadOnly(path);
    },
    .awaitSeals = {}, // a file's writes are sealed before their commits
});
}
