#pragma once

#include "data/Connection.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_map>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace data {

// The bank's database on a PostgreSQL server, through libpq. The URI is libpq's own
// (postgresql://[user@]host[:port]/dbname[?params]); the password comes from libpq's own
// sources or, when the server asks for one, from the password prompt, once for all the
// program's connections to that database, and is kept only in memory. A lost connection is told
// naming the server, and the next use connects again; one that a failure left in no known state
// (a pipeline not ended, a transaction left open) is closed between the program's transactions
// and connected again. TCP keepalives tell a vanished server within seconds. A server reached
// over the network is connected with a verified TLS certificate (sslmode=verify-full) unless
// the URI (or PGSSLMODE) gives another sslmode.
class PgConnection : public Connection {
public:
    // Connects and gives an empty database the bank's tables. Throws data::DatabaseError.
    static std::shared_ptr<PgConnection> open(const QString &uri,
                                              Statements statements = Statements::Bounded);
    ~PgConnection() override;

    // How long a bounded connection's statement waits for another session's lock before it is
    // refused (Caixolo.ini, [Servidor] EsperaBloqueio, in seconds); 10 s unless set.
    static void setLockWait(int seconds);
    // The sslmode the URI is connected with: its own (or PGSSLMODE's), "verify-full" for a
    // server reached over the network, "" (libpq's default) through a socket or loopback.
    static QString sslModeFor(const QString &uri);
    // The sslmode given by the URI or PGSSLMODE, shown by the frame; "" when none is.
    static QString givenSslMode(const QString &uri);

    // "host:port/dbname", for messages.
    const QString &server() const { return m_server; }
    bool isOpen() const override;
    void close() override;

    int execute(const QString &sql, const QVariantList &parameters = {}) override;
    // In one round trip (libpq's pipeline), with the BEGIN of a write transaction begun.
    std::vector<int> executeAll(const std::vector<Statement> &statements) override;
    // Rows sent many to a statement, several statements to a round trip.
    std::unique_ptr<RowWriter> rowWriter(const QString &sql) override;
    // Held back until the transaction's first statement, and sent with its BEGIN.
    void executeWithNext(const QString &sql, const QVariantList &parameters) override;
    qint64 insert(const QString &sql, const QVariantList &parameters) override;
    std::optional<std::vector<QVariant>> readRow(const QString &sql,
                                                 const QVariantList &parameters = {}) override;
    void readRows(const QString &sql, const QVariantList &parameters,
                  RowBlock::Appender &rows) override;
    RowStreamOpener rowStreamOpener() const override;

    const Dialect &dialect() const override;
    void rowidsTaken(const QString &table) override;
    std::shared_ptr<Connection> openAs(const QString &role) const override;

    // A copy: the history triggers off for the copy's transaction alone (undone by its rollback,
    // on again before its commit), the indexes set aside until the rows are in, and each table's
    // history rows written after its rows, as its insert trigger would write them (the JSON by
    // the server), each sealed as it is written, its hash chained here. Where the role does not
    // own the tables (a clerk's) there is none of this: the triggers record each row as ever.
    bool beginBulkWrite() override;
    void endBulkWrite() override;
    void recordBulkRows(const Table &table) override;
    void finishBulkRows() override;

    // Reads every row of the query as readRows does, streamed by one binary COPY so that the
    // server sends while the rows are appended. Nothing else may use the connection until it
    // returns (the appender's progress must not read through it): it serves a connection of a
    // read's own. The parameters are written into the statement as their digits: a query with
    // other parameters than whole numbers and nulls, or with columns other than whole numbers,
    // reals, truth values, dates and texts, is read through readRows' cursor instead. Throws
    // DatabaseError.
    void copyRows(const QString &sql, const QVariantList &parameters, RowBlock::Appender &rows);

    // Seals the history rows not sealed yet (pg::kServerSeal), in a transaction of their
    // own; returns how many. Run by the database's ServerSealer after the writes' commits.
    // Throws DatabaseError.
    qint64 sealHistory();

    // Breaks off the statement running on the connection; may be called from another thread.
    void interrupt();

