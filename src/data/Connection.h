#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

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
    // Runs a statement that returns no rows; returns the number of rows changed.
    int execute(const QString &sql, const QVariantList &parameters = {});
    // Throws DatabaseError with SQLite's message for the last failure, prefixed by what.
    [[noreturn]] void fail(const QString &what);

    // A write transaction (BEGIN IMMEDIATE), rolled back unless committed.
    class WriteTransaction {
    public:
        explicit WriteTransaction(Connection &connection);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction &) = delete;
        WriteTransaction &operator=(const WriteTransaction &) = delete;
        void commit();

    private:
        Connection &m_connection;
        bool m_open = true;
    };

private:
    explicit Connection(const QString &path);
    void reopen();
    sqlite3_stmt *prepare(const QString &sql, unsigned flags);
    void finalizeStatements();

    QString m_path;
    QString m_name;
    std::unordered_map<QString, sqlite3_stmt *> m_statements;
};

} // namespace data
