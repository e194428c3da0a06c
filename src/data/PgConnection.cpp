/*
 * Runs the bank on a PostgreSQL server through libpq: statements written with ? marks go out with
 * $n, text results come back as QVariants or fill a RowBlock, and SQLSTATE codes become typed
 * errors. Statements take their connection from handle(), which connects when there is none, so
 * after fail() closes a lost connection the next action opens a new one. connect() keeps a
 * connection only if checkTables() accepts its tables. close() drops the state tied to one session
 * together: prepared names, read depth and the cancel handle, which a mutex shares with
 * interrupt().
 */
#include "data/PgConnection.h"

#include "data/Errors.h"
#include "data/History.h"
#include "data/Money.h"
#include "data/Schema.h"

#include <QDate>
#include <QHash>
#include <charconv>
#include <libpq-fe.h>
#include <memory>

namespace data {

namespace {

// Rows asked for by each FETCH. It bounds what libpq holds at once, and a batch shorter than this
// marks the end of the result.
constexpr int kFetchRows = 20000;

// Type oids of the results the bank's statements give.
enum : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700
};

// Reads exactly n bytes, whatever the locale. Text that is no number, or a number past 64 bits,
// leaves v at 0.
qint64 wholeNumber(const char *p, int n) {
    qint64 v = 0;
    std::from_chars(p, p + n, v);
    return v;
}

// from_chars ignores the locale, so the server's decimal point is read the same under a comma
// locale.
double realNumber(const char *p, int n) {
    double v = 0;
    std::from_chars(p, p + n, v);
    return v;
}

enum class Kind { Integer, Real, Truth, Numeric, Text };

Kind kindOf(Oid type) {
    switch (type) {
    case Int8Oid:
    case Int4Oid:
    case Int2Oid:
    case OidOid:
        return Kind::Integer;
    case Float4Oid:
    case Float8Oid:
        return Kind::Real;
    case BoolOid:
        return Kind::Truth;
    case NumericOid:
        return Kind::Numeric;
    // Dates land here too and stay text, in the ISO form that connect() sets for the session.
    default:
        return Kind::Text;
    }
}

// Tells whether a numeric's text can be read as an integer: a point, an exponent or the N of NaN
// sends it to the real reader.
bool isWhole(const char *p, int n) {
    return std::string_view(p, size_t(n)).find_first_of(".eEN") == std::string_view::npos;
}

// Expects a result in text format. A null becomes an invalid QVariant and a truth value the
// integer 1 or 0, so callers meet no bool.
QVariant valueOf(PGresult *r, int row, int column) {
    if (PQgetisnull(r, row, column)) return QVariant();
    const char *p = PQgetvalue(r, row, column);
    const int n = PQgetlength(r, row, column);
    switch (kindOf(PQftype(r, column))) {
    case Kind::Integer:
        return QVariant(wholeNumber(p, n));
    case Kind::Real:
        return QVariant(realNumber(p, n));
    case Kind::Truth:
        return QVariant(qint64(*p == 't' ? 1 : 0));
    case Kind::Numeric:
        // PostgreSQL gives sum() over bigint as numeric: "1234" is kept exact as an integer, while
        // "2.5" becomes a double.
        return isWhole(p, n) ? QVariant(wholeNumber(p, n)) : QVariant(realNumber(p, n));
    case Kind::Text:
        break;
    }
    return QVariant(QString::fromUtf8(p, n));
}

// The parameters as libpq's texts; a null one has no text.
struct Parameters {
    // Money goes as its stored count, so 12.5 is sent as "125000", and a double with 17 digits,
    // enough to read back the same value. A null still adds an empty entry, which keeps texts and
    // the list in step.
    explicit Parameters(const QVariantList &list) {
        texts.reserve(size_t(list.size()));
        for (const QVariant &p : list) {
            if (p.isNull())
                texts.emplace_back();
            else if (p.metaType() == QMetaType::fromType<Money>())
                texts.push_back(QByteArray::number(p.value<Money>().tenThousandths()));
            else if (p.metaType() == QMetaType::fromType<QDate>())
                texts.push_back(p.toDate().toString(Qt::ISODate).toUtf8());
            else if (p.metaType() == QMetaType::fromType<double>())
                texts.push_back(QByteArray::number(p.toDouble(), 'g', 17));
            else if (p.metaType() == QMetaType::fromType<bool>())
                texts.push_back(QByteArray::number(p.toBool() ? 1 : 0));
            else
                texts.push_back(p.toString().toUtf8());
        }
        // The pointers lead into texts, so this object must outlive the libpq call that uses them.
        // Only a null variant gives a null pointer; an empty string is sent as an empty text, not
        // as NULL.
        for (size_t i = 0; i < texts.size(); ++i)
            values.push_back(list[qsizetype(i)].isNull() ? nullptr : texts[i].constData());
    }
    int count() const { return int(values.size()); }
    std::vector<QByteArray> texts;
    std::vector<const char *> values;
};

QString lostText(const QString &server) {
    return QStringLiteral("A conexão com o servidor de banco de dados %1 foi perdida; nada foi "
                          "gravado. Verifique a rede e tente de novo: a próxima ação conecta "
                          "outra vez.")
        .arg(server);
}

QString engineWords(const char *text) {
    return QString::fromUtf8(text).trimmed();
}

} // namespace

