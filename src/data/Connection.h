#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

class DatabaseError;

// One SQLite connection to the bank's database file, through Qt SQL, with SQLite's own handle
// for bulk reads. Closed connections reopen on first use.
class Connection {
public:
    // Opens the file, creating it with the six tables when it does not exist. A file that is not
    // a SQLite database (a legacy Jet file, a truncated or foreign file) is left untouched and
    // refused. Throws data::DatabaseError with a message naming the file.
    static std::shared_ptr<Connection> open(const QString &path);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &path() const { return m_path; }
    bool isOpen() const;
    void close();

    QSqlDatabase database();
    sqlite3 *handle();

    // A prepared statement kept until the connection closes; reset and cleared of bindings.
    sqlite3_stmt *statement(const QString &sql);
    // One use of a prepared statement: the kept one for the SQL, reset and cleared of its
    // bindings when the use ends; or, while the kept one is in the middle of a use already, one
    // of its own, finalised then.
    class StatementUse {
    public:
        StatementUse(Connection &connection, const QString &sql);
        ~StatementUse();
        StatementUse(const StatementUse &) = delete;
        StatementUse &operator=(const StatementUse &) = delete;
        sqlite3_stmt *get() const { return m_statement; }

    private:
        sqlite3_stmt *m_statement;
        bool m_kept;
    };
    // Binds parameters in order: text, whole numbers, dates (ISO), Money (ten-thousandths), reals.
    static void bind(sqlite3_stmt *statement, const QVariantList &parameters, int first = 1);
    // A result column of the statement's current row as stored: whole number, real, text or null.
    static QVariant stored(sqlite3_stmt *statement, int column);
    // Runs a statement that returns no rows; returns the number of rows changed. A statement that
    // writes rows runs in the write transaction under way, or in one of its own.
    int execute(const QString &sql, const QVariantList &parameters = {});
    // Throws DatabaseError with SQLite's message for the last failure, prefixed by what.
    [[noreturn]] void fail(const QString &what);

    // Refuses a write when the file at the path is no longer the one this connection has open
    // (replaced by a copy, moved or deleted): every connection of the process on the old file is
    // retired, and writes nothing more. Throws data::DatabaseError naming the file.
    void checkSameFile();

    // Called once a statement has waited a moment for a file held by another program, so the
    // window can show that it is waiting. The wait itself goes on up to the busy timeout.
    static void setWaitNotice(std::function<void()> notice);

    // A write transaction (BEGIN IMMEDIATE), rolled back unless committed. Its history rows
    // carry who writes and the current action; the commit seals them (data::history). One begun
    // while another is under way joins it: its commit leaves the commit to the outer one, and
    // when it ends without one the outer one cannot commit either.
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

private:
    explicit Connection(const QString &path);
    void reopen();
    static int waitForFile(void *connection, int attempt);
    DatabaseError replacedError() const;
    void retireConnectionsOnThisFile();
    sqlite3_stmt *prepare(const QString &sql, unsigned flags);
    void finalizeStatements();

    QString m_path;
    QString m_name;
    std::unordered_map<QString, sqlite3_stmt *> m_statements;
    std::pair<dev_t, ino_t> m_identity{};
    bool m_replaced = false;
    QElapsedTimer m_waiting;
    bool m_waitNoticed = false;
    int m_writeDepth = 0;          // write transactions under way, the joined ones included
    bool m_writeAbandoned = false; // a joined one ended without its commit
};

} // namespace data
