/*
 * Reads a SQLite bank file through a Qt connection of its own, read-only and inside one
 * transaction that lasts from construction to destruction. The object keeps the connection's name,
 * and its methods fetch the handle by it. readRows takes the column order from columnNames and
 * asks isMoney which whole numbers are amounts. SQL errors leave through fail as SourceError.
 */
#include "transfer/SqliteSource.h"

#include "transfer/BankTables.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace transfer {

namespace {

// A table name cannot be bound as a parameter, so it is quoted, with inner quotes doubled: a"b
// becomes "a""b".
QString quoted(const QString &name) {
    return QStringLiteral("\"%1\"").arg(QString(name).replace(u'"', QStringLiteral("\"\"")));
}

bool isMoney(const QString &table, const QString &column) {
    const data::Table *t = bankTable(table);
    // An unknown table or column gives -1 and counts as not money.
    const int i = t ? t->indexOf(column) : -1;
    return i >= 0 && t->columns[size_t(i)].type == data::ColumnType::Money;
}

} // namespace

SqliteSource::SqliteSource(const QString &path) : m_path(path) {
    // Qt registers connections by name for the whole process, and a repeated name would replace a
    // connection in use.
    static std::atomic<int> next{0};
    m_name = QStringLiteral("caixolo-source-%1").arg(++next);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) fail(QStringLiteral("não pôde ser aberto"), db.lastError().text());
    // One read transaction for the whole copy: every table as it was at one moment, even while
    // the program posts to the file.
    if (!db.transaction()) fail(QStringLiteral("não pôde ser lido"), db.lastError().text());
}

// The false keeps database() from reopening the file. Removal comes last, when no handle or query
// may still use the connection.
SqliteSource::~SqliteSource() {
    QSqlDatabase::database(m_name, false).rollback();
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

void SqliteSource::fail(const QString &what, const QString &error) const {
    throw SourceError(QStringLiteral("O banco \"%1\" %2: %3. Nada foi alterado.")
                          .arg(QDir::toNativeSeparators(m_path), what, error));
}

QString SqliteSource::description() const {
    return QDir::toNativeSeparators(m_path);
}

QStringList SqliteSource::tableNames() {
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // In LIKE a bare _ matches any character, so it is escaped to skip just the names that begin
    // with "sqlite_".
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                               "NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")))
        fail(QStringLiteral("não pôde ser lido"), q.lastError().text());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList SqliteSource::columnNames(const QString &table) {
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    q.addBindValue(table);
    if (!q.exec()) fail(QStringLiteral("não pôde ser lido"), q.lastError().text());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void SqliteSource::readRows(const QString &table,
                            const std::function<void(const std::vector<Value> &)> &row) {
    const QStringList columns = columnNames(table);
    std::vector<bool> money;
    for (const QString &c : columns)
        money.push_back(isMoney(table, c));
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    // Lets the driver skip caching rows already passed, which matters for long tables.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoted(table))))
        fail(QStringLiteral("não pôde ser lido"), q.lastError().text());
    // One vector serves all rows, so the callback must copy what it wants to keep.
    std::vector<Value> values(columns.size());
    while (q.next()) {
        for (int i = 0; i < columns.size(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                values[size_t(i)] = std::monostate{};
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                values[size_t(i)] = money[size_t(i)]
                                        ? Value(data::Money::fromTenThousandths(v.toLongLong()))
                                        : Value(v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                values[size_t(i)] = v.toDouble();
            else
                values[size_t(i)] = v.toString();
        }
        row(values);
    }
    // next() returns false at the end and on an error alike; this tells a full read from a broken
    // one.
    if (q.lastError().isValid()) fail(QStringLiteral("não pôde ser lido"), q.lastError().text());
}

} // namespace transfer
