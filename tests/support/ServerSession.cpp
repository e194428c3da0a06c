/*
 * Wraps one libpq connection, opened in the constructor and finished in the destructor. A failed
 * connection ends the process, so a constructed object starts out connected.
 */
#include "ServerSession.h"

#include <QtGlobal>
#include <chrono>
#include <libpq-fe.h>
#include <thread>

ServerSession::ServerSession(const QString &uri) : m_conn(PQconnectdb(uri.toUtf8().constData())) {
    if (PQstatus(m_conn) != CONNECTION_OK) qFatal("server: %s", PQerrorMessage(m_conn));
}

ServerSession::~ServerSession() {
    PQfinish(m_conn);
}

// A failed statement has no rows either, so it also gives an empty string.
QString ServerSession::value(const char *sql) {
    PGresult *r = PQexec(m_conn, sql);
    const QString v = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

// Polls every 5 ms until at least `count` sessions match, with no time limit. The condition is
// pasted into the WHERE clause as SQL.
void ServerSession::untilWaiting(const QString &condition, int count) {
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                          "current_database() AND %1")
                               .arg(condition)
                               .toUtf8();
    while (value(sql.constData()).toInt() < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
