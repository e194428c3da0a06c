#include "data/pg/ServerSealer.h"

#include "data/Errors.h"
#include "data/pg/PgConnection.h"

#include <chrono>
#include <map>
#include <vector>

namespace data {

namespace {

// How long a seal waits for more writes to seal with it: a clerk's postings within it cost the
// server one seal between them, and the seal's own work under its row lock is then done once.
constexpr std::chrono::milliseconds kGathering(20);

std::mutex g_sealersMutex;

std::map<QString, std::unique_ptr<ServerSealer>> &sealers() {
    static std::map<QString, std::unique_ptr<ServerSealer>> all;
    return all;
}

} // namespace

ServerSealer &ServerSealer::of(const QString &uri) {
    const std::lock_guard lock(g_sealersMutex);
    std::unique_ptr<ServerSealer> &sealer = sealers()[uri];
    if (!sealer) sealer = std::make_unique<ServerSealer>(uri);
    return *sealer;
}

void ServerSealer::finishAll() {
    std::vector<ServerSealer *> all; // kept to the program's end
    {
        const std::lock_guard lock(g_sealersMutex);
        for (auto &[uri, sealer] : sealers())
            all.push_back(sealer.get());
    }
    for (ServerSealer *sealer : all)
        sealer->finish();
}

ServerSealer::ServerSealer(QString uri) : m_uri(std::move(uri)), m_thread([this] { run(); }) {}

ServerSealer::~ServerSealer() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_asked.notify_one();
    m_thread.join();
}

void ServerSealer::request() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_requests;
    }
    m_asked.notify_one();
}

void ServerSealer::finish() {
    std::unique_lock lock(m_mutex);
    const unsigned long long asked = m_requests;
    ++m_waiting;
    m_asked.notify_one();
    m_made.wait(lock, [&] { return m_sealed >= asked; });
    --m_waiting;
}

void ServerSealer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_asked.wait(lock, [&] { return m_sealed != m_requests || m_ending; });
        if (m_sealed == m_requests) break;
        // A moment for the next writes to join this seal, unless someone waits for it.
        m_asked.wait_for(lock, kGathering, [&] { return m_ending || m_waiting > 0; });
        // One seal for every request so far: it seals whatever they committed.
        const unsigned long long asked = m_requests;
        lock.unlock();
        sealOnce();
        lock.lock();
        m_sealed = asked;
        m_made.notify_all();
    }
    m_connection.reset();
}

void ServerSealer::sealOnce() {
    try {
        if (!m_connection) m_connection = PgConnection::open(m_uri, Connection::Statements::Long);
        m_connection->sealHistory();
    } catch (const Error &) {
        // Left to the next seal, on a connection opened again.
        m_connection.reset();
    }
}

} // namespace data
