/*
 * Gives each test a bank database and runs every helper on one of two backends: a SQLite file in a
 * temporary folder, or a fresh PostgreSQL database when the environment names a server. A set
 * m_server marks the server case, and nearly every method branches on it. Writes go through exec
 * on a connection apart from the program's. Server reads go through settled(), which waits for
 * pending seals first, while file reads share the connection that exec uses. A statement that
 * fails in exec, run or administer ends the test program through qFatal, so callers get no error
 * to check.
 */
#include "TestDatabase.h"

#include "app/HandlerContext.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "data/Money.h"
#include "data/pg/PgConnection.h"

#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "data/sqlite/SqliteDialect.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <libpq-fe.h>

namespace {

// Empty when the variable is unset, which onServer() takes as the choice of the SQLite file.
QString serverUri() {
    return qEnvironmentVariable("CAIXOLO_TEST_DATABASE");
}

// Runs one statement on a database of the server, its maintenance one by default.
void administer(const QString &sql, const QString &database = serverUri()) {
    // Each call connects anew and sends its statement outside any transaction block, which CREATE
    // DATABASE and DROP DATABASE require.
    PGconn *conn = PQconnectdb(database.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) qFatal("test server: %s", PQerrorMessage(conn));
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    // A statement that returns rows would end the program here too, since its status is
    // PGRES_TUPLES_OK.
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        qFatal("test server: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(conn);
}

// Names of the databases created so far; they stay until the application object goes, not until
// their TestDatabase does.
QStringList g_made;

void dropMadeDatabases() {
    // The exchange empties the list before the first drop. FORCE ends sessions still connected,
    // which would otherwise make the drop fail.
    for (const QString &name : std::exchange(g_made, {}))
        administer(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

} // namespace

QString TestDatabase::newPasswordDatabase(const QString &password) {
    // Both settings stay changed for the rest of the process, so administer's own connections must
    // also manage without them.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", "/nonexistent");
    const QString uri = newServerDatabase();
    // CREATE ROLE has no IF NOT EXISTS, hence the block. A role belongs to the whole server, so it
    // may remain from an earlier run or be in use by another database.
    administer(QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                              "'caixolo_password') THEN CREATE ROLE caixolo_password LOGIN; END "
                              "IF; END $$"));
    // Runs on each call, since the role may already exist with another password; the newest one
    // then holds for earlier databases of this role as well.
    administer(QStringLiteral("ALTER ROLE caixolo_password PASSWORD '%1'").arg(password));
    QUrl url(uri);
    // The path is "/caixolo_t4711_1", so mid(1) leaves the bare database name.
    administer(
        QStringLiteral("ALTER DATABASE %1 OWNER TO caixolo_password").arg(url.path().mid(1)));
    // A schema belongs to one database, so this connects to the new one rather than to the
    // maintenance database.
    administer(QStringLiteral("ALTER SCHEMA public OWNER TO caixolo_password"), uri);
    url.setUserName(QStringLiteral("caixolo_password"));
    return url.toString();
}

bool TestDatabase::onServer() {
    return !serverUri().isEmpty();
}

QString TestDatabase::newServerDatabase() {
    static int next = 0;
    // The process id keeps test programs running side by side apart, and the counter the databases
    // within one: "caixolo_t4711_1", then "caixolo_t4711_2".
    const QString name =
        QStringLiteral("caixolo_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++next);
    // template0 lets the encoding differ from the server's default and carries nothing that was
    // added locally to template1.
    administer(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    // The list is empty at the first database, so the clean-up is registered once; the name is
    // added after the creation succeeded.
    if (g_made.isEmpty()) qAddPostRoutine(dropMadeDatabases);
    g_made << name;
    // Not through QUrl: a URI may name several servers ("host1:port1,host2:port2").
    QString uri = serverUri();
    static const QRegularExpression database(QStringLiteral("^([a-z]+://[^/?]*)(/[^?]*)?"));
    return uri.replace(database, QStringLiteral("\\1/") + name);
}

QStringList historyDump(data::Connection &bank) {
    data::RowBlock rows;
    rows.read(bank,
              QStringLiteral("SELECT Code, Sealed, Who, WindowName, Action, TableName, RowKey, "
                             "CustomerID, Before, After FROM tblHistory ORDER BY Code"),
              {});
    QStringList dump;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < rows.columnCount(); ++c)
            fields << (rows.isNull(r, c) ? QStringLiteral("-") : rows.text(r, c));
        dump << fields.join(u'|');
    }
    return dump;
}

TestDatabase::TestDatabase() {
    app::giveHandlersWriteContext(); // as the program's start-up does
    if (onServer()) {
        m_path = newServerDatabase();
        // Must come before the first exec, which expects the tables to exist.
        m_server = data::Connection::open(m_path); // gives the database its tables
        m_other = PQconnectdb(m_path.toUtf8().constData());
        if (PQstatus(m_other) != CONNECTION_OK) qFatal("test server: %s", PQerrorMessage(m_other));
        // Keeps notices off the error output, such as the one DROP SEQUENCE IF EXISTS gives in
        // allowWrites when there is no sequence.
        PQclear(PQexec(m_other, "SET client_min_messages = warning"));
        Mdl::SetDatabasePath(m_path);
        // m_connection stays empty on a server; the destructor relies on that to skip the SQLite
        // clean-up.
        return;
    }
    m_path = m_dir.filePath(QStringLiteral("dbBank.mdb"));
    data::Connection::open(m_path); // creates the file with its tables
    Mdl::SetDatabasePath(m_path);
    static int next = 0;
    // Qt keeps connections in a registry by name, and adding a name again replaces the earlier
    // connection, so each object takes a new one.
    m_connection = QStringLiteral("testdb-%1").arg(++next);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) qFatal("test database: %s", qPrintable(db.lastError().text()));
}

TestDatabase::~TestDatabase() {
    // What the windows' module holds.
    Mdl::ReleaseDatabase();
    // A global that outlives this object; reset so that the next test doesn't start with this
    // one's value.
    Mdl::blnNewRecord = 0;
    m_books.reset();
    m_server.reset();
    if (m_other) PQfinish(m_other);
    if (m_connection.isEmpty()) return;
    // With false, a closed connection isn't reopened just to be closed. The handle is a temporary,
    // gone before removeDatabase, which warns when a connection is still in use. The temporary
    // folder goes last, as a member, after this body.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

data::Connection &TestDatabase::connection() {
    if (!m_books) m_books = data::Connection::open(m_path);
    return *m_books;
}

void TestDatabase::closeConnection() {
    if (m_server) return; // a server holds no lock of this process
    QSqlDatabase::database(m_connection, false).close();
}

// Runs a file statement with its "?" marks bound in order. The query comes back before its first
// row, so callers call next() first.
static QSqlQuery run(const QString &connection, const QString &sql, const QVariantList &params) {
    // Looking the connection up by name also opens it again after closeConnection().
    QSqlQuery q(QSqlDatabase::database(connection));
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        qFatal("test database: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

void TestDatabase::exec(const QString &sql, const QVariantList &parameters) {
    if (m_other) {
        // Owns the bytes that `values` points into, so it must live until the statement has been
        // sent.
        std::vector<QByteArray> texts;
        std::vector<const char *> values;
        // Seventeen significant digits are enough for the server to read back exactly the same
        // double.
        for (const QVariant &p : parameters)
            texts.push_back(p.metaType() == QMetaType::fromType<double>()
                                ? QByteArray::number(p.toDouble(), 'g', 17)
                                : p.toString().toUtf8());
        // A null pointer is how libpq takes an SQL NULL; an empty text stays an empty text.
        for (size_t i = 0; i < texts.size(); ++i)
            values.push_back(parameters[qsizetype(i)].isNull() ? nullptr : texts[i].constData());
        // libpq knows parameters as $1, $2 and so on, while the callers write "?" for both
        // backends.
        const QByteArray statement = data::PgConnection::dollarMarks(sql).toUtf8();
        // PQexecParams takes a single command, so several statements in one text work only through
        // PQexec, without parameters. The parameter types are left for the server to infer.
        PGresult *r = parameters.isEmpty()
                          ? PQexec(m_other, statement.constData())
                          : PQexecParams(m_other, statement.constData(), int(values.size()),
                                         nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        // A statement that returns rows is accepted as well; the rows are thrown away.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            qFatal("test database: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
        PQclear(r);
        return;
    }
    run(m_connection, sql, parameters);
}

void TestDatabase::execInWindow(const QString &window, const QString &action, const QString &sql,
                                const QVariantList &parameters) {
    // With a file there is no m_server to ask for its dialect, so one stands ready here.
    static const data::SqliteDialect fileDialect;
    const data::Dialect &dialect = m_server ? m_server->dialect() : fileDialect;
    // IMMEDIATE takes SQLite's write lock at the start, where the busy timeout applies, rather
    // than midway through the transaction.
    exec(m_server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    // The context has to be set on the same connection and in the same transaction before the
    // write, so that the write's history rows can name the window.
    for (const auto &[statement, values] : dialect.contextStatements({window, action}))
        exec(statement, values);
    exec(sql, parameters);
    // Cleared before the commit, so that a later plain exec on this connection isn't recorded
    // under this window.
    if (const QString clearing = dialect.contextClearing(); !clearing.isEmpty()) exec(clearing);
    exec(QStringLiteral("COMMIT"));
}

void TestDatabase::execUnchecked(const QString &sql) {
    exec(QStringLiteral("PRAGMA ignore_check_constraints=ON"));
    exec(sql);
    exec(QStringLiteral("PRAGMA ignore_check_constraints=OFF"));
}

// Call this only when m_server is set. Without the wait, a read right after a commit could find
// history rows not yet sealed.
data::Connection &TestDatabase::settled() {
    data::history::awaitSeals();
    return *m_server;
}

QVariantList TestDatabase::column(const QString &sql, const QVariantList &parameters) {
    if (m_server) {
        data::RowBlock rows;
        rows.read(settled(), sql, parameters);
        QVariantList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, 0);
        return out;
    }
    QSqlQuery q = run(m_connection, sql, parameters);
    QVariantList out;
    while (q.next())
        out << q.value(0);
    return out;
}

bool TestDatabase::checkpointEmptiesLog() {
    if (m_server) return true;
    QSqlQuery q = run(m_connection, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {});
    return q.next() && q.value(0).toInt() == 0 && q.value(1).toInt() == 0;
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &parameters) {
    if (m_server) {
        const auto row = settled().readRow(sql, parameters);
        // No row and a stored NULL both come back as a null QVariant; use column() to tell them
        // apart.
        return row && !row->empty() ? row->front() : QVariant();
    }
    QSqlQuery q = run(m_connection, sql, parameters);
    return q.next() ? q.value(0) : QVariant();
}

int TestDatabase::count(const QString &table) {
    return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

QStringList TestDatabase::dump(const QString &table) {
    QStringList rows;
    // The quotes keep the text '5' apart from the number 5, and the text 'NULL' apart from a null.
    auto shown = [](const QVariant &v) {
        if (v.isNull()) return QStringLiteral("NULL");
        if (v.metaType() == QMetaType::fromType<QString>())
            return QStringLiteral("'%1'").arg(v.toString());
        return v.metaType() == QMetaType::fromType<double>()
                   ? QString::number(v.toDouble(), 'g', 17)
                   : v.toString();
    };
    // The columns come from the program's schema, so their order doesn't depend on how the
    // database lists them. A row reads like "3|'C1'|NULL|1.5".
    const QString sql =
        QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid")
            .arg(data::schema::table(table).columnNames().join(QStringLiteral(", ")), table);
    if (m_server) {
        data::RowBlock block;
        block.read(settled(), sql, {});
        for (int r = 0; r < block.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < block.columnCount(); ++c)
                cells << shown(block.value(r, c));
            rows << cells.join(u'|');
        }
        return rows;
    }
    QSqlQuery q = run(m_connection, sql, {});
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << shown(q.value(c));
        rows << cells.join(u'|');
    }
    return rows;
}

// The trigger is named after the table alone, so one fault per table can stand at a time; call
// allowWrites before setting another. It fires per row, so a write that matches no row still
// succeeds.
void TestDatabase::failWrites(const QString &table, const QString &event, const QString &message) {
    if (m_server) {
        // One function serves every table; the message reaches it as the trigger's argument.
        exec(QStringLiteral("CREATE OR REPLACE FUNCTION caixolo_fault() RETURNS trigger LANGUAGE "
                            "plpgsql AS $$ BEGIN RAISE EXCEPTION '%', TG_ARGV[0]; END $$"));
        exec(QStringLiteral("CREATE TRIGGER fault_%1 BEFORE %2 ON %1 FOR EACH ROW EXECUTE "
                            "FUNCTION caixolo_fault('%3')")
                 .arg(table, event, message));
        return;
    }
    // ABORT undoes the failing statement but leaves the transaction open, whereas an exception on
    // the server fails the whole transaction until it is rolled back.
    exec(QStringLiteral("CREATE TRIGGER fault_%1 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, '%3'); "
                        "END")
             .arg(table, event, message));
}

void TestDatabase::collideWrites(const QString &table, const QString &event, int times,
                                 const QString &sqlState) {
    // A sequence counts the writes: it is not rolled back with the failed transaction.
    exec(QStringLiteral("CREATE SEQUENCE collisions_%1").arg(table));
    // With times = 2, nextval gives 1 and 2, which fail, then 3, which passes. A BEFORE trigger
    // that returns null skips the row, so a DELETE, which has no NEW, returns OLD.
    exec(QStringLiteral("CREATE OR REPLACE FUNCTION caixolo_collision() RETURNS trigger LANGUAGE "
                        "plpgsql AS $$ BEGIN IF nextval(TG_ARGV[0]::regclass) <= TG_ARGV[1]::int "
                        "THEN RAISE EXCEPTION 'another transaction stood in the way' USING ERRCODE "
                        "= TG_ARGV[2]; END IF; RETURN coalesce(NEW, OLD); END $$"));
    exec(QStringLiteral("CREATE TRIGGER fault_%1 BEFORE %2 ON %1 FOR EACH ROW EXECUTE FUNCTION "
                        "caixolo_collision('collisions_%1', '%3', '%4')")
             .arg(table, event)
             .arg(times)
             .arg(sqlState));
}

// Ends a fault of either kind, since failWrites and collideWrites name their triggers alike.
void TestDatabase::allowWrites(const QString &table) {
    // PostgreSQL needs the table to find a trigger; SQLite finds it by name alone.
    exec(m_server ? QStringLiteral("DROP TRIGGER fault_%1 ON %1").arg(table)
                  : QStringLiteral("DROP TRIGGER fault_%1").arg(table));
    // Dropped after the trigger that draws from it; IF EXISTS because failWrites makes no
    // sequence.
    if (m_server) exec(QStringLiteral("DROP SEQUENCE IF EXISTS collisions_%1").arg(table));
}

void TestDatabase::seal() {
    auto connection = data::Connection::open(m_path);
    // The transaction is a temporary that commits without a statement of its own.
    data::Connection::WriteTransaction(*connection).commit();
    data::history::awaitSeals(); // a server seals just after the commit
}

namespace {

// Reads four bytes, highest first: 00 00 10 00 gives 4096. The caller makes sure that at + 4 lies
// within the bytes.
quint32 bigEndian(const QByteArray &bytes, qsizetype at) {
    quint32 v = 0;
    // The quint8 cast keeps a byte above 0x7f from being widened as a negative number.
    for (qsizetype i = at; i < at + 4; ++i)
        v = v << 8 | quint8(bytes[i]);
    return v;
}

// The file as SQLite reads it: its pages with the committed pages of its write-ahead log over
// them, the same before and after a checkpoint writes the log into the file.
QByteArray readAsSqliteDoes(const QString &path) {
    QFile file(path);
    QFile log(path + QStringLiteral("-wal"));
    QByteArray image = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray wal = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    constexpr qsizetype kHeader = 32, kFrameHeader = 24;
    // The log's magic number comes in two forms that differ in the lowest bit, so that bit is
    // masked off. A missing, short or foreign log leaves the file's bytes as they are.
    if (wal.size() < kHeader || (bigEndian(wal, 0) & ~1u) != 0x377f0682u) return image;
    const qsizetype page = bigEndian(wal, 8);
    const QByteArray salts = wal.mid(16, 8);
    // Frames gather here and reach `image` at a commit, so those after the last commit are left
    // out.
    QByteArray pending = image;
    // The bound skips a last frame that was not written whole.
    for (qsizetype at = kHeader; at + kFrameHeader + page <= wal.size();
         at += kFrameHeader + page) {
        if (wal.mid(at + 8, 8) != salts) break; // a frame of an earlier log
        // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192.
        const qsizetype offset = qsizetype(bigEndian(wal, at) - 1) * page;
        // A page added since the last checkpoint may lie past the end of the file.
        if (pending.size() < offset + page) pending.resize(offset + page, '\0');
        pending.replace(offset, page, wal.constData() + at + kFrameHeader, page);
        if (const quint32 pages = bigEndian(wal, at + 4)) { // a commit: the file's new size
            // The size can also shrink here, when the commit left the database with fewer pages.
            // It is zero in frames that don't end a transaction.
            pending.resize(qsizetype(pages) * page);
            image = pending;
        }
    }
    return image;
}

} // namespace

QByteArray TestDatabase::bytes() const {
    QByteArray all;
    if (m_server) {
        // dump isn't const, as it waits for seals and reads through the connection, hence the
        // cast.
        for (const data::Table &t : data::schema::tables())
            all += const_cast<TestDatabase *>(this)->dump(t.name).join(u'\n').toUtf8() + '\n';
        return all;
    }
    return readAsSqliteDoes(m_path);
}

// "1500.5" gives 15005000. The text must be a valid C-locale amount, as the parsed value is taken
// without a check.
qint64 TestDatabase::units(const QString &amount) {
    return data::Money::parse(amount, QLocale::c()).value().tenThousandths();
}

void TestDatabase::addAccountType(const QString &id, const QString &name, const QString &minBalance,
                                  const QString &rate, const QString &description) {
    // The rate is stored as a plain double, unlike the minimum balance, which is stored in
    // ten-thousandths. The values follow the SQL's column order, not the parameters'.
    execInWindow(QStringLiteral("frmAccTypes"), QStringLiteral("cmdSave"),
                 QStringLiteral("INSERT INTO tblAccTypes (AccountID, AccountName, Description, "
                                "InterestRate, MinBalance) VALUES (?, ?, ?, ?, ?)"),
                 {id, name, description, rate.toDouble(), units(minBalance)});
}

void TestDatabase::addCustomer(const QString &id, const QString &firstName,
                               const QString &accountNo, const QString &openingBalance,
                               const QString &accountType, const QString &lastName) {
    // Customer and balance are written in two transactions, so they leave the history of two
    // separate writes.
    execInWindow(
        QStringLiteral("frmCustomers"), QStringLiteral("cmdSave"),
        QStringLiteral(
            "INSERT INTO tblCustomers (CustomerID, FirstName, LastName, ContactTitle, IDNO, "
            "AccountNo, Address, PostalCode, Location, PhoneNo, MobileNo, Email, DateJoined, "
            "OpeningBalance, AccountType) VALUES (?, ?, ?, 'Sr.', '12345678', ?, 'Rua A, 1', "
            "'12345', 'Lisboa', '(011)-12345678', '(0911)-(123456)', 'a@b.pt', '2004-11-02', ?, "
            "?)"),
        {id, firstName, lastName, accountNo, units(openingBalance), accountType});
    // The current balance starts equal to the opening one; no ledger row is added for it.
    execInWindow(
        QStringLiteral("frmCustomers"), QStringLiteral("cmdSave"),
        QStringLiteral("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) VALUES (?, ?, ?)"),
        {id, accountNo, units(openingBalance)});
}

void TestDatabase::addLedgerRow(const QString &customerId, const QString &accountNo,
                                const QString &dated, const QString &debit, const QString &credit,
                                const QString &balance, const QString &narration,
                                const QString &mode, const QString &checkNo) {
    // The balance is stored as given: it isn't worked out from debit and credit, and tblBalances
    // isn't updated, so a test that needs them to agree must pass matching amounts.
    execInWindow(
        QStringLiteral("frmTransaction"), QStringLiteral("cmdSave"),
        QStringLiteral("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, "
                       "Dated, Debit, Mode, Credit, Balance) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {customerId, accountNo, narration, checkNo, dated, units(debit), mode, units(credit),
         units(balance)});
}