// A result, cleared when it goes.
class PgConnection::Result {
public:
    // A null result may be held: libpq gives one when it has no memory or cannot send, and
    // PQresultStatus reads it as a fatal error, so callers need no test of their own.
    explicit Result(PGresult *r) : m_r(r, PQclear) {}
    PGresult *get() const { return m_r.get(); }

private:
    std::unique_ptr<PGresult, void (*)(PGresult *)> m_r;
};

PgConnection::PgConnection(const QString &uri) : Connection(uri) {}

PgConnection::~PgConnection() {
    close();
}

std::shared_ptr<PgConnection> PgConnection::open(const QString &uri) {
    std::shared_ptr<PgConnection> c(new PgConnection(uri));
    // Connecting here means that a bad address, a refused password or foreign tables throw before
    // a caller holds the object.
    c->connect();
    return c;
}

// Gives the state libpq last saw, without asking the server: a dropped network shows only after a
// statement has failed.
bool PgConnection::isOpen() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::close() {
    {
        // The handle is freed and set to null under the lock, so that interrupt() finds either a
        // live handle or none.
        const std::lock_guard lock(m_cancelMutex);
        if (m_cancel) PQfreeCancel(std::exchange(m_cancel, nullptr));
    }
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
    // Prepared statements live in the server's session. Names kept past it would make run()
    // execute statements that the next session does not know.
    m_prepared.clear();
    m_reads = 0;
}

