#include "TestDatabase.h"

#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/Money.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

TestDatabase::TestDatabase() {
    m_path = m_dir.filePath(QStringLiteral("dbBank.mdb"));
    data::Connection::open(m_path); // creates the file with its tables
    Mdl::SetDatabasePath(m_path);
    static int next = 0;
    m_connection = QStringLiteral("testdb-%1").arg(++next);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) qFatal("test database: %s", qPrintable(db.lastError().text()));
}

TestDatabase::~TestDatabase() {
    Mdl::ReleaseDatabase();
    Mdl::blnNewRecord = 0;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

void TestDatabase::closeConnection() {
    QSqlDatabase::database(m_connection, false).close();
}

static QSqlQuery run(const QString &connection, const QString &sql, const QVariantList &params) {
    QSqlQuery q(QSqlDatabase::database(connection));
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        qFatal("test database: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

void TestDatabase::exec(const QString &sql, const QVariantList &parameters) {
    run(m_connection, sql, parameters);
}

void TestDatabase::execUnchecked(const QString &sql) {
    exec(QStringLiteral("PRAGMA ignore_check_constraints=ON"));
    exec(sql);
    exec(QStringLiteral("PRAGMA ignore_check_constraints=OFF"));
}

QVariantList TestDatabase::column(const QString &sql, const QVariantList &parameters) {
    QSqlQuery q = run(m_connection, sql, parameters);
    QVariantList out;
    while (q.next())
        out << q.value(0);
    return out;
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &parameters) {
    QSqlQuery q = run(m_connection, sql, parameters);
    return q.next() ? q.value(0) : QVariant();
}

int TestDatabase::count(const QString &table) {
    return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

void TestDatabase::seal() {
    auto connection = data::Connection::open(m_path);
    data::Connection::WriteTransaction(*connection).commit();
}

QByteArray TestDatabase::bytes() const {
    QByteArray all;
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile f(m_path + suffix);
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

qint64 TestDatabase::units(const QString &amount) {
    return data::Money::parse(amount, QLocale::c()).value().tenThousandths();
}

void TestDatabase::addAccountType(const QString &id, const QString &name, const QString &minBalance,
                                  const QString &rate, const QString &description) {
    exec(QStringLiteral("INSERT INTO tblAccTypes (AccountID, AccountName, Description, "
                        "InterestRate, MinBalance) VALUES (?, ?, ?, ?, ?)"),
         {id, name, description, rate.toDouble(), units(minBalance)});
}

void TestDatabase::addCustomer(const QString &id, const QString &firstName,
                               const QString &accountNo, const QString &openingBalance,
                               const QString &accountType, const QString &lastName) {
    exec(QStringLiteral(
             "INSERT INTO tblCustomers (CustomerID, FirstName, LastName, ContactTitle, IDNO, "
             "AccountNo, Address, PostalCode, Location, PhoneNo, MobileNo, Email, DateJoined, "
             "OpeningBalance, AccountType) VALUES (?, ?, ?, 'Sr.', '12345678', ?, 'Rua A, 1', "
             "'12345', 'Lisboa', '(011)-12345678', '(0911)-(123456)', 'a@b.pt', '2004-11-02', ?, "
             "?)"),
         {id, firstName, lastName, accountNo, units(openingBalance), accountType});
    exec(
        QStringLiteral("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) VALUES (?, ?, ?)"),
        {id, accountNo, units(openingBalance)});
}

void TestDatabase::addLedgerRow(const QString &customerId, const QString &accountNo,
                                const QString &dated, const QString &debit, const QString &credit,
                                const QString &balance, const QString &narration,
                                const QString &mode, const QString &checkNo) {
    exec(QStringLiteral("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, "
                        "Dated, Debit, Mode, Credit, Balance) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {customerId, accountNo, narration, checkNo, dated, units(debit), mode, units(credit),
          units(balance)});
}
