#pragma once

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace data {

class PgConnection;

// Seals a server database's history off the clerks' way: a write's COMMIT is answered as soon as
// it is made, and the rows it recorded are sealed just after, on a thread and connection of the
// sealer's own, so that the next posting does not wait for the seal. Seals asked for within a
// moment of each other, or while one runs, are made by one, which seals every row left unsealed
// by then. A seal that fails (the connection lost, the seal's function missing) leaves its rows
// to the next; its connection is opened again, which gives the database back what it lacks. One
// sealer per database.
class ServerSealer {
public:
    // The database's sealer, started on first use.
    static ServerSealer &of(const QString &uri);
    // Returns once every seal asked for in the program so far, on any database, has run.
    static void finishAll();

    explicit ServerSealer(QString uri);
    // Runs what was asked for, then ends.
    ~ServerSealer();
    ServerSealer(const ServerSealer &) = delete;
    ServerSealer &operator=(const ServerSealer &) = delete;

    // A write committed: its rows are sealed soon.
    void request();
    // Returns once every seal asked for before the call has run.
    void finish();

private:
    void run();
    void sealOnce();

    const QString m_uri;
    std::shared_ptr<PgConnection> m_connection; // the sealer thread's own
    std::mutex m_mutex;
    std::condition_variable m_asked, m_made;
    unsigned long long m_requests = 0, m_sealed = 0; // seals asked for, and made, so far
    int m_waiting = 0;                               // callers of finish() waiting
    bool m_ending = false;
    std::thread m_thread; // last: starts once the rest is made
};

} // namespace data
