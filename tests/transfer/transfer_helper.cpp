/*
 * Gives the transfer tests their Jet files and turns their results into plain values that can be
 * compared. Tests work on copies of the shared fixtures, placed in a folder of their own. The
 * adapter class makes a Jet database with other tables read as a bank: its table and column lists
 * come from the data schema, its rows from the inner source, and a map of names joins the two. A
 * missing fixture, a failed copy or a failed dump query ends the whole process through qFatal
 * instead of failing one test.
 */
#include "transfer_helper.h"

#include "data/Schema.h"
#include "transfer/BankTables.h"
#include "transfer/JetSource.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

QString jetFixture(const QString &name) {
    const QString path = QDir(QStringLiteral(CAIXOLO_JET_FIXTURES)).filePath(name);
    if (!QFile::exists(path))
        qFatal("the shared Jet fixture %s is missing (fixtures/jet beside the checkout)",
               qPrintable(path));
    return path;
}

QString copyJetFixture(const QString &name, const QString &folder, const QString &as) {
    const QString copy = QDir(folder).filePath(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite, so a name already present in the folder ends here too.
    if (!QFile::copy(jetFixture(name), copy)) qFatal("cannot copy %s", qPrintable(name));
    // The copy takes over the permissions of the fixture; without this a read-only fixture would
    // give a copy that cannot be written.
    QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    // A file that cannot be opened gives an empty array, just as an empty file does.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

RenamedSource::RenamedSource(std::unique_ptr<transfer::RowSource> inner, QMap<QString, From> tables)
    : m_inner(std::move(inner)), m_tables(std::move(tables)) {}

QStringList RenamedSource::tableNames() {
    QStringList names;
    for (const data::Table &t : data::schema::tables())
        names << t.name;
    return names;
}

QStringList RenamedSource::columnNames(const QString &table) {
    return data::schema::table(table).columnNames();
}

void RenamedSource::readRows(const QString &table,
                             const std::function<void(const std::vector<transfer::Value> &)> &row) {
    const auto from = m_tables.constFind(table);
    if (from == m_tables.constEnd()) return;
    const QStringList innerColumns = m_inner->columnNames(from->table);
    std::vector<int> index;
    // Positions of the source columns in the order of the bank's columns, looked up once instead
    // of for each row; -1 marks a name the source does not have.
    for (const QString &column : columnNames(table))
        index.push_back(innerColumns.indexOf(from->columns.value(column)));
    // One buffer serves all rows and is overwritten by the next, so a receiver that keeps a row
    // must copy it.
    std::vector<transfer::Value> values(index.size());
    m_inner->readRows(from->table, [&](const std::vector<transfer::Value> &inner) {
        for (size_t i = 0; i < index.size(); ++i)
            values[i] = index[i] < 0 ? transfer::Value() : inner[size_t(index[i])];
        row(values);
    });
}

std::unique_ptr<transfer::RowSource> nwindAsBank(const QString &path) {
    QMap<QString, RenamedSource::From> tables;
    // In each pair the bank's column comes first. CustomerID is filled from EmployeeID here and in
    // tblCustomers, so that the deposits belong to customers that exist.
    tables["tblDeposits"] = {"Orders",
                             {{"TransactionID", "OrderID"},
                              {"CustomerID", "EmployeeID"},
                              {"AccountNo", "CustomerID"},
                              {"Narration", "ShipAddress"},
                              {"AmountDeposited", "Freight"},
                              {"Mode", "ShipCity"},
                              {"CheckNO", "ShipCountry"},
                              {"Dated", "OrderDate"}}};
    tables["tblCustomers"] = {"Employees",
                              {{"CustomerID", "EmployeeID"},
                               {"FirstName", "FirstName"},
                               {"LastName", "LastName"},
                               {"ContactTitle", "TitleOfCourtesy"},
                               {"Address", "Address"},
                               {"PostalCode", "PostalCode"},
                               {"Location", "City"},
                               {"PhoneNo", "HomePhone"},
                               {"DateJoined", "HireDate"},
                               {"AccountType", "Title"}}};
    return std::make_unique<RenamedSource>(std::make_unique<transfer::JetSource>(path),
                                           std::move(tables));
}

QStringList bankDump(const QString &path) {
    static int next = 0;
    // The counter gives each call its own connection name, so no dump replaces another connection.
    const QString name = QStringLiteral("dump-%1").arg(++next);
    QStringList dump;
    {
        // The block ends the life of db and the queries before removeDatabase, which needs a
        // connection no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) qFatal("dump: %s", qPrintable(db.lastError().text()));
        for (const transfer::BankTable &b : transfer::bankTables()) {
            const data::Table &t = b.table;
            QStringList quoted;
            // quote() also turns NULL into text; a bare NULL would make the whole joined row NULL.
            // The values 1, '1' and NULL come out as 1|'1'|NULL.
            for (const QString &c : t.columnNames())
                quoted << QStringLiteral("quote(%1)").arg(c);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                            .arg(quoted.join(QStringLiteral(" || '|' || ")), t.name)))
                qFatal("dump: %s", qPrintable(q.lastError().text()));
            while (q.next())
                dump << t.name + u':' + q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return dump;
}
