/*
 * Walks through a table or query in blocks, each fetched by a statement that resumes just after
 * the last key read, so no offset has to be skipped. The constructor reads the first block on the
 * caller's thread, then a thread of its own continues with growing blocks. What arrives is
 * gathered in m_arrived and collected through take or wait; the mutex guards it together with
 * m_news, m_stop and the stream pointer. The position in the walk needs no lock, since the
 * constructor is done with it before the thread starts. Failures end the read and are handed over
 * as text.
 */
#include "data/BackgroundRead.h"

#include "data/Errors.h"
#include "data/RowStream.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace data {

namespace {

constexpr int kSecondBlockRows = 65536; // later blocks double up to the largest
constexpr int kLargestBlockRows = 1 << 20;
// Shared by all reads of the process and atomic, because reading threads load it while another
// thread may set it.
std::atomic<int> secondBlockRows = kSecondBlockRows;
constexpr int kProgressEvery = 64 * RowBlock::kProgressRows;
constexpr int kCountedFirst = 65536; // a query's rows counted before its first block, at most

// The bounds of the key, so that the rows to come can be guessed.
QString boundsSql(const QString &table, const QString &key) {
    return QStringLiteral("SELECT (SELECT min(%2) FROM %1), (SELECT max(%2) FROM %1)")
        .arg(table, key);
}

} // namespace

BackgroundRead::BackgroundRead(const Connection &connection, const QString &table,
                               const QStringList &columns, int firstRows,
                               std::function<void()> notify, Order order, const QString &key)
    : BackgroundRead(connection, Query{table, {}, {}, key, {}}, columns, firstRows,
                     std::move(notify), order) {}

BackgroundRead::BackgroundRead(const Connection &connection, Query query,
                               const QStringList &columns, int firstRows,
                               std::function<void()> notify)
    : BackgroundRead(connection, std::move(query), columns, firstRows, std::move(notify),
                     Order::OldestFirst) {}

