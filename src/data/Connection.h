#pragma once

#include "data/Dialect.h"
#include "data/RowBlock.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace data {

class RowStream;

// The bank's database, on either engine: a SQLite file (SqliteConnection) or a PostgreSQL
// server (PgConnection). Statements are written once for both: '?' or '?N' marks take the
// parameters in order (text, whole numbers, dates as ISO, Money as ten-thousandths, reals, null);
// every table has a rowid that orders its rows by insertion. Where the engines' SQL differs,
// the connection's dialect says how. A closed or lost connection reopens on next use.
class Connection {
public:
    // A "postgresql://" or "postgres://" URI opens that server's database; anything else is a
    // file path. An empty database gets the bank's tables; one that holds anything else is
    // refused untouched. Throws data::DatabaseError with a message naming the file or server.
    // On a server a statement may run, or wait for another session's lock, only so long
    // (Bounded: the windows' own work, refused after a while); Long for the reads and copies that
    // take as long as the books are big (background reads, reports, the check, a copy).
    enum class Statements { Bounded, Long };
    static std::shared_ptr<Connection> open(const QString &location,
                                            Statements statements = Statements::Bounded);
    // For reads only: a file is opened read-only (it need not be writable, and nothing is written
    // into it); a server's database as open does, for long reads.
    static std::shared_ptr<Connection> openToRead(const QString &location);
    static bool isServer(const QString &location);
    // The folder of a database file; "" for a server's database.
    static QString fileFolder(const QString &location);
    // A server's database is taken to exist (connecting tells); a file must be there.
    static bool exists(const QString &location);

    // What opens the locations of one kind (a server's URIs, or file paths). Each engine's
    // library adds its own before main() starts; open and openToRead hand a location to the one
    // of its kind.
    struct Engine {
        bool server = false;
        std::function<std::shared_ptr<Connection>(const QString &, Statements)> open;
        std::function<std::shared_ptr<Connection>(const QString &)> openToRead;
        // Returns once every write committed so far is sealed (data::history::awaitSeals).
        std::function<void()> awaitSeals;
    };
    // Returns true, for the engine's static initialiser.
    static bool addEngine(Engine engine);

    virtual ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The path or URI it was opened with.
    const QString &location() const { return m_location; }
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Runs a statement that returns no rows; returns the number of rows changed.
    virtual int execute(const QString &sql, const QVariantList &parameters = {}) = 0;
    // Inside a write transaction: runs the statements in order, as execute does each, and returns
    // the rows each changed; the first that fails throws, and none after it runs. A server is sent
    // them all at once.
    using Statement = std::pair<QString, QVariantList>;
    virtual std::vector<int> executeAll(const std::vector<Statement> &statements);
    // Inside a write transaction: runs the statement with the next one the transaction runs (to
    // a server in the same round trip); when it fails, that next one fails.
    virtual void executeWithNext(const QString &sql, const QVariantList &parameters);
    // Runs an INSERT of one row; returns the new row's rowid.
    virtual qint64 insert(const QString &sql, const QVariantList &parameters) = 0;
    // The first row of a query, its values as stored: QString (texts, dates as ISO), qint64
    // (whole numbers, Money, truth values as 0 or 1), double, or null. No value when no row.
    virtual std::optional<std::vector<QVariant>> readRow(const QString &sql,
                                                         const QVariantList &parameters = {}) = 0;
    // Every row of a query, handed to the appender in order.
    virtual void readRows(const QString &sql, const QVariantList &parameters,
                          RowBlock::Appender &rows) = 0;
    // Opens a RowStream on the same database. The opener may be called on any thread, and after
    // the connection is gone.
    using RowStreamOpener = std::function<std::unique_ptr<RowStream>()>;
    virtual RowStreamOpener rowStreamOpener() const = 0;