void PgConnection::connect() {
    const QByteArray uri = location().toUtf8();
    char *error = nullptr;
    // Only parses the address; nothing is sent yet. On failure the message is libpq's memory, so
    // it is copied before PQfreemem.
    PQconninfoOption *options = PQconninfoParse(uri.constData(), &error);
    if (!options) {
        const QString why = error ? engineWords(error) : QString();
        PQfreemem(error);
        throw DatabaseError(
            QStringLiteral("O endereço do banco de dados não é válido (%1).").arg(why));
    }
    QString host, port, dbname;
    bool hasPassword = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QString keyword = QString::fromLatin1(o->keyword);
        const QString value = o->val ? QString::fromUtf8(o->val) : QString();
        // The first non-empty one of host and hostaddr names the server in messages.
        if (keyword == QLatin1String("host") || keyword == QLatin1String("hostaddr"))
            host = host.isEmpty() ? value : host;
        else if (keyword == QLatin1String("port"))
            port = value;
        else if (keyword == QLatin1String("dbname"))
            dbname = value;
        else if (keyword == QLatin1String("password"))
            hasPassword = !value.isEmpty();
    }
    PQconninfoFree(options);
    // Built before any attempt, since the errors below name the server by it: host db1, port 5432
    // and dbname bank give "db1:5432/bank".
    m_server = (host.isEmpty() ? QStringLiteral("localhost") : host) +
               (port.isEmpty() ? QString() : QStringLiteral(":") + port) +
               (dbname.isEmpty() ? QString() : QStringLiteral("/") + dbname);
    if (hasPassword)
        throw DatabaseError(QStringLiteral("O endereço do banco de dados não pode trazer a senha. "
                                           "Guarde-a no arquivo ~/.pgpass (ou em PGPASSFILE) ou "
                                           "informe-a quando o Caixolo pedir."));
    // The first try uses the password kept from an earlier connection, or none, which leaves libpq
    // to look in its password file. A refusal asks the clerk up to three times, so there are at
    // most four tries.
    for (int attempt = 0;; ++attempt) {
        const char *keywords[] = {"dbname", "application_name", "client_encoding", "password",
                                  nullptr};
        const char *values[] = {uri.constData(), "caixolo", "UTF8",
                                m_password.isEmpty() ? nullptr : m_password.constData(), nullptr};
        // The final 1 makes libpq expand the address given as dbname; the keywords after it
        // override the same ones in the address. A null password counts as not given.
        m_conn = PQconnectdbParams(keywords, values, 1);
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) break;
        // A password wanted and none given, or the one given refused: the clerk is asked.
        const bool asks =
            m_conn && (PQconnectionNeedsPassword(m_conn) || PQconnectionUsedPassword(m_conn));
        // Copied now, because close() frees the connection that owns the message.
        const QString why = m_conn ? engineWords(PQerrorMessage(m_conn)) : QString();
        close();
        // Forgotten after any failure, so a refused password is not tried again at the next
        // connection.
        m_password.clear();
        if (asks && passwordPrompt() && attempt < 3) {
            const auto password = passwordPrompt()(m_server);
            if (!password)
                throw DatabaseError(QStringLiteral("A conexão com o servidor de banco de dados "
                                                   "%1 foi cancelada.")
                                        .arg(m_server));
            m_password = password->toUtf8();
            continue;
        }
        throw DatabaseError(QStringLiteral("O servidor de banco de dados %1 não pôde ser "
                                           "alcançado; verifique o endereço, a rede e a senha, e "
                                           "tente de novo (%2).")
                                .arg(m_server, why));
    }
    // Without this libpq prints the server's notices on stderr.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    {
        const std::lock_guard lock(m_cancelMutex);
        m_cancel = PQgetCancel(m_conn);
    }
    // m_conn is already set, so handle() returns it here and does not connect again. The style
    // makes the server's date texts agree with the Qt::ISODate ones that Parameters sends.
    runPlain("SET DateStyle = ISO, YMD");
    try {
        checkTables();
    } catch (const DatabaseError &e) {
        // Without closing, m_conn would stay set and the next handle() would give out a connection
        // whose tables were refused.
        close();
        throw DatabaseError(QStringLiteral("O banco de dados %1 não pôde ser aberto: %2 Nada foi "
                                           "alterado.")
                                .arg(m_server, e.message()));
    }
}