// The last key starts at the far end of its range, so the first part needs no statement of its
// own: the comparison with it lets the walk begin at the first row.
BackgroundRead::BackgroundRead(const Connection &connection, Query query,
                               const QStringList &columns, int firstRows,
                               std::function<void()> notify, Order order)
    : m_openStream(connection.rowStreamOpener()), m_query(std::move(query)),
      m_columns(columns.join(QStringLiteral(", "))), m_notify(std::move(notify)), m_order(order),
      m_lastKey(order == Order::OldestFirst ? std::numeric_limits<qint64>::min()
                                            : std::numeric_limits<qint64>::max()) {
    // A failure here does not leave the constructor: ends records it, and the caller finds it in
    // first().
    const bool ended = firstRows > 0 && ends([&] {
                           open();
                           return readBlock(firstRows);
                       });
    m_first = take(); // before the thread can add to it
    if (ended) return;
    m_thread = std::thread([this, firstRows] {
        if (firstRows <= 0) {
            ends([&] {
                open();
                // Replaces the limited count made by open with the full one, before the long read
                // begins.
                count(0);
                return readBlock(0);
            });
            return;
        }
        // The step returns false, so only a failed count ends the read here.
        if (ends([&] {
                count(0);
                return false;
            }))
            return;
        int rows = firstRows;
        while (!ends([&] {
            // After a first block of 100 rows come 65536, 131072, 262144, 524288 and then 1048576
            // rows each time.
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
        // Flag and interrupt go under the lock so that end cannot destroy the stream in between.
        // The join then waits for a running notify as well, so notify must not wait for the thread
        // that destroys this object.
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_stream) m_stream->interrupt();
    }
    if (m_thread.joinable()) m_thread.join();
}

BackgroundRead::Arrived BackgroundRead::take() {
    const std::lock_guard lock(m_mutex);
    m_news = false;
    Arrived out;
    // Only the blocks are moved out. The counts cover the whole read, and finished and error stay
    // set for later calls.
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
        // Once a result with finished set has been taken, nothing sets m_news again, so a further
        // wait would never return.
        m_changed.wait(lock, [this] { return m_news; });
    }
    return take();
}

void BackgroundRead::publish(const std::function<void(Arrived &)> &change) {
    {
        const std::lock_guard lock(m_mutex);
        // The change runs with the mutex held and must not lock it again. m_notify is called after
        // the release, so that it may call take itself. For the first block it runs on the
        // constructing thread, before the constructor has returned.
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
    RowBlock block;
    const RowBlock::Progress progress = [&](int done) {
        // Progress inside a block carries only the number of rows; the rows themselves follow when
        // the block is complete.
        if (done % kProgressEvery == 0)
            publish([&](Arrived &a) { a.rowsRead = m_rowsRead + done; });
    };
    const bool ended = readPart(block, rows, progress);
    // Taken before the block is moved away; an empty block is not handed over.
    const int n = block.rowCount();
    m_rowsRead += n;
    publish([&](Arrived &a) {
        a.rowsRead = m_rowsRead;
        if (n > 0) a.blocks.push_back(std::move(block));
    });
    return ended;
}

QString BackgroundRead::rowsWhere(const QString &condition) const {
    // The parentheses keep an OR in the query's own condition from escaping the condition added
    // here.
    return m_query.where.isEmpty() ? QStringLiteral("FROM %1 WHERE %2").arg(m_query.from, condition)
                                   : QStringLiteral("FROM %1 WHERE (%2) AND %3")
                                         .arg(m_query.from, m_query.where, condition);
}

QString BackgroundRead::partSql(int rows) const {
    const QString select = QStringLiteral("SELECT %1, %2 ").arg(m_query.key, m_columns);
    const QString limit = rows > 0 ? QStringLiteral(" LIMIT ?") : QString();
    // One of three statements: a walk by key alone, then for an ordered query first the rows with
    // a null order value, by key, and after them the rest.
    if (m_query.order.isEmpty())
        return select +
               rowsWhere(QString::fromLatin1(m_order == Order::OldestFirst
                                                 ? "%1 > ? ORDER BY %1"
                                                 : "%1 < ? ORDER BY %1 DESC")
                             .arg(m_query.key)) +
               limit;
    if (!m_ordered)
        return select +
               rowsWhere(QStringLiteral("%1 IS NULL AND %2 > ? ORDER BY %2")
                             .arg(m_query.order, m_query.key)) +
               limit;
    // Comparing the pair resumes within equal order values: after (5, 12) comes (5, 13), and only
    // then (6, 1).
    return select +
           rowsWhere(QStringLiteral("(%1, %2) > (?, ?) ORDER BY %1, %2")
                         .arg(m_query.order, m_query.key)) +
           limit;
}

QVariantList BackgroundRead::partParameters(int rows) const {
    // The values must follow the question marks of partSql from left to right: the query's own,
    // the last order value, the last key, the limit.
    QVariantList parameters = m_query.parameters;
    if (m_ordered) parameters << m_lastOrder;
    parameters << m_lastKey;
    if (rows > 0) parameters << rows;
    return parameters;
}

bool BackgroundRead::readPart(RowBlock &block, int rows, const RowBlock::Progress &progress) {
    for (;;) {
        const int before = block.rowCount();
        // A block can span both stretches of an ordered walk: if 30 of 100 wanted rows have a null
        // order value, the second round asks for the other 70.
        const int wanted = rows > 0 ? rows - before : 0;
        const RowBlock::Progress partProgress = [&](int done) { progress(before + done); };
        {
            RowBlock::Appender appender(block, true, partProgress);
            m_stream->read(partSql(wanted), partParameters(wanted), appender);
            appender.finish();
        }
        const int last = block.rowCount() - 1;
        if (last >= before) {
            m_lastKey = block.key(last);
            // The order column may be written with its table, as in v.Dated, while the block is
            // asked for the bare name, Dated.
            if (m_ordered)
                m_lastOrder = block.value(last, block.columnIndex(m_query.order.section(u'.', -1)));
        }
        // A full part never proves the end: if exactly 100 rows exist and 100 were wanted, the
        // next read finds none and ends the walk.
        if (wanted > 0 && last - before + 1 == wanted) return false; // more may follow
        if (m_query.order.isEmpty() || m_ordered) return true;
        // On to the rows with an order value, from the least.
        m_lastOrder = single(QStringLiteral("SELECT min(%1) ").arg(m_query.order) +
                                 rowsWhere(m_query.order + QStringLiteral(" IS NOT NULL")),
                             m_query.parameters);
        // With the least order value and the lowest key as the last position, rows holding that
        // least value are still to come.
        m_lastKey = std::numeric_limits<qint64>::min();
        m_ordered = true;
        // No row has an order value, so the null rows were the whole result.
        if (m_lastOrder.isNull()) return true;
    }
}

QVariant BackgroundRead::single(const QString &sql, const QVariantList &parameters) {
    const auto row = m_stream->readRow(sql, parameters);
    return row && !row->empty() ? row->front() : QVariant();
}

void BackgroundRead::count(int most) {
    if (m_query.order.isEmpty()) return; // a table's rows are reckoned from its rowids
    QString rows = QStringLiteral("SELECT 1 ") + rowsWhere(QStringLiteral("1 = 1"));
    QVariantList parameters = m_query.parameters;
    // The limit sits inside the counted subquery, so the database can stop counting once it is
    // reached.
    if (most > 0) {
        rows += QStringLiteral(" LIMIT ?");
        parameters << most;
    }
    const qint64 expected =
        single(QStringLiteral("SELECT count(*) FROM (%1) AS counted").arg(rows), parameters)
            .toLongLong();
    // Raises no news of its own; the number goes out with the next take.
    const std::lock_guard lock(m_mutex);
    m_arrived.rowsExpected = expected;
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

// The stream is opened outside the lock and stored under it, as the destructor may look at the
// pointer at that moment.
void BackgroundRead::open() {
    std::unique_ptr<RowStream> stream = m_openStream();
    {
        const std::lock_guard lock(m_mutex);
        m_stream = std::move(stream);
    }
    if (!m_query.order.isEmpty()) return count(kCountedFirst);
    const auto bounds = m_stream->readRow(boundsSql(m_query.from, m_query.key), {});
    // Keys from 5 to 14 give 10, gaps included, so the estimate may exceed the rows; an empty
    // table has null bounds and gives 0.
    const qint64 expected =
        (*bounds)[0].isNull() ? 0 : (*bounds)[1].toLongLong() - (*bounds)[0].toLongLong() + 1;
    const std::lock_guard lock(m_mutex);
    m_arrived.rowsExpected = expected;
}

void BackgroundRead::end(const QString &error) {
    bool stopped;
    {
        const std::lock_guard lock(m_mutex);
        // Closed under the lock, so the destructor finds either a live stream to interrupt or
        // none.
        m_stream.reset();
        stopped = m_stop;
    }
    if (stopped) return; // broken off: nobody is waiting
    publish([&](Arrived &a) {
        a.finished = true;
        a.error = error;
    });
}

} // namespace data