    // A statement prepared once and run by add() with each row's parameters, inside a write
    // transaction: a copy's many rows. A failure throws as execute does, from add() or, where
    // rows are sent ahead, from finish(), which every row added must have passed through.
    class RowWriter {
    public:
        virtual ~RowWriter() = default;
        virtual void add(const QVariantList &parameters) = 0;
        virtual void finish() {}
    };
    virtual std::unique_ptr<RowWriter> rowWriter(const QString &sql);
    // Inside a write transaction into an empty bank (a copy): from beginBulkWrite to endBulkWrite
    // the rows this connection writes get no history rows from the triggers, which the copy gives
    // them itself a table at a time (recordBulkRows), and the engine keeps its statement journals
    // in memory. False where the engine cannot, its triggers recording each row as ever.
    virtual bool beginBulkWrite() { return false; }
    virtual void endBulkWrite() {}
    // Between the two, once the table's rows are in: a history row for every row it holds, as
    // its insert trigger writes one for the transaction's window and action, in one statement
    // and sealed as it goes in.
    virtual void recordBulkRows(const Table &) {}
    // Once every row and its history row is in, before anything reads them: the indexes that
    // beginBulkWrite set aside, so that the rows went in without being sorted into them one at a
    // time, are made again over the rows, each in one sorted pass (a unique one refusing a
    // repeated value throws as execute does), and the triggers are on again for the rest of the
    // transaction. A transaction rolled back before it gets all back as it was.
    virtual void finishBulkRows() {}

    // The names of the database's own tables.
    QStringList tableNames();

    // The same database logged in with another role (a supervisor's), its password asked as for
    // the program's own connections; none where the database has no roles of its own (a file).
    virtual std::shared_ptr<Connection> openAs(const QString &) const { return nullptr; }

    // How the engine's SQL differs from the other's.
    virtual const Dialect &dialect() const = 0;
    // After rows were written with rowids of their own: the next new row gets a larger one.
    virtual void rowidsTaken(const QString &table) = 0;

    // Called once a statement has waited a moment for a file held by another program, so the
    // window can show that it is waiting. The wait itself goes on up to the busy timeout.
    static void setWaitNotice(std::function<void()> notice);
    static const std::function<void()> &waitNotice();
    // Asked for the password when a server wants one that libpq's own sources (PGPASSWORD,
    // PGPASSFILE, ~/.pgpass) did not give, or when the server refused the one given (refused);
    // the server's name is given. No value: cancelled. Asked on the windows' thread only, and
    // once for all the program's connections to the same database while the password holds (it
    // is kept in memory, never written).
    using PasswordPrompt =
        std::function<std::optional<QString>(const QString &server, bool refused)>;
    static void setPasswordPrompt(PasswordPrompt prompt);
    static const PasswordPrompt &passwordPrompt();

    // A write transaction, rolled back unless committed. On SQLite it holds the file's one
    // writer lock from its start (BEGIN IMMEDIATE). Its history rows carry who writes and the
    // current action; the commit seals them (data::history). Opened while another is under way
    // on the connection, it joins that one: its commit leaves the committing to the outer one,
    // and when it ends without one the outer one cannot commit either.
    bool inWriteTransaction() const { return m_writeDepth > 0; }
    class WriteTransaction {
    public:
        explicit WriteTransaction(Connection &connection);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction &) = delete;
        WriteTransaction &operator=(const WriteTransaction &) = delete;
        void commit();

    private:
        void end();

        Connection &m_connection;
        bool m_joined;
        bool m_open = true;
    };

    // Reads of several statements that all see the database as it was when the first began;
    // nothing is written.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(Connection &connection);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        Connection &m_connection;
    };

    // A transaction is under way.
    virtual bool inTransaction() = 0;
    // Starts a read transaction whose reads all see the database as it is now; endRead ends it.
    virtual void beginRead() = 0;
    virtual void endRead() = 0;

protected:
    explicit Connection(QString location) : m_location(std::move(location)) {}
    // Called once the database holds the history tables and triggers.
    void keepHistory() { m_keepsHistory = true; }
    virtual void beginWrite() = 0;
    virtual void commitWrite() = 0;
    virtual void rollbackWrite() = 0;
    // Commits the write with its history rows sealed: where one writer writes at a time, in the
    // write transaction just before its commit (data::history::seal). A server, where several
    // clerks write at once, has them sealed just after the commit by its ServerSealer, so that
    // neither the clerks' commits nor the clerk waits for a seal.
    virtual void commitSealed() = 0;

private:
    QString m_location;
    int m_writeDepth = 0;
    bool m_writeAbandoned = false;
    bool m_keepsHistory = false;
};

} // namespace data
