#pragma once

#include <QString>
#include <QStringList>

namespace data {

class Connection;

// The roles of a bank's database on a PostgreSQL server. The tables, triggers and functions
// belong to an owner role that logs in nowhere (<database>_dono); the clerks log in with roles
// of their own, members of a group role (<database>_caixas) that may read and write the six
// tables and the program's own, and read the history and its seal, which the triggers and the
// seal function alone write.
namespace serverroles {

// Throws data::DatabaseError naming the connection's role when it may not make or bring up the
// program's tables and functions in its database (it neither has them as their owner nor may
// create in its schema); the server would refuse the change anyway.
void requireTableRights(Connection &connection);

// Once the database's roles are set up, and when the connection's role may act as the owner:
// gives the owner role what the program made (see setUp), in a write transaction. Throws
// data::DatabaseError.
void handOver(Connection &connection);

// Makes or brings up the owner and clerks' roles of the server database at the URI, gives the
// owner role the tables (made first when missing) and functions, and grants the clerks' role
// what it may do; run again, it changes what is no longer so. Returns what it did, a line each.
// Throws data::DatabaseError naming the role when it may not (it must be the database's owner
// with the right to create roles, or the server's superuser).
QStringList setUp(const QString &uri);

} // namespace serverroles
} // namespace data