// Accepts, completes or refuses the database. A mismatch in any table turns the contents to
// Foreign, which throws before schema::create() can touch anything; contents that are neither
// Bank, Foreign nor Newer are created or brought up to date, as is a Bank that lacks parts.
void PgConnection::checkTables() {
    schema::Contents contents = schema::inspect(*this);
    if (contents == schema::Contents::Bank || contents == schema::Contents::Older) {
        // Every table must have the declared columns and no others, read in one statement.
        RowBlock columns;
        columns.read(*this,
                     QStringLiteral("SELECT lower(table_name), lower(column_name) FROM "
                                    "information_schema.columns WHERE table_schema = "
                                    "current_schema()"),
                     {});
        QHash<QString, QStringList> found;
        for (int r = 0; r < columns.rowCount(); ++r)
            found[columns.text(r, 0)] << columns.text(r, 1);
        std::vector<Table> checked = schema::tables();
        // An added table is compared only when it is there, so a bank without it is not taken for
        // a foreign one.
        for (const Table &t : schema::addedTables())
            if (found.contains(t.name.toLower())) checked.push_back(t);
        for (const Table &t : checked) {
            // The rowid is not among a table's declared columns, yet it is a real column here, so
            // it joins the list.
            QStringList declared{QStringLiteral("rowid")};
            for (const Column &c : t.columns)
                declared << c.name.toLower();
            declared.sort();
            // A table that is absent gives an empty list, which differs from any declared one.
            // Both lists are sorted, so the order of columns does not count.
            QStringList present = found.value(t.name.toLower());
            present.sort();
            if (present != declared) contents = schema::Contents::Foreign;
        }
    }
    if (contents == schema::Contents::Foreign)
        throw DatabaseError(QStringLiteral("o banco de dados tem outras tabelas ou tabelas "
                                           "diferentes das do Caixolo."));
    if (contents == schema::Contents::Newer)
        throw DatabaseError(QStringLiteral("o banco de dados foi feito por uma versão mais nova "
                                           "do Caixolo."));
    if (contents != schema::Contents::Bank || schema::lacksParts(*this)) schema::create(*this);
    keepHistory(); // from now on every write transaction records and seals its history
}

pg_conn *PgConnection::handle() {
    // Tests only for null: a broken connection is still returned, and the statement that fails on
    // it closes it through fail().
    if (!m_conn) connect();
    return m_conn;
}

// Rewrites ? marks as libpq's $n. A bare ? takes the number after the largest so far and ?n keeps
// its own, so "a = ? AND b = ?1 AND c = ?" becomes $1, $1 and $2.
QString PgConnection::dollarMarks(const QString &sql) {
    QString out;
    out.reserve(sql.size() + 16);
    int largest = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes a ? is plain text. A doubled quote closes and at once reopens the quoted
        // part, so it needs no case of its own.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            qsizetype j = i + 1;
            while (j < sql.size() && sql[j].isDigit())
                ++j;
            const int n = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : largest + 1;
            largest = std::max(largest, n);
            out += u'$' + QString::number(n);
            // The loop's own step then lands on the first character after the digits.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// Throws on every path, which the callers rely on: they go on to use the result as a good one. The
// caller still owns the result, and it is cleared as the error unwinds.
void PgConnection::fail(PGresult *result, const QString &what) {
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    // Taken before close() below, which frees the connection's own message. A null result carries
    // none, so the connection's is used.
    const QString words =
        engineWords(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
    // Class 08 is a connection error, and the 57P codes say that the server is shutting down, has
    // crashed or is not accepting connections. Closing makes the next handle() connect again;
    // m_server outlives it for the message.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || code.startsWith("08") || code == "57P01" ||
        code == "57P02" || code == "57P03") {
        close();
        throw DatabaseError(lostText(m_server));
    }
    // A serialization failure or a deadlock: the same work may pass when run again, so it has a
    // type that callers can tell apart.
    if (code == "40001" || code == "40P01")
        throw TransientError(QStringLiteral("%1: outro caixa gravava os mesmos registros ao mesmo "
                                            "tempo; nada foi gravado. Tente de novo (%2).")
                                 .arg(what, words));
    // A unique violation also belongs to class 23, so it must be tested before the general case
    // below.
    if (code == "23505")
        throw DuplicateError(QStringLiteral("%1: o banco de dados %2 já tem um registro com o "
                                            "mesmo código; use outro código (%3).")
                                 .arg(what, m_server, words));
    QString sentence;
    // By SQLSTATE class: 23 is a broken constraint and 22 a value that does not fit its type;
    // further down, 42501 and 28 are refused access and 53 is a lack of resources.
    if (code.startsWith("23") || code.startsWith("22"))
        sentence = QStringLiteral("o banco de dados %1 não aceita um dos valores; confira os "
                                  "dados e tente de novo");
    else if (code == "42501" || code.startsWith("28"))
        sentence = QStringLiteral("o acesso ao banco de dados %1 foi negado; peça permissão ao "
                                  "administrador e tente de novo");
    else if (code.startsWith("53"))
        sentence = QStringLiteral("o servidor do banco de dados %1 está sem espaço ou memória; "
                                  "chame o administrador");
    else
        sentence = QStringLiteral("o banco de dados %1 recusou a operação; tente de novo e, se o "
                                  "erro continuar, chame o suporte");
    // The three texts are filled in by one arg() call, so a %1 inside the server's words is not
    // taken for a place mark.
    throw DatabaseError(QStringLiteral("%1: %2 (%3).").arg(what, sentence.arg(m_server), words));
}

// For statements without parameters. PQexec also takes several separated by semicolons, as
// sealCommitted() sends, and gives the last one's result or that of the one that failed.
PgConnection::Result PgConnection::runPlain(const char *sql) {
    Result r(PQexec(handle(), sql));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r.get(), QStringLiteral("O banco de dados não pôde ser usado"));
    return r;
}

