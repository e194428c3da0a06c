#pragma once

#include "data/Connection.h"
#include "data/RowBlock.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace data {

class RowStream;

// The rows of a table in rowid order (or in the order of another whole-number key that is unique
// where set; rows without one are left out), or of a query in the order of one of its columns,
// read on a thread of its own through a RowStream of the connection's database (one snapshot).
// They are handed over in blocks: a first small one, read before the constructor returns so that
// a screenful can be shown at once, then larger ones as the thread fills them.
class BackgroundRead {
public:
    // The rows of `from` (tables and their joins) that meet `where` (with ? for its parameters,
    // none when empty), ordered by `order` and then by `key`, the rows' whole-number key (the
    // rowid or its alias); rows whose `order` is null come first. `order` is also one of the
    // columns read.
    struct Query {
        QString from;
        QString where;
        QVariantList parameters;
        QString key;
        QString order;
    };

    // What has come in since the last look.
    struct Arrived {
        std::vector<RowBlock> blocks; // each read with its rowid
        qint64 rowsRead = 0;          // by the whole read so far
        qint64 rowsExpected = 0;      // once known: a table's estimate from its rowids (at least
                                      // its rows), a query's count (of 64 Ki rows at most until
                                      // the thread has counted them all)
        bool finished = false;        // every row has been handed over, or the read failed
        QString error;                // why the read failed
    };

    enum class Order { OldestFirst, NewestFirst }; // by rowid

    // Reads the first block of `firstRows` rows of the table's columns, and starts the thread
    // on the rest; with `firstRows` 0 the thread reads the whole table into one block. `notify`
    // is called on that thread whenever something new can be taken.
    BackgroundRead(const Connection &connection, const QString &table, const QStringList &columns,
                   int firstRows, std::function<void()> notify, Order order = Order::OldestFirst,
                   const QString &key = QStringLiteral("rowid"));
    // The same for the query's rows, their keys read with them.
    BackgroundRead(const Connection &connection, Query query, const QStringList &columns,
                   int firstRows, std::function<void()> notify);
    // Breaks the read off and waits for its thread.
    ~BackgroundRead();
    BackgroundRead(const BackgroundRead &) = delete;
    BackgroundRead &operator=(const BackgroundRead &) = delete;

    // The fewest rows the thread reads in its first block (blocks double from there up to 1 Mi
    // rows): 64 Ki unless changed; 0 restores that.
    static void setSecondBlockRows(int rows);

    // What the constructor read: the first block, or the end of the read when it failed or
    // held every row.
    Arrived first() { return std::move(m_first); }
    // What the thread has read since the last look.
    Arrived take();
    // The same, waiting until there is something new.
    Arrived wait();

private:
    BackgroundRead(const Connection &connection, Query query, const QStringList &columns,
                   int firstRows, std::function<void()> notify, Order order);
    // Opens the stream and reckons the rows: a table's from its first and last rowid, a query's
    // by counting the first 64 Ki of them. Throws DatabaseError.
    void open();
    // Counts a query's rows, up to `most` of them (0: all). Throws DatabaseError.
    void count(int most);
    // Reads the next block of at most `rows` (0: all); true when it was the last or the read
    // is broken off. Throws DatabaseError.
    bool readBlock(int rows);
    // Reads up to `rows` more of the walk into the block (0: all), going on to the rows with an
    // order value when those without are all read; true when the walk has ended.
    bool readPart(RowBlock &block, int rows, const RowBlock::Progress &progress);
    // "FROM ... WHERE ..." of the query's rows that also meet the condition.
    QString rowsWhere(const QString &condition) const;
    // The statement of the next part of at most `rows` rows (0: all) and its parameters.
    QString partSql(int rows) const;
    QVariantList partParameters(int rows) const;
    // The one value of a one-row statement of the walk. Throws DatabaseError.
    QVariant single(const QString &sql, const QVariantList &parameters);
    // Runs one step of the read; true when the read has ended with it, well or not.
    bool ends(const std::function<bool()> &step);
    // Ends the read: the stream closes, and a failure is handed over unless broken off.
    void end(const QString &error);
    // Publishes what changed under the lock and tells the taker.
    void publish(const std::function<void(Arrived &)> &change);

    const Connection::RowStreamOpener m_openStream;
    const Query m_query;
    const QString m_columns;
    std::function<void()> m_notify;
    const Order m_order;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Arrived m_first;
    Arrived m_arrived;
    bool m_news = false;
    bool m_stop = false;
    std::unique_ptr<RowStream> m_stream; // while open; the interrupt reaches it under the lock
    qint64 m_lastKey;
    QVariant m_lastOrder;   // null while the rows without an order value are read
    bool m_ordered = false; // those are all read
    qint64 m_rowsRead = 0;
    std::thread m_thread;
};

} // namespace data
