#include "data/BackgroundRead.h"

#include "data/Errors.h"
#include "data/FailureText.h"
#include "data/PgConnection.h"
#include "data/SqliteConnection.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <limits>
#include <sqlite3.h>

namespace data {

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kSecondBlockRows = 65536; // later blocks double up to the largest
constexpr int kLargestBlockRows = 1 << 20;
std::atomic<int> secondBlockRows = kSecondBlockRows;
constexpr int kProgressEvery = 64 * RowBlock::kProgressRows;

[[noreturn]] void fail(sqlite3 *db, const QString &path) {
    throw DatabaseError(
        QStringLiteral("O banco de dados não pôde ser lido: %1")
            .arg(failureText(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM, path,
                             QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"))));
}

sqlite3_stmt *prepare(sqlite3 *db, const QString &path, const QString &sql) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        fail(db, path);
    return stmt;
}

// The bounds of the key, so that the rows to come can be guessed.
QString boundsSql(const QString &table, const QString &key) {
    return QStringLiteral("SELECT (SELECT min(%2) FROM %1), (SELECT max(%2) FROM %1)")
        .arg(table, key);
}

} // namespace

BackgroundRead::BackgroundRead(const QString &path, const QString &table,
                               const QStringList &columns, int firstRows,
                               std::function<void()> notify, Order order, const QString &key)
    : m_path(path), m_notify(std::move(notify)), m_order(order),
      m_lastKey(order == Order::OldestFirst ? std::numeric_limits<qint64>::min()
                                            : std::numeric_limits<qint64>::max()) {
    const QString list = columns.join(QStringLiteral(", "));
    const bool ended = firstRows > 0 && ends([&] {
                           open(table, list, key);
                           return readBlock(firstRows);
                       });
    m_first = take(); // before the thread can add to it
    if (ended) return;
    m_thread = std::thread([this, table, list, key, firstRows] {
        if (firstRows <= 0) {
            ends([&] {
                open(table, list, key);
                return readBlock(0);
            });
            return;
        }
        int rows = firstRows;
        while (!ends([&] {
            rows = std::min(std::max(2 * rows, secondBlockRows.load()), kLargestBlockRows);
            return readBlock(rows);
        })) {
        }
    });
}

void BackgroundRead::setSecondBlockRows(int rows) {
    secondBlockRows = rows > 0 ? rows : kSecondBlockRows;
}

BackgroundRead::~BackgroundRead() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_db) sqlite3_interrupt(m_db);
        if (m_server) m_server->interrupt();
    }
    if (m_thread.joinable()) m_thread.join();
}

BackgroundRead::Arrived BackgroundRead::take() {
    const std::lock_guard lock(m_mutex);
    m_news = false;
    Arrived out;
    std::swap(out.blocks, m_arrived.blocks);
    out.rowsRead = m_arrived.rowsRead;
    out.rowsExpected = m_arrived.rowsExpected;
    out.finished = m_arrived.finished;
    out.error = m_arrived.error;
    return out;
}

BackgroundRead::Arrived BackgroundRead::wait() {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_news; });
    }
    return take();
}

void BackgroundRead::publish(const std::function<void(Arrived &)> &change) {
    {
        const std::lock_guard lock(m_mutex);
        change(m_arrived);
        m_news = true;
    }
    m_changed.notify_all();
    m_notify();
}

bool BackgroundRead::readBlock(int rows) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop) return true;
    }
    sqlite3_reset(m_rows);
    sqlite3_bind_int64(m_rows, 1, m_lastKey);
    sqlite3_bind_int(m_rows, 2, rows > 0 ? rows : -1);
    RowBlock block;
    const RowBlock::Progress progress = [&](int done) {
        if (done % kProgressEvery == 0)
            publish([&](Arrived &a) { a.rowsRead = m_rowsRead + done; });
    };
    if (m_server) {
        block.read(*m_server, m_select, {m_lastKey, rows > 0 ? QVariant(rows) : QVariant()}, true,
                   progress);
    } else {
        RowBlock::Appender appender(block, true, progress);
        if (!SqliteConnection::readRows(m_rows, appender)) fail(m_db, m_path);
        appender.finish();
    }
    const int n = block.rowCount();
    m_rowsRead += n;
    if (n > 0) m_lastKey = block.key(n - 1);
    publish([&](Arrived &a) {
        a.rowsRead = m_rowsRead;
        if (n > 0) a.blocks.push_back(std::move(block));
    });
    return rows <= 0 || n < rows;
}

bool BackgroundRead::ends(const std::function<bool()> &step) {
    try {
        if (!step()) return false;
    } catch (const Error &e) {
        end(e.message());
        return true;
    } catch (const std::exception &e) { // memory running out: nothing may leave the thread
        end(QString::fromLocal8Bit(e.what()));
        return true;
    }
    end({});
    return true;
}

void BackgroundRead::openOnServer(const QString &table, const QString &key) {
    auto server = PgConnection::open(m_path);
    {
        const std::lock_guard lock(m_mutex);
        m_server = server;
    }
    server->beginRead();
    const auto bounds = server->readRow(boundsSql(table, key));
    const qint64 expected =
        (*bounds)[0].isNull() ? 0 : (*bounds)[1].toLongLong() - (*bounds)[0].toLongLong() + 1;
    {
        const std::lock_guard lock(m_mutex);
        m_arrived.rowsExpected = expected;
    }
}

void BackgroundRead::open(const QString &table, const QString &columns, const QString &key) {
    m_select = QString::fromLatin1(m_order == Order::OldestFirst
                                       ? "SELECT %3, %1 FROM %2 WHERE %3 > ?1 ORDER BY %3 LIMIT ?2"
                                       : "SELECT %3, %1 FROM %2 WHERE %3 < ?1 ORDER BY %3 DESC "
                                         "LIMIT ?2")
                   .arg(columns, table, key);
    if (Connection::isServer(m_path)) return openOnServer(table, key);
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    {
        const std::lock_guard lock(m_mutex);
        m_db = db;
    }
    if (rc != SQLITE_OK) fail(m_db, m_path);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // One read transaction: every block comes from the same snapshot.
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail(m_db, m_path);
    // Apart, so that each is one step down the table's tree.
    m_rows = prepare(m_db, m_path, boundsSql(table, key));
    RowBlock bounds;
    {
        RowBlock::Appender appender(bounds, false, {});
        if (!SqliteConnection::readRows(m_rows, appender)) fail(m_db, m_path);
        appender.finish();
    }
    sqlite3_finalize(std::exchange(m_rows, nullptr));
    const qint64 expected =
        bounds.isNull(0, 0) ? 0 : bounds.integer(0, 1) - bounds.integer(0, 0) + 1;
    {
        const std::lock_guard lock(m_mutex);
        m_arrived.rowsExpected = expected;
    }
    m_rows = prepare(m_db, m_path, m_select);
}

void BackgroundRead::end(const QString &error) {
    sqlite3_finalize(std::exchange(m_rows, nullptr));
    bool stopped;
    {
        const std::lock_guard lock(m_mutex);
        sqlite3_close(std::exchange(m_db, nullptr));
        m_server.reset();
        stopped = m_stop;
    }
    if (stopped) return; // broken off: nobody is waiting
    publish([&](Arrived &a) {
        a.finished = true;
        a.error = error;
    });
}

} // namespace data