// Sends one statement with its parameters. The texts are matched as written, so DECLARE, CREATE
// and SELECT must stand in capitals at the very start to be recognised.
PgConnection::Result PgConnection::run(const QString &sql, const QVariantList &parameters,
                                       bool binaryResult) {
    // Must come before the lookup in m_prepared: connecting can both empty that map and add to it.
    pg_conn *conn = handle();
    const Parameters p(parameters);
    // Other statements are prepared once per session and found again by their text. Values belong
    // in the parameters: written into the SQL, each would leave one more prepared statement on the
    // server.
    const bool keep =
        !sql.startsWith(QLatin1String("DECLARE")) && !sql.startsWith(QLatin1String("CREATE"));
    PGresult *result;
    if (keep) {
        auto it = m_prepared.find(sql);
        if (it == m_prepared.end()) {
            // The map only grows until close() clears it together with the session, so its size is
            // a number not yet used.
            const QByteArray name = "caixolo_" + QByteArray::number(qulonglong(m_prepared.size()));
            Result prepared(PQprepare(conn, name.constData(), dollarMarks(sql).toUtf8().constData(),
                                      0, nullptr));
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
                fail(prepared.get(), QStringLiteral("O banco de dados recusou a consulta"));
            // Entered only after the server accepted it; a refused statement leaves neither an
            // entry nor a used name.
            it = m_prepared.emplace(sql, name).first;
        }
        result = PQexecPrepared(conn, it->second.constData(), p.count(), p.values.data(), nullptr,
                                nullptr, binaryResult ? 1 : 0);
    } else {
        // No types are given, so the server infers each parameter's type from where it stands in
        // the statement.
        result = PQexecParams(conn, dollarMarks(sql).toUtf8().constData(), p.count(), nullptr,
                              p.values.data(), nullptr, nullptr, binaryResult ? 1 : 0);
    }
    Result r(result);
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r.get(),
             sql.startsWith(QLatin1String("SELECT")) || sql.startsWith(QLatin1String("DECLARE"))
                 ? QStringLiteral("O banco de dados não pôde ser lido")
                 : QStringLiteral("O banco de dados recusou a gravação"));
    return r;
}

// Decides by the first word, which must be followed by a space. WITH counts because it can head a
// write. Inside a write transaction the answer is no, which ends the recursion in execute() and
// insert().
bool PgConnection::writesAlone(const QString &sql) const {
    if (inWriteTransaction()) return false;
    const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
    return verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") ||
           verb == QLatin1String("DELETE") || verb == QLatin1String("WITH");
}

