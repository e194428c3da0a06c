#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <QtTest>

// A fresh dbBank.mdb in its own temporary folder, opened as the program's database, with small
// builders for rows and plain reads for checking what the file holds.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();

    const QString &path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    // Runs one statement directly on the file (a separate connection).
    void exec(const QString &sql, const QVariantList &parameters = {});
    // Runs one statement with the file's checks off, as another program may: plants values of the
    // wrong type.
    void execUnchecked(const QString &sql);
    // The first column of every row of a query, in order.
    QVariantList column(const QString &sql, const QVariantList &parameters = {});
    // The single value of a query, or a null QVariant when it returns no row.
    QVariant scalar(const QString &sql, const QVariantList &parameters = {});
    int count(const QString &table);
    // Closes the test's own connection, so that no lock of this process is on the file while
    // other processes use it; the next read opens it again.
    void closeConnection();
    // A write of the program that writes nothing: it seals the history rows that the builders and
    // other programs left, as the program's next write does.
    void seal();
    // The whole file's bytes, for "nothing was written" checks.
    QByteArray bytes() const;

    // Builders: amounts in plain C-locale text ("1500.5"), dates ISO.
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
    QTemporaryDir m_dir;
    QString m_path;
    QString m_connection;
};