    // The statement with SQLite's '?' and '?N' marks written as PostgreSQL's '$N'.
    static QString dollarMarks(const QString &sql);

    bool inTransaction() override;
    void beginRead() override;
    void endRead() override;

protected:
    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() override;
    void commitSealed() override;

private:
    class Result;
    PgConnection(const QString &uri, Statements statements);
    void connect();
    // The connection, connected again when it is gone or left in no known state between the
    // program's transactions; inside a write whose connection was lost, that loss is told.
    pg_conn *handle();
    void recoverIdle();
    // Waits for the server's answer, with the waiting note once it takes a moment (another
    // session's lock).
    void awaitAnswer();
    // The first result of the query just sent (null when it could not be sent), the rest read.
    Result answer(bool sent);
    // Runs the statement, prepared once per connection; throws DatabaseError on failure.
    Result run(const QString &sql, const QVariantList &parameters, bool binaryResult = false);
    Result runPlain(const char *sql);
    // Sends the BEGIN of the write transaction begun, and the statements run ahead of its first,
    // if they still wait for that first statement.
    void joinWrite();
    // A statement prepared on the connection, or one sent as its text (BEGIN, COMMIT).
    struct Prepared {
        QByteArray name;
        int count;
        const char *const *values;
        const char *text = nullptr;
    };
    // Sends the statements in one round trip (libpq's pipeline), after what the write transaction
    // begun holds back (its BEGIN and the statements run ahead of its first, `held` of them);
    // the results of all, in order, null where none came. Throws DatabaseError only when the
    // connection cannot take them.
    std::vector<Result> together(const std::vector<Prepared> &statements, int format,
                                 const QString &what, size_t &held);
    // The same, the first failure told (DatabaseError) and nothing after it run; the results of
    // the statements given.
    std::vector<Result> pipelined(const std::vector<Prepared> &statements, int format,
                                  const QString &what);
    // Sends the write transaction's COMMIT; throws DatabaseError when it is not made.
    void commit();
    // The name of the statement prepared on the connection, prepared on first use.
    const QByteArray &prepared(const QString &sql);
    // The statement with its marks written as the parameters' digits, or NULL; no value when a
    // parameter is anything else.
    std::optional<QString> withNumbers(const QString &sql, const QVariantList &parameters);
    [[noreturn]] void fail(pg_result *result, const QString &what);
    void checkTables();
    // A statement that writes rows, run while no write transaction is under way.
    bool writesAlone(const QString &sql) const;

    // What a copy's history rows take from beginBulkWrite on (PgBulkWrite.cpp): the last Code
    // given out and the chain's head, what every row of the copy records alike, the statements
    // that make the indexes set aside again, and whether the triggers are off.
    struct BulkHistory {
        qint64 code = 0, place = 0;
        QByteArray previous;
        QString at, who, window, action;
        QStringList setAsideIndexes;
        bool triggersOff = false;
    };
    std::optional<BulkHistory> m_bulk;
    void turnTriggers(bool on);
    // A copy's rows, from an INSERT of one row's VALUES: many at a time in one COPY.
    std::unique_ptr<RowWriter> copyWriter(const QString &sql);
    // Runs the COPY ... FROM STDIN statement with the rows in COPY's text form.
    void copyIn(const QByteArray &sql, const QByteArray &rows);

    Statements m_statements;
    pg_conn *m_conn = nullptr;
    std::mutex m_cancelMutex;
    pg_cancel *m_cancel = nullptr; // for interrupt(), while connected
    std::atomic<bool> m_interrupted = false;
    QString m_server;
    QByteArray m_password; // given at the prompt, for reconnecting
    std::unordered_map<QString, QByteArray> m_prepared;
    int m_reads = 0;                // reads open, each on a cursor of its own
    bool m_snapshot = false;        // a read snapshot under way
    bool m_writing = false;         // a write transaction under way
    bool m_beginPending = false;    // a write transaction begun, its BEGIN not sent yet
    std::vector<Statement> m_ahead; // to run after that BEGIN, before the first statement
};

} // namespace data