int PgConnection::execute(const QString &sql, const QVariantList &parameters) {
    if (writesAlone(sql)) {
        // A row write on its own still runs in a write transaction, so that its history rows
        // say who wrote them and are sealed.
        WriteTransaction transaction(*this);
        // Calls itself once: the write transaction is now open, so the inner call goes straight to
        // run(). If it throws, commit() is not reached.
        const int changed = execute(sql, parameters);
        transaction.commit();
        return changed;
    }
    const Result r = run(sql, parameters);
    const char *changed = PQcmdTuples(r.get());
    // libpq gives an empty text for statements that count no rows, such as CREATE; those return 0.
    return changed && *changed ? QByteArray(changed).toInt() : 0;
}

qint64 PgConnection::insert(const QString &sql, const QVariantList &parameters) {
    if (writesAlone(sql)) {
        WriteTransaction transaction(*this);
        const qint64 rowid = insert(sql, parameters);
        transaction.commit();
        return rowid;
    }
    // The clause is added at the end, so the statement must be a plain INSERT with no RETURNING or
    // semicolon of its own.
    const Result r = run(sql + QStringLiteral(" RETURNING rowid"), parameters);
    // Exactly one row must come back. An insert that wrote none or several throws here, before the
    // commit when the transaction was opened above.
    if (PQntuples(r.get()) != 1)
        throw DatabaseError(
            QStringLiteral("O banco de dados %1 não gravou o registro.").arg(m_server));
    return valueOf(r.get(), 0, 0).toLongLong();
}

std::optional<std::vector<QVariant>> PgConnection::readRow(const QString &sql,
                                                           const QVariantList &parameters) {
    const Result r = run(sql, parameters);
    // Further rows are ignored, but libpq has already received them all, so the statement should
    // ask for no more than it needs.
    if (PQntuples(r.get()) == 0) return std::nullopt;
    std::vector<QVariant> row;
    row.reserve(size_t(PQnfields(r.get())));
    for (int i = 0; i < PQnfields(r.get()); ++i)
        row.push_back(valueOf(r.get(), 0, i));
    return row;
}

// Read in batches through a cursor, so that neither libpq nor the server holds the whole result.
void PgConnection::readRows(const QString &sql, const QVariantList &parameters,
                            RowBlock::Appender &rows) {
    // A cursor without WITH HOLD lives only inside a transaction. An idle connection gets one for
    // this read; otherwise the read joins the open transaction and leaves its end to whoever began
    // it.
    const bool own = PQtransactionStatus(handle()) == PQTRANS_IDLE;
    if (own) runPlain("BEGIN");
    // A read begun while another is running gets a cursor name of its own: caixolo_read_0 for the
    // outer one, caixolo_read_1 for the inner.
    const int depth = m_reads++;
    const QByteArray cursor = "caixolo_read_" + QByteArray::number(depth);
    try {
        run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2")
                .arg(QString::fromLatin1(cursor), sql),
            parameters);
        const QByteArray fetch =
            "FETCH FORWARD " + QByteArray::number(kFetchRows) + " FROM " + cursor;
        // With a key, the first column goes to rows.key() and is left out of the names and kinds;
        // hence the i - first below.
        const int first = rows.withKey() ? 1 : 0;
        std::vector<Kind> kinds;
        for (bool started = false;;) {
            const Result r = runPlain(fetch.constData());
            PGresult *res = r.get();
            const int columns = PQnfields(res);
            // The first batch describes its columns even when it has no rows, so an empty result
            // still starts the block with its names. Kinds are found once here, not for every
            // cell.
            if (!started) {
                QStringList names;
                for (int i = first; i < columns; ++i) {
                    names << QString::fromUtf8(PQfname(res, i));
                    kinds.push_back(kindOf(PQftype(res, i)));
                }
                rows.start(names);
                started = true;
            }
            const int n = PQntuples(res);
            for (int row = 0; row < n; ++row) {
                if (first) rows.key(wholeNumber(PQgetvalue(res, row, 0), PQgetlength(res, row, 0)));
                for (int i = first; i < columns; ++i) {
                    if (PQgetisnull(res, row, i)) {
                        rows.null();
                        continue;
                    }
                    const char *p = PQgetvalue(res, row, i);
                    const int len = PQgetlength(res, row, i);
                    switch (kinds[size_t(i - first)]) {
                    case Kind::Integer:
                        rows.integer(wholeNumber(p, len));
                        break;
                    case Kind::Real:
                        rows.real(realNumber(p, len));
                        break;
                    case Kind::Truth:
                        rows.integer(*p == 't' ? 1 : 0);
                        break;
                    case Kind::Numeric:
                        if (isWhole(p, len))
                            rows.integer(wholeNumber(p, len));
                        else
                            rows.real(realNumber(p, len));
                        break;
                    case Kind::Text:
                        // The view points into the result, which is cleared before the next batch
                        // is fetched.
                        rows.text(std::string_view(p, size_t(len)));
                        break;
                    }
                }
                rows.endRow();
            }
            // 45000 rows come as 20000, 20000 and 5000, and the short batch ends the loop. With
            // exactly 40000 a third, empty batch ends it.
            if (n < kFetchRows) break;
        }
        runPlain(("CLOSE " + cursor).constData());
        if (own) runPlain("COMMIT");
    } catch (...) {
        m_reads = depth;
        // Sent directly because runPlain() could throw another error over the first one. m_conn is
        // null when fail() has closed a lost connection; then there is nothing to roll back.
        if (own && m_conn) PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
    m_reads = depth;
}

