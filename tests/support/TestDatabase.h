#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <QtTest>

#include <memory>

namespace data {
class Connection;
}
struct pg_conn;

// Every history row but its time and hash, in Code order, one line each:
// "Code|Sealed|Who|WindowName|Action|TableName|RowKey|CustomerID|Before|After", "-" for a null.
QStringList historyDump(data::Connection &bank);

// A fresh bank database opened as the program's database, with small builders for rows and
// plain reads for checking what it holds: a dbBank.mdb in its own temporary folder, or, when
// CAIXOLO_TEST_DATABASE gives a PostgreSQL server's URI, a database of its own on that server,
// dropped at the end.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();

    // The tests run on the PostgreSQL server of CAIXOLO_TEST_DATABASE.
    static bool onServer();
    // The URI of a new empty database on that server, dropped when the test program ends.
    static QString newServerDatabase();
    // The same, owned by and opened as the role caixolo_password, which the server lets in only
    // with its password (set to this one); libpq is kept from finding one of its own
    // (PGPASSWORD, PGPASSFILE).
    static QString newPasswordDatabase(const QString &password);

    // The file path, or the server database's URI.
    const QString &path() const { return m_path; }
    // A connection of the program's own, as the books are called on; opened on first use.
    data::Connection &connection();
    QString folder() const { return m_dir.path(); }

    // Runs one statement directly on the file or server database, as another program does (a
    // separate connection, outside the program: its history rows are another program's); without
    // parameters, several statements may be given.
    void exec(const QString &sql, const QVariantList &parameters = {});
    // Runs one statement as one of the program's windows writes, in a transaction of its own: its
    // history rows name that window and action (the builders' rows are written so).
    void execInWindow(const QString &window, const QString &action, const QString &sql,
                      const QVariantList &parameters = {});
    // Runs one statement with the file's checks off, as another program may: plants values of the
    // wrong type.
    void execUnchecked(const QString &sql);
    // The first column of every row of a query, in order.
    QVariantList column(const QString &sql, const QVariantList &parameters = {});
    // The single value of a query, or a null QVariant when it returns no row.
    QVariant scalar(const QString &sql, const QVariantList &parameters = {});
    int count(const QString &table);
    // Every row of the table in rowid order as "rowid|value|...", texts quoted, for "nothing
    // else changed" checks.
    QStringList dump(const QString &table);
    // From now on every write of the kind ("INSERT", "UPDATE", "DELETE") to the table fails with
    // the message, as a failing disk would; allowWrites ends it.
    void failWrites(const QString &table, const QString &event, const QString &message);
    void allowWrites(const QString &table);
    // On a server: the next `times` writes of the kind to the table fail as when another clerk's
    // transaction stands in the way (SQLSTATE 40001, a serialization failure, or 40P01, a
    // deadlock); the writes after them go through. allowWrites ends it.
    void collideWrites(const QString &table, const QString &event, int times,
                       const QString &sqlState);
    // Moves every change in the file's log into the file and empties the log: false when another
    // connection still reads from it. Always true on a server.
    bool checkpointEmptiesLog();
    // Closes the test's own connection, so that no lock of this process is on the file while
    // other processes use it; the next read opens it again. On a server it stays open.
    void closeConnection();
    // A write of the program that writes nothing: it seals the history rows that the builders and
    // other programs left, as the program's next write does.
    void seal();
    // The whole file's bytes as SQLite reads them (the log's committed pages over the file's, so
    // that a checkpoint changes nothing), for "nothing was written" checks; on a server every row
    // of every table.
    QByteArray bytes() const;

    // Builders, writing as the program's windows do (execInWindow): amounts in plain C-locale
    // text ("1500.5"), dates ISO.
    void addAccountType(const QString &id, const QString &name, const QString &minBalance,
                        const QString &rate = QStringLiteral("1.5"),
                        const QString &description = QStringLiteral("Conta"));
    void addCustomer(const QString &id, const QString &firstName, const QString &accountNo,
                     const QString &openingBalance = QStringLiteral("1000"),
                     const QString &accountType = QStringLiteral("Corrente"),
                     const QString &lastName = QStringLiteral("Silva"));
    void addLedgerRow(const QString &customerId, const QString &accountNo, const QString &dated,
                      const QString &debit, const QString &credit, const QString &balance,
                      const QString &narration = QStringLiteral("MOVIMENTO"),
                      const QString &mode = QStringLiteral("DINHEIRO"),
                      const QString &checkNo = QStringLiteral("N/A"));

    // Money as stored (ten-thousandths) from a C-locale amount text.
    static qint64 units(const QString &amount);

private:
    // The test's own connection to the server, once the program's writes so far are sealed (a
    // server seals them just after their commit).
    data::Connection &settled();

    QTemporaryDir m_dir;
    QString m_path;
    QString m_connection;
    std::shared_ptr<data::Connection> m_server; // on a server: the test's own connection
    pg_conn *m_other = nullptr;                 // and the other program's, for exec
    std::shared_ptr<data::Connection> m_books;
};
