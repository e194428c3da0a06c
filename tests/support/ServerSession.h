#pragma once

#include <QString>

struct pg_conn;

// A plain libpq session on a server database, as another program or an administrator opens
// one: for holding locks and watching what the program's connections wait for.
class ServerSession {
public:
    explicit ServerSession(const QString &uri);
    ~ServerSession();
    ServerSession(const ServerSession &) = delete;
    ServerSession &operator=(const ServerSession &) = delete;

    // The first value of the statement's result ("" when none).
    QString value(const char *sql);
    pg_conn *handle() { return m_conn; }
    // Waits until `count` sessions of the database are in pg_stat_activity's condition.
    void untilWaiting(const QString &condition, int count = 1);

private:
    pg_conn *m_conn;
};