// BY DEFAULT lets an insert bring its own rowid. The sequence does not notice such rows, so
// rowidsTaken() has to move it past them.
QString PgConnection::rowidSql() const {
    return QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

QString PgConnection::columnSql(const Column &c) const {
    const QString n = c.name;
    switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Code:
        // Zero means no limit. The "C" collation orders and compares by bytes, whatever the
        // server's locale.
        if (c.maxLength == 0) return QStringLiteral("%1 text COLLATE \"C\"").arg(n);
        return QStringLiteral("%1 text COLLATE \"C\" CHECK (length(%1) <= %2)")
            .arg(n)
            .arg(c.maxLength);
    // Money is kept as its count of ten-thousandths, so sums in the database stay exact.
    case ColumnType::Money:
    case ColumnType::Whole:
        return QStringLiteral("%1 bigint").arg(n);
    case ColumnType::Date:
        return QStringLiteral("%1 date").arg(n);
    case ColumnType::Number:
        return QStringLiteral("%1 double precision").arg(n);
    case ColumnType::AutoNumber:
        // The rowid, as on SQLite, where the automatic number is the rowid itself.
        return QStringLiteral("%1 bigint GENERATED ALWAYS AS (rowid) STORED").arg(n);
    }
    return {};
}

// The locks last until the transaction ends, so call it inside a write transaction; on its own
// they go with the statement. A null value matches no row, as it is compared with =.
void PgConnection::lockRows(const QString &table, const QString &column, const QVariant &value) {
    run(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? FOR UPDATE").arg(table, column), {value});
}

// Moves the rowid sequence to the largest rowid stored. The last argument says whether that number
// is used up: a largest of 41 makes the next 42, while an empty table sets 1 as unused and starts
// at 1.
void PgConnection::rowidsTaken(const QString &table) {
    run(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), coalesce(max(rowid), "
                       "1), max(rowid) IS NOT NULL) FROM %1")
            .arg(table),
        {table.toLower()});
}

// Unlike =, this finds a null equal to a null, so a null parameter matches the rows where the
// column is empty.
QString PgConnection::sameValue(const QString &column) const {
    return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(column);
}

