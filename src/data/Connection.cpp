/*
 * Routes each database location to the engine registered for its kind, and holds the parts of a
 * connection that do not depend on the engine. The engines sit in one process-wide list, so an
 * engine must be added before a location of its kind is opened. Batches, row writers and table
 * names get plain versions here, built on the virtual statement and read calls. Write transactions
 * nest through a depth counter and an abandoned flag kept on the connection: one that joined
 * another leaves beginning, committing and rolling back to it.
 */
#include "data/Connection.h"

#include "data/Errors.h"
#include "data/History.h"

#include <QDir>
#include <QFileInfo>

namespace data {

namespace {
std::function<void()> g_waitNotice;
Connection::PasswordPrompt g_passwordPrompt;

// The list is a local static so that it is built on the first call, even when that call comes from
// another source file's static initialiser, whose order against this file's is not fixed.
std::vector<Connection::Engine> &registered() {
    static std::vector<Connection::Engine> all;
    return all;
}

const Connection::Engine &engineFor(const QString &location) {
    const bool server = Connection::isServer(location);
    // The first engine added for a kind wins.
    for (const Connection::Engine &engine : registered())
        if (engine.server == server) return engine;
    throw DatabaseError(QStringLiteral("Este Caixolo foi montado sem o acesso a %1; \"%2\" não "
                                       "pode ser aberto.")
                            .arg(server ? QStringLiteral("servidores PostgreSQL")
                                        : QStringLiteral("arquivos SQLite"),
                                 QDir::toNativeSeparators(location)));
}
} // namespace

bool Connection::addEngine(Engine engine) {
    registered().push_back(std::move(engine));
    return true;
}

bool Connection::isServer(const QString &location) {
    // The scheme matches in any letter case; whatever does not start with it, an empty text
    // included, counts as a file path.
    return location.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

QString Connection::fileFolder(const QString &location) {
    return isServer(location) ? QString() : QFileInfo(location).absolutePath();
}

bool Connection::exists(const QString &location) {
    return isServer(location) || QFileInfo::exists(location);
}

std::shared_ptr<Connection> Connection::open(const QString &location, Statements statements) {
    return engineFor(location).open(location, statements);
}

std::shared_ptr<Connection> Connection::openToRead(const QString &location) {
    return engineFor(location).openToRead(location);
}

Connection::~Connection() = default;

std::vector<int> Connection::executeAll(const std::vector<Statement> &statements) {
    std::vector<int> changed;
    // When execute throws, the counts gathered so far are lost, and the statements already run are
    // left for the enclosing transaction to roll back.
    for (const auto &[sql, parameters] : statements)
        changed.push_back(execute(sql, parameters));
    return changed;
}

void Connection::executeWithNext(const QString &sql, const QVariantList &parameters) {
    // Nothing is held back for the next statement here, so a failure throws from this call at
    // once.
    execute(sql, parameters);
}

namespace {

// Runs a full execute for each row, so failures come out of add and the inherited finish has
// nothing left to do. It keeps only a reference: the connection must outlive the writer.
class ExecutingWriter : public Connection::RowWriter {
public:
    ExecutingWriter(Connection &connection, QString sql)
        : m_connection(connection), m_sql(std::move(sql)) {}
    void add(const QVariantList &parameters) override { m_connection.execute(m_sql, parameters); }

private:
    Connection &m_connection;
    QString m_sql;
};

} // namespace

std::unique_ptr<Connection::RowWriter> Connection::rowWriter(const QString &sql) {
    return std::make_unique<ExecutingWriter>(*this, sql);
}

QStringList Connection::tableNames() {
    RowBlock names;
    names.read(*this, dialect().tableNamesSql(), {});
    QStringList out;
    for (int r = 0; r < names.rowCount(); ++r)
        out << names.text(r, 0);
    return out;
}

void Connection::setWaitNotice(std::function<void()> notice) {
    g_waitNotice = std::move(notice);
}

const std::function<void()> &Connection::waitNotice() {
    return g_waitNotice;
}

void Connection::setPasswordPrompt(PasswordPrompt prompt) {
    g_passwordPrompt = std::move(prompt);
}

const Connection::PasswordPrompt &Connection::passwordPrompt() {
    return g_passwordPrompt;
}

// Joining is decided before the depth goes up, otherwise every transaction would see itself as
// already under way. An outer one takes the depth from 0 to 1 and an inner one to 2; their ends
// bring it back to 1 and then 0.
Connection::WriteTransaction::WriteTransaction(Connection &connection)
    : m_connection(connection),
      m_joined(connection.m_writeDepth > 0 || connection.inTransaction()) {
    ++connection.m_writeDepth;
    if (m_joined) return; // joins the transaction under way, which commits it
    try {
        connection.beginWrite();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the depth is put back by hand.
        --connection.m_writeDepth;
        throw;
    }
    connection.m_writeAbandoned = false;
    if (!connection.m_keepsHistory) return;
    try {
        history::beginWrite(connection);
    } catch (...) {
        // The engine's transaction has begun by now, so it must be rolled back as well as counted
        // out.
        end();
        throw;
    }
}

Connection::WriteTransaction::~WriteTransaction() {
    if (!m_open) return;
    // A joined transaction cannot roll back its own part alone, so it leaves this mark, which
    // makes the outer commit throw.
    if (m_joined) m_connection.m_writeAbandoned = true;
    end();
}

void Connection::WriteTransaction::end() {
    m_open = false;
    --m_connection.m_writeDepth;
    if (m_joined) return;
    try {
        m_connection.rollbackWrite();
    } catch (const Error &) {
        // The connection is gone, and the transaction with it.
    }
}

Connection::ReadSnapshot::ReadSnapshot(Connection &connection) : m_connection(connection) {
    connection.beginRead();
}

Connection::ReadSnapshot::~ReadSnapshot() {
    try {
        m_connection.endRead();
    } catch (const Error &) {
        // The connection is gone, and the read with it.
    }
}

void Connection::WriteTransaction::commit() {
    if (!m_open) return;
    if (m_joined) {
        m_open = false;
        --m_connection.m_writeDepth;
        return;
    }
    // A transaction joined inside this one ended without its commit: its work is not whole.
    if (m_connection.m_writeAbandoned)
        throw DatabaseError(QStringLiteral("A gravação foi interrompida; nada foi gravado."));
    if (m_connection.m_keepsHistory)
        m_connection.commitSealed();
    else
        m_connection.commitWrite();
    // Reached only when the commit did not throw; after a failure m_open is still true, and the
    // destructor rolls back.
    m_open = false;
    --m_connection.m_writeDepth;
}

void history::awaitSeals() {
    // An engine may leave awaitSeals unset, and calling an empty std::function throws.
    for (const Connection::Engine &engine : registered())
        if (engine.awaitSeals) engine.awaitSeals();
}

} // namespace data
