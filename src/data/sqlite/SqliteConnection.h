#pragma once

#include "data/Connection.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <sys/types.h>
#include <unordered_map>
#include <utility>

class QThread;
class QTimer;
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct sqlite3_context;

namespace data {

class DatabaseError;
namespace history {
struct Anchor;
}

// The bank's database file, through Qt SQL's SQLite connection, with SQLite's own handle for
// prepared statements and bulk reads.
class SqliteConnection : public Connection {
public:
    // Opens the file, creating it with the bank's tables when it does not exist. A file that is
    // not a SQLite database (a legacy Jet file, a truncated or foreign file) is left untouched
    // and refused. Throws data::DatabaseError with a message naming the file.
    static std::shared_ptr<SqliteConnection> open(const QString &path);
    // Opens an existing file only to read it: one that cannot be written is read too, and
    // nothing is written into the file or its log (neither merged nor deleted).
    static std::shared_ptr<SqliteConnection> openReadOnly(const QString &path);
    ~SqliteConnection() override;

    const QString &path() const { return location(); }
    bool isOpen() const override;
    void close() override;

    int execute(const QString &sql, const QVariantList &parameters = {}) override;
    qint64 insert(const QString &sql, const QVariantList &parameters) override;
    std::optional<std::vector<QVariant>> readRow(const QString &sql,
                                                 const QVariantList &parameters = {}) override;
    void readRows(const QString &sql, const QVariantList &parameters,
                  RowBlock::Appender &rows) override;
    RowStreamOpener rowStreamOpener() const override;

    const Dialect &dialect() const override;
    std::unique_ptr<RowWriter> rowWriter(const QString &sql) override;
    bool beginBulkWrite() override;
    void endBulkWrite() override;
    void recordBulkRows(const Table &table) override;
    void finishBulkRows() override;
    void rowidsTaken(const QString &) override {}

    sqlite3 *handle();
    // A prepared statement kept until the connection closes; reset and cleared of bindings.
    sqlite3_stmt *statement(const QString &sql);
    // One use of a prepared statement: the kept one for the SQL, reset and cleared of its
    // bindings when the use ends; or, while the kept one is in the middle of a use already, one
    // of its own, finalised then.
    class StatementUse {
    public:
        StatementUse(SqliteConnection &connection, const QString &sql);
        ~StatementUse();
        StatementUse(const StatementUse &) = delete;
        StatementUse &operator=(const StatementUse &) = delete;
        sqlite3_stmt *get() const { return m_statement; }

    private:
        sqlite3_stmt *m_statement;
        bool m_kept;
    };
    // Throws DatabaseError with SQLite's message for the last failure, prefixed by what.
    [[noreturn]] void fail(const QString &what);

    // Refuses a write when the file at the path is no longer the one this connection has open
    // (replaced by a copy, moved or deleted, or another file's bytes copied over it): every
    // connection of the process on the old file is retired, and writes nothing more. Throws
    // data::DatabaseError naming the file.
    void checkSameFile();
    // Gives the file a new identity of its own, in its header (a copy of a file gets one, so that
    // it is not taken for the file when it is written over it); false when SQLite failed.
    static bool giveIdentity(sqlite3 *db);

    // The history chain's head as the file's seal row keeps it, dated today, read without
    // writing; an empty head when it cannot be read.
    static history::Anchor sealHead(const QString &path);

    // At the program's end: this thread's connections let go of their files, one per file last,
    // after writing the file's whole log into the file and emptying the log when no reader is in
    // it, so that the file alone holds every committed write even while another program has it
    // open. A connection used afterwards opens again.
    static void closeAll();

    bool inTransaction() override;
    void beginRead() override;
    void endRead() override;

protected:
    void beginWrite() override;
    void commitWrite() override;
    void rollbackWrite() override;
    void commitSealed() override;

private:
    friend class SqliteRowStream;
    // rowWriter's: the statement stepped for each row.
    class StatementWriter;
    // A handle of its own on the file, opened only to read it as openReadOnly does (for another
    // thread); SQLite's code.
    static int openToRead(const QString &path, sqlite3 **db);
    // Steps a prepared and bound statement to its end into the appender; false when SQLite
    // failed.
    static bool readRows(sqlite3_stmt *statement, RowBlock::Appender &rows);
    static void bind(sqlite3_stmt *statement, const QVariantList &parameters, int first = 1);
    static QVariant stored(sqlite3_stmt *statement, int column);

    explicit SqliteConnection(const QString &path);
    static void createNewFile(const QString &path);
    void reopen();
    static int waitForFile(void *connection, int attempt);
    // SQLite's word after each commit: how many pages its log holds.
    static int logWritten(void *connection, sqlite3 *db, const char *name, int pages);
    void checkpointWhenIdle();
    DatabaseError replacedError() const;
    // False once the file was found replaced, moved or rewritten (and the connections retired).
    bool stillSameFile();
    quint32 identityInFile();
    void takeIdentity();
    void retireConnectionsOnThisFile(bool rewrittenInPlace);
    void discardLog();
    void closeRetiredOnThisPath();
    sqlite3_stmt *prepare(const QString &sql, unsigned flags);
    void finalizeStatements();

    // The chain that a copy's history rows are sealed on as they are written (beginBulkWrite).
    struct BulkChain {
        qint64 place = 0;
        QByteArray previous;
    };
    static void chainStep(sqlite3_context *context, int count, sqlite3_value **values);
    std::unique_ptr<BulkChain> m_chain;
    QStringList m_setAsideIndexes; // the statements that make them again

    QString m_name;
    QThread *m_thread; // the one its Qt connection belongs to
    std::unordered_map<QString, sqlite3_stmt *> m_statements;
    std::pair<dev_t, ino_t> m_identity{};
    quint32 m_fileIdentity = 0; // the file's own, in its header; 0 while it has none
    bool m_replaced = false;
    bool m_new = false; // a file made just now by createNewFile, still empty
    bool m_readOnly = false;
    QElapsedTimer m_waiting;
    std::unique_ptr<QTimer> m_idleCheckpoint; // made on the connection's thread at its first commit
    bool m_waitNoticed = false;
};

} // namespace data