QString PgConnection::notWhole(const QString &) const {
    return QStringLiteral("false"); // its amount columns are bigint
}

// Wants one digit or more and nothing else, so empty text, a sign or a blank fails. Rows that pass
// can be cast to a number if the query also limits their length.
QString PgConnection::digitsOnly(const QString &column) const {
    return QStringLiteral("%1 ~ '^[0-9]+$'").arg(column);
}

QString PgConnection::tableNamesSql() const {
    return QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                          "current_schema()");
}

QString PgConnection::indexNamesSql() const {
    return QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
}

// Internal triggers, which PostgreSQL makes for constraints such as foreign keys, are left out.
QString PgConnection::triggerNamesSql() const {
    return QStringLiteral("SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                          "WHERE NOT t.tgisinternal AND c.relnamespace = (SELECT oid FROM "
                          "pg_namespace WHERE nspname = current_schema())");
}

// The server stores unquoted names in lower case, so the asked name is lowered to match.
QString PgConnection::columnNamesSql() const {
    return QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema "
                          "= current_schema() AND table_name = lower(?)");
}

// A transaction that has failed but is not yet rolled back counts too. Asking connects when there
// is no connection.
bool PgConnection::inTransaction() {
    return PQtransactionStatus(handle()) != PQTRANS_IDLE;
}

// Every read up to endRead() sees the same snapshot, whatever others commit meanwhile, and the
// server refuses writes. readRows() finds this transaction open and joins it.
void PgConnection::beginRead() {
    runPlain("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void PgConnection::endRead() {
    // Nothing was written, so a rollback loses nothing, and it also ends a transaction that has
    // failed.
    rollbackWrite();
}

// Only asks the server to stop: the running statement then fails in the thread that waits for it.
// The lock is held during the call so that close() cannot free the handle meanwhile.
void PgConnection::interrupt() {
    const std::lock_guard lock(m_cancelMutex);
    char error[256];
    if (m_cancel) PQcancel(m_cancel, error, sizeof error);
}

void PgConnection::beginWrite() {
    runPlain("BEGIN");
}

void PgConnection::commitWrite() {
    // Sent without runPlain(), because on a lost connection fail() would say that nothing was
    // saved, which is not known here.
    const Result r(PQexec(handle(), "COMMIT"));
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) return;
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // The server may have kept the write before the answer was lost.
        close();
        throw DatabaseError(QStringLiteral("A conexão com o servidor de banco de dados %1 caiu "
                                           "enquanto a gravação era concluída: confira se ela foi "
                                           "feita antes de gravá-la de novo. A próxima ação "
                                           "conecta outra vez.")
                                .arg(m_server));
    }
    fail(r.get(), QStringLiteral("A gravação não pôde ser concluída"));
}

// Its commit does not wait for the disk: a seal lost in a crash leaves its rows unsealed, and the
// next write seals them again. A seal that fails leaves them to the next write too: the write
// itself is made.
void PgConnection::sealCommitted() {
    try {
        // SET LOCAL ends with this transaction, so the commits of ordinary writes keep the
        // session's setting.
        runPlain("BEGIN; SET LOCAL synchronous_commit TO off");
        const qint64 sealed = history::seal(*this);
        runPlain("COMMIT");
        // As many entries of the unsealed rows' index are left dead (a copy of a whole bank):
        // cleared at once, so that the next seals do not step over them.
        constexpr qint64 kManyRows = 100000;
        // VACUUM cannot run inside a transaction, so it has to follow the COMMIT.
        if (sealed > kManyRows) runPlain("VACUUM ANALYZE tblHistory");
    } catch (const Error &) {
        rollbackWrite();
    }
}

void PgConnection::rollbackWrite() {
    // Uses m_conn and not handle(): a closed connection has no transaction left, and connecting
    // just to roll back could throw. The result is dropped, so a failed rollback raises no error.
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) PQclear(PQexec(m_conn, "ROLLBACK"));
}

} // namespace data
