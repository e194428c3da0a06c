/*
 * Runs the program's SQL on a PostgreSQL server through libpq and turns the answers into QVariants
 * or RowBlock cells. Statements reach the server through handle(), which connects anew when
 * nothing is open and throws when a write or snapshot went down with its connection. beginWrite()
 * only notes the transaction: its BEGIN and the statements held by executeWithNext() leave with
 * the next one through together()'s pipeline, or through joinWrite() before a cursor or COPY. Bulk
 * reads choose binary or text by column type. Failed statements end in fail(), which picks the
 * exception from the SQLSTATE. Apart from the cancel handle, a connection's state has no lock.
 */
#include "data/pg/PgConnection.h"

#include "data/Errors.h"
#include "data/Money.h"
#include "data/Schema.h"
#include "data/pg/PgDialect.h"
#include "data/pg/PgRowStream.h"
#include "data/pg/ServerRoles.h"
#include "data/pg/ServerSchema.h"
#include "data/pg/ServerSealer.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <poll.h>

namespace data {

namespace {

// Also the end test of readRows(): a batch with fewer rows than this is the last one.
constexpr int kFetchRows = 20000;
// A bounded connection's limits: a statement, and its wait for another session's lock.
constexpr int kStatementTimeoutSeconds = 60;
// Atomic because connections on several threads read it. A connection hands it to the server when
// it connects, so a later change reaches only connections made after it.
std::atomic<int> g_lockWaitSeconds = 10;
// The waiting note shows once an answer takes this long.
constexpr qint64 kWaitNoticeAfterMs = 300;

// Type oids of the results the bank's statements give.
enum : Oid {
    // The server's built-in types have the same oids in every database, so they can be compared as
    // constants without asking its catalog.
    BoolOid = 16,
    NameOid = 19,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    BpcharOid = 1042,
    VarcharOid = 1043,
    DateOid = 1082,
    NumericOid = 1700
};

// Reads up to the first character that is no digit, so "12.5" would give 12: callers with a
// numeric ask isWhole() first. Text that holds no number leaves 0.
qint64 wholeNumber(const char *p, int n) {
    qint64 v = 0;
    std::from_chars(p, p + n, v);
    return v;
}

// from_chars takes the point as the decimal mark whatever the locale of the station, as the server
// writes it.
double realNumber(const char *p, int n) {
    double v = 0;
    std::from_chars(p, p + n, v);
    return v;
}

// How a column's values are read: Other's only in their text form, as texts.
enum class Kind { Integer, Oid, Real, Truth, Numeric, Date, Text, Other };

// The one place that maps a type to its reading. A type added here needs its case in valueOf(),
// appendText() and appendBinary(), and an answer in readsBinary().
Kind kindOf(Oid type) {
    switch (type) {
    case Int8Oid:
    case Int4Oid:
    case Int2Oid:
        return Kind::Integer;
    case OidOid:
        return Kind::Oid;
    case Float4Oid:
    case Float8Oid:
        return Kind::Real;
    case BoolOid:
        return Kind::Truth;
    case NumericOid:
        return Kind::Numeric;
    case DateOid:
        return Kind::Date;
    case TextOid:
    case VarcharOid:
    case BpcharOid:
    case NameOid:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

// The kinds whose binary form the bulk read decodes.
bool readsBinary(Kind kind) {
    // One format serves all the columns of a result, so a single column outside these kinds turns
    // the whole read to text. An oid is unsigned, and binaryWhole() reads signed numbers; a
    // numeric's binary form is groups of digits, which nothing here decodes.
    return kind != Kind::Oid && kind != Kind::Numeric && kind != Kind::Other;
}

bool isWhole(const char *p, int n) {
    // A point or an exponent means a real, and the N is for NaN. The form decides, not the value:
    // "1250" is whole, while "12.00" is read as a real.
    return std::string_view(p, size_t(n)).find_first_of(".eEN") == std::string_view::npos;
}

// The history's seal, in a transaction that does not wait for the disk.
const QString &sealStatement() {
    // The true makes the setting last for this transaction only, so other writes of the connection
    // still wait for the disk. The seal's own answer is column 0, which sealHistory() reads.
    static const QString sql =
        QStringLiteral("SELECT %1(), set_config('synchronous_commit', 'off', true)")
            .arg(QLatin1String(pg::kServerSeal));
    return sql;
}

// A statement's result that tells it ran.
bool succeeded(PGresult *r) {
    // libpq gives no result at all when the connection breaks, and together() fills unanswered
    // places with null; both count as failures.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Reads text-format results only; a cell asked for in binary would be misread. SQL null becomes an
// invalid QVariant, and dates stay ISO texts.
QVariant valueOf(PGresult *r, int row, int column) {
    if (PQgetisnull(r, row, column)) return QVariant();
    const char *p = PQgetvalue(r, row, column);
    const int n = PQgetlength(r, row, column);
    switch (kindOf(PQftype(r, column))) {
    case Kind::Integer:
    case Kind::Oid:
        return QVariant(wholeNumber(p, n));
    case Kind::Real:
        return QVariant(realNumber(p, n));
    case Kind::Truth:
        // The server writes a boolean as "t" or "f"; it is handed on as the integer 1 or 0.
        return QVariant(qint64(*p == 't' ? 1 : 0));
    case Kind::Numeric:
        return isWhole(p, n) ? QVariant(wholeNumber(p, n)) : QVariant(realNumber(p, n));
    case Kind::Date:
    case Kind::Text:
    case Kind::Other:
        break;
    }
    return QVariant(QString::fromUtf8(p, n));
}

// A date's binary form, days from 2000-01-01, written as the server writes it in ISO.
std::string_view isoDate(qint32 days, char (&out)[32]) {
    // The two ends of the 32-bit range stand for the infinite dates and must not enter the
    // arithmetic below.
    if (days == std::numeric_limits<qint32>::max()) return "infinity";
    if (days == std::numeric_limits<qint32>::min()) return "-infinity";
    // Days to the civil date (proleptic Gregorian), from 0000-03-01.
    const qint64 z = qint64(days) + 730425; // 2000-01-01 is day 730425 from 0000-03-01
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
    // shifted first to round down: z = -1 gives era -1, not 0. The day within the era, doe, is
    // then 0 to 146096 on both sides of zero.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days so that 365 divides evenly into years. For 2000-01-01, z = 730425
    // gives era 4 and doe 146037; then (146037 - 100 + 3 - 0) / 365 = 399, the year within the
    // era.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Day of a year that starts on March 1, which puts the leap day last, where it shifts no other
    // month. In the example: 146037 - (145635 + 99 - 3) = 306.
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and (153 * mp + 2) / 5 is the number of days before month mp:
    // 0, 31, 61, 92 and so on. Day 306 gives mp = 10, with 306 days before it, so the day is 1.
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    // mp 10 and 11 are January and February, which belong to the next civil year; hence the 1
    // added below. The example ends as 399 + 1600 + 1 = 2000.
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The arithmetic has a year 0 and the calendar has none: year 0 is written as 1 BC and year -1
    // as 2 BC.
    const bool bc = year <= 0;
    // Four digits at least, as the server writes the year.
    char digits[24];
    int length = 0;
    // Digits come out last first and are turned round below. The length test pads with zeros, so
    // year 33 becomes "0033".
    for (qint64 y = bc ? 1 - year : year; y > 0 || length < 4; y /= 10)
        digits[length++] = char('0' + y % 10);
    char *p = out;
    while (length > 0)
        *p++ = digits[--length];
    const auto two = [&p](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    *p++ = '-';
    two(month);
    *p++ = '-';
    two(day);
    if (bc) p = std::copy_n(" BC", 3, p);
    // The view points into the caller's buffer and lasts only as long as it. A year has at most
    // seven digits here, so the text with its " BC" stays well within 32 characters.
    return std::string_view(out, size_t(p - out));
}

// The length tells the type: 8 bytes for int8, 4 for int4, otherwise 2 for int2. Reading through
// signed types keeps the sign when the value is widened.
qint64 binaryWhole(const char *p, int n) {
    return n == 8   ? qFromBigEndian<qint64>(p)
           : n == 4 ? qFromBigEndian<qint32>(p)
                    : qFromBigEndian<qint16>(p);
}

// Appends one cell from its binary form.
void appendBinary(RowBlock::Appender &rows, Kind kind, const char *p, int n) {
    // Callers come here only when readsBinary() holds for every column, so the Oid, Numeric and
    // Other cases below serve to complete the switch.
    switch (kind) {
    case Kind::Integer:
        rows.integer(binaryWhole(p, n));
        return;
    case Kind::Real:
        if (n == 8) {
            // The bytes are turned to the machine's order as an integer, and the bits are then
            // copied into the floating-point value; a pointer cast would break the aliasing rules.
            const quint64 bits = qFromBigEndian<quint64>(p);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            rows.real(v);
        } else {
            const quint32 bits = qFromBigEndian<quint32>(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            rows.real(v);
        }
        return;
    case Kind::Truth:
        rows.integer(*p ? 1 : 0);
        return;
    case Kind::Date: {
        char text[32];
        // The binary form has no text of its own, so it is written here in the ISO form that the
        // text path receives from the server.
        rows.text(isoDate(qFromBigEndian<qint32>(p), text));
        return;
    }
    // A text's binary form is the same bytes as its text form, in the client encoding that
    // connect() sets to UTF-8.
    case Kind::Text:
    case Kind::Oid:
    case Kind::Numeric:
    case Kind::Other:
        rows.text(std::string_view(p, size_t(n)));
        return;
    }
}

// The kinds of a described result's columns.
std::vector<Kind> kindsOf(PGresult *described) {
    // Holds the key column too, when there is one, so that an index here is the column's index in
    // the result.
    std::vector<Kind> kinds;
    for (int i = 0; i < PQnfields(described); ++i)
        kinds.push_back(kindOf(PQftype(described, i)));
    return kinds;
}

// Starts the appender with the names of a described result's columns.
void startRows(PGresult *described, RowBlock::Appender &rows) {
    QStringList names;
    // With a key, column 0 goes to rows.key() and not to a column of the block, so its name is
    // left out.
    for (int i = rows.withKey() ? 1 : 0; i < PQnfields(described); ++i)
        names << QString::fromUtf8(PQfname(described, i));
    rows.start(names);
}

// Appends one cell from its text form.
void appendText(RowBlock::Appender &rows, Kind kind, const char *p, int n) {
    // Gives each kind the same sort of value as valueOf(), so a row read alone and the same row
    // read in bulk agree.
    switch (kind) {
    case Kind::Integer:
    case Kind::Oid:
        rows.integer(wholeNumber(p, n));
        return;
    case Kind::Real:
        rows.real(realNumber(p, n));
        return;
    case Kind::Truth:
        rows.integer(*p == 't' ? 1 : 0);
        return;
    case Kind::Numeric:
        if (isWhole(p, n))
            rows.integer(wholeNumber(p, n));
        else
            rows.real(realNumber(p, n));
        return;
    case Kind::Date:
    case Kind::Text:
    case Kind::Other:
        rows.text(std::string_view(p, size_t(n)));
        return;
    }
}

// The parameters as libpq's texts; a null one has no text.
struct Parameters {
    // The pointers in values lead into texts, so this object must outlive the libpq call that is
    // given them.
    explicit Parameters(const QVariantList &list) {
        texts.reserve(size_t(list.size()));
        for (const QVariant &p : list) {
            // A null still takes a place in texts, so both lists keep the statement's numbering.
            // The types that need a form of their own come before the general toString(): 17
            // significant digits bring a double back unchanged, and 1 or 0 is input that a boolean
            // and an integer column both accept.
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
        // Null is decided from the parameter and not from its text, since an empty string also has
        // an empty text and must arrive as one.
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

// The servers a URI names, as the clerk reads them: "srv1:5432, srv2:5432/caixolo".
QString serverName(const QString &hosts, const QString &ports, const QString &dbname) {
    // "localhost" is for the message alone, when neither the URI nor the environment names a host;
    // what libpq connects to is not changed.
    const QStringList hostList =
        hosts.isEmpty() ? QStringList{QStringLiteral("localhost")} : hosts.split(u',');
    const QStringList portList = ports.split(u',', Qt::SkipEmptyParts);
    QStringList servers;
    // Hosts "srv1,srv2" with ports "5432,5433" give "srv1:5432, srv2:5433". A host beyond the end
    // of the port list is shown without a port.
    for (qsizetype i = 0; i < hostList.size(); ++i) {
        // One port serves every host; otherwise each host has its own.
        const QString port = portList.size() == 1 ? portList.front() : portList.value(i);
        servers << hostList[i] + (port.isEmpty() ? QString() : QStringLiteral(":") + port);
    }
    return servers.join(QStringLiteral(", ")) +
           (dbname.isEmpty() ? QString() : QStringLiteral("/") + dbname);
}

// Not a standby, which replays another server's writes and takes none of its own.
bool takesWrites(PGconn *conn) {
    // A server that does not report the parameter gives null here and counts as one that takes
    // writes.
    const char *standby = PQparameterStatus(conn, "in_hot_standby");
    return !(standby && std::strcmp(standby, "on") == 0);
}

// The servers reached without asking for one that takes writes are all standbys; each one's
// certificate verified when the connection's is.
bool onlyStandbys(const QByteArray &uri, const QByteArray &password, bool verifies) {
    // libpq lets a later keyword replace an earlier one, and expands the URI at dbname's place. So
    // sslmode yields to the URI, while "any" replaces a target_session_attrs that the URI may
    // carry. A null value counts as not given; the null keyword ends the list.
    const char *keywords[] = {"sslmode", "dbname", "target_session_attrs", "password", nullptr};
    const char *values[] = {verifies ? "verify-full" : nullptr, uri.constData(), "any",
                            password.isEmpty() ? nullptr : password.constData(), nullptr};
    PGconn *probe = PQconnectdbParams(keywords, values, 1);
    // With "any", libpq stops at the first server that accepts the connection. A probe that cannot
    // connect proves nothing about standbys and gives false.
    const bool standby = PQstatus(probe) == CONNECTION_OK && !takesWrites(probe);
    // libpq's connection object has to be freed even when connecting failed.
    PQfinish(probe);
    return standby;
}

QString standbyText(const QString &server) {
    return QStringLiteral("O servidor de banco de dados %1 é um servidor de reserva, que só "
                          "copia o que o servidor principal grava, e nenhum endereço levou ao "
                          "principal; nada foi gravado. Use o endereço com os servidores do "
                          "escritório (postgresql://caixa@servidor1,servidor2/caixolo) e tente de "
                          "novo.")
        .arg(server);
}

// The passwords the clerk gave at the prompt, by database URI, so that the program's other
// connections to the same database (a background read, a window's own) do not ask again: kept
// in memory only, while the program runs.
std::mutex g_passwordsMutex;
QHash<QString, QByteArray> g_passwords;

// An empty array means that none is kept. The copy is made under the lock, so the caller holds no
// reference into the shared table.
QByteArray rememberedPassword(const QString &location) {
    const std::lock_guard lock(g_passwordsMutex);
    return g_passwords.value(location);
}

// An empty password takes the entry out. connect() uses that both to forget a password and after a
// connection that needed none.
void rememberPassword(const QString &location, const QByteArray &password) {
    const std::lock_guard lock(g_passwordsMutex);
    if (password.isEmpty())
        g_passwords.remove(location);
    else
        g_passwords.insert(location, password);
}

// Without an application object there is no thread of windows, and the answer is false.
bool onWindowsThread() {
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The clerk can be asked on the thread of the windows only.
bool canAsk() {
    return Connection::passwordPrompt() && onWindowsThread();
}

// What a URI (and libpq's environment, for what it leaves out) says of the server.
struct Target {
    QString host, port, dbname; // for messages (lists, as given)
    QStringList addresses;      // the hosts it goes to
    // Empty when neither the URI nor PGSSLMODE names a mode; connect() takes that as leave to
    // choose one itself.
    QString sslmode;            // given
    bool hasPassword = false;
};

std::optional<Target> targetOf(const QByteArray &uri, QString &why) {
    char *error = nullptr;
    // Parsing covers only what the URI says and does not fill in the environment, so the PG
    // variables are read by hand further down.
    PQconninfoOption *options = PQconninfoParse(uri.constData(), &error);
    if (!options) {
        why = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        return std::nullopt;
    }
    Target t;
    QString host, hostaddr;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QString keyword = QString::fromLatin1(o->keyword);
        const QString value = o->val ? QString::fromUtf8(o->val) : QString();
        if (keyword == QLatin1String("host"))
            host = value;
        else if (keyword == QLatin1String("hostaddr"))
            hostaddr = value;
        else if (keyword == QLatin1String("port"))
            t.port = value;
        else if (keyword == QLatin1String("dbname"))
            t.dbname = value;
        else if (keyword == QLatin1String("password"))
            t.hasPassword = !value.isEmpty();
        else if (keyword == QLatin1String("sslmode"))
            t.sslmode = value;
    }
    // The values were copied into QStrings above, so the whole option list can go here.
    PQconninfoFree(options);
    // The URI wins and the variable fills the gap, which is libpq's own order. Without this, a
    // server named by PGHOST alone would not be seen as on the network, and sslModeOf() would not
    // ask for a verified certificate.
    if (host.isEmpty()) host = qEnvironmentVariable("PGHOST");
    if (hostaddr.isEmpty()) hostaddr = qEnvironmentVariable("PGHOSTADDR");
    if (t.sslmode.isEmpty()) t.sslmode = qEnvironmentVariable("PGSSLMODE");
    t.host = host.isEmpty() ? hostaddr : host;
    // The names the desk gives (those a certificate is for), else the addresses.
    t.addresses = (host.isEmpty() ? hostaddr : host).split(u',', Qt::SkipEmptyParts);
    return t;
}

// A host reached through the network: not a Unix socket's folder, nor the loopback.
bool throughNetwork(const QString &address) {
    // A leading '@' names a Unix socket in the abstract namespace, so it is as local as a path.
    if (address.startsWith(u'/') || address.startsWith(u'@')) return false;
    if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        address == QLatin1String("::1"))
        return false;
    const QStringList parts = address.split(u'.');
    // Anything that is not four parts starting with 127 is taken for the network, host names
    // included: without a lookup nothing tells that a name leads back to this machine.
    if (parts.size() != 4 || parts[0] != QLatin1String("127")) return true;
    for (const QString &part : parts) {
        bool number = false;
        if (part.toUInt(&number) > 255 || !number) return true;
    }
    return false;
}

QString sslModeOf(const Target &target) {
    // A given mode is kept whatever it is, even one that verifies nothing. The choice below is for
    // a URI and environment that are silent.
    if (!target.sslmode.isEmpty()) return target.sslmode;
    // One host on the network is enough: "localhost,srv2" asks for verify-full for the whole list,
    // since a connection has a single sslmode. An empty answer leaves libpq's default.
    return std::any_of(target.addresses.begin(), target.addresses.end(), throughNetwork)
               ? QStringLiteral("verify-full")
               : QString();
}

// A refusal that comes from TLS: the server has none, or its certificate is not the one trusted.
bool aboutTls(const QString &why) {
    // A failed connection gives only a message and no SQLSTATE, so the words have to tell. A
    // message with neither word gets connect()'s general text.
    return why.contains(QLatin1String("SSL")) ||
           why.contains(QLatin1String("certificate"), Qt::CaseInsensitive);
}

QString engineWords(const char *text) {
    return QString::fromUtf8(text).trimmed();
}

} // namespace

// A result, cleared when it goes.
class PgConnection::Result {
public:
    explicit Result(PGresult *r) : m_r(r, PQclear) {}
    PGresult *get() const { return m_r.get(); }

private:
    // Makes a Result movable but not copyable: each PGresult has one owner, passed on by answer(),
    // together() and run().
    std::unique_ptr<PGresult, void (*)(PGresult *)> m_r;
};

PgConnection::PgConnection(const QString &uri, Statements statements)
    : Connection(uri), m_statements(statements) {}

PgConnection::~PgConnection() {
    close();
}

std::shared_ptr<PgConnection> PgConnection::open(const QString &uri, Statements statements) {
    std::shared_ptr<PgConnection> c(new PgConnection(uri, statements));
    // Throws when the server cannot be reached or its tables are refused, so a pointer that is
    // returned belongs to a connection ready for use.
    c->connect();
    return c;
}

void PgConnection::setLockWait(int seconds) {
    // At least one second, because the server takes a lock_timeout of 0 as no limit at all.
    g_lockWaitSeconds = std::max(seconds, 1);
}

QString PgConnection::sslModeFor(const QString &uri) {
    QString why;
    const std::optional<Target> target = targetOf(uri.toUtf8(), why);
    // An invalid URI gives an empty mode and no error here; connect() is where the clerk is told
    // of it.
    return target ? sslModeOf(*target) : QString();
}

QString PgConnection::givenSslMode(const QString &uri) {
    QString why;
    const std::optional<Target> target = targetOf(uri.toUtf8(), why);
    // Unlike sslModeFor(), leaves out the verify-full chosen here, so a caller can tell a mode
    // someone gave from the default.
    return target ? target->sslmode : QString();
}

bool PgConnection::isOpen() const {
    // What libpq last knew, without asking the network: a server that vanished a moment ago still
    // shows as open until the next use.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void PgConnection::close() {
    {
        // interrupt() may be using the handle on another thread, so it is freed under the same
        // lock and left null.
        const std::lock_guard lock(m_cancelMutex);
        if (m_cancel) PQfreeCancel(std::exchange(m_cancel, nullptr));
    }
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
    // Prepared statements live in the server's session and end with it; a name kept here would
    // point to nothing after a reconnect. m_writing and m_snapshot are left alone on purpose,
    // because handle() needs them to tell that an open transaction was lost.
    m_prepared.clear();
    m_reads = 0;
    m_beginPending = false;
    m_ahead.clear();
}

void PgConnection::connect() {
    const QByteArray uri = location().toUtf8();
    QString why;
    const std::optional<Target> target = targetOf(uri, why);
    if (!target)
        throw DatabaseError(
            QStringLiteral("O endereço do banco de dados não é válido (%1).").arg(why));
    m_server = serverName(target->host, target->port, target->dbname);
    if (target->hasPassword)
        throw DatabaseError(QStringLiteral("O endereço do banco de dados não pode trazer a senha. "
                                           "Guarde-a no arquivo ~/.pgpass (ou em PGPASSFILE) ou "
                                           "informe-a quando o Caixolo pedir."));
    // Ours unless the URI says otherwise: TLS verified for a server on the network, and
    // keepalives that tell a vanished server or network within seconds.
    const bool verifies = target->sslmode.isEmpty() && !sslModeOf(*target).isEmpty();
    // The password that worked for this object comes first, so a reconnect does not ask again; the
    // shared one serves a connection that has none yet.
    if (m_password.isEmpty()) m_password = rememberedPassword(location());
    // Attempts 0, 1 and 2 may each end in a question to the clerk; attempt 3 tries the third
    // answer, and its failure is reported. That makes four tries at most.
    for (int attempt = 0;; ++attempt) {
        std::vector<const char *> keywords, values;
        const auto set = [&](const char *keyword, const char *value) {
            keywords.push_back(keyword);
            values.push_back(value);
        };
        // The order of the calls is what decides: settings placed before dbname yield to the same
        // ones in the URI, and those after it, such as client_encoding, overrule the URI. The
        // decoding relies on UTF-8.
        if (verifies) set("sslmode", "verify-full");
        set("connect_timeout", "10");
        set("keepalives", "1");
        set("keepalives_idle", "5");
        set("keepalives_interval", "2");
        set("keepalives_count", "3");
        set("tcp_user_timeout", "15000");
        // Of the servers a URI names, the one that takes writes, unless the URI says otherwise.
        set("target_session_attrs", "read-write");
        set("dbname", uri.constData());
        set("application_name", "caixolo");
        set("client_encoding", "UTF8");
        set("password", m_password.isEmpty() ? nullptr : m_password.constData());
        set(nullptr, nullptr);
        m_conn = PQconnectdbParams(keywords.data(), values.data(), 1);
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
            rememberPassword(location(), m_password);
            // A URI may set target_session_attrs itself and so lead to a standby, which connects
            // without an error; hence the second look.
            if (takesWrites(m_conn)) break;
            close();
            throw DatabaseError(standbyText(m_server));
        }
        // A password wanted and none given, or the one given refused: the clerk is asked.
        const bool wanted = m_conn && PQconnectionNeedsPassword(m_conn);
        // "Wanted" means that the server asked and libpq had nothing to give. "Refused" means that
        // a password was used, be it the clerk's or one from the password file, and the connection
        // still failed.
        const bool refused = m_conn && !wanted && PQconnectionUsedPassword(m_conn);
        const bool asks = wanted || refused;
        // The message belongs to the connection object, so it is copied before close() frees it.
        why = m_conn ? engineWords(PQerrorMessage(m_conn)) : QString();
        close();
        // Forgotten only if it is the one just tried: another connection may have stored a newer
        // one meanwhile.
        if (!m_password.isEmpty() && rememberedPassword(location()) == m_password)
            rememberPassword(location(), {}); // refused now: asked again
        m_password.clear();
        if (asks && canAsk() && attempt < 3) {
            const auto password = passwordPrompt()(m_server, refused);
            if (!password)
                throw DatabaseError(QStringLiteral("A conexão com o servidor de banco de dados "
                                                   "%1 foi cancelada.")
                                        .arg(m_server));
            m_password = password->toUtf8();
            continue;
        }
        // Only when verify-full was our choice. With a mode given in the URI or environment, this
        // advice would not fit, and the general text below carries libpq's words.
        if (verifies && aboutTls(why))
            throw DatabaseError(
                QStringLiteral("O servidor de banco de dados %1 está na rede, e a conexão com ele "
                               "exige criptografia com o certificado do servidor verificado "
                               "(sslmode=verify-full), o que não foi possível (%2). Configure o "
                               "TLS do servidor com um certificado da autoridade certificadora "
                               "do escritório e instale o certificado dessa autoridade nesta "
                               "estação (~/.postgresql/root.crt, ou sslrootcert no endereço); ou "
                               "informe outro sslmode no endereço (por exemplo "
                               "?sslmode=require), que o Caixolo mostra no título da janela.")
                    .arg(m_server, why));
        // The probe is one more connection attempt, so it is not made when a password was the
        // obstacle.
        if (!asks && onlyStandbys(uri, m_password, verifies))
            throw DatabaseError(standbyText(m_server));
        throw DatabaseError(QStringLiteral("O servidor de banco de dados %1 não pôde ser "
                                           "alcançado; verifique o endereço, a rede e a senha, e "
                                           "tente de novo (%2).")
                                .arg(m_server, why));
    }
    // libpq would otherwise print the server's notices on the standard error stream.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    {
        // Taken anew at each connect, since it identifies one server session; under the lock,
        // because interrupt() may run at any moment.
        const std::lock_guard lock(m_cancelMutex);
        m_cancel = PQgetCancel(m_conn);
    }
    // ISO dates keep the server's text form equal to what isoDate() writes. Both limits are in
    // milliseconds: 60 s is sent as 60000, and a lock wait of 10 s as 10000.
    if (m_statements == Statements::Bounded)
        runPlain(QStringLiteral("SET DateStyle = ISO, YMD; SET statement_timeout = %1; SET "
                                "lock_timeout = %2")
                     .arg(kStatementTimeoutSeconds * 1000)
                     .arg(g_lockWaitSeconds * 1000)
                     .toLatin1()
                     .constData());
    else
        runPlain("SET DateStyle = ISO, YMD");
    // A database that fails the check must not stay connected, or the next handle() would find an
    // open connection and use it unchecked.
    try {
        checkTables();
    } catch (const DatabaseError &e) {
        close();
        throw DatabaseError(QStringLiteral("O banco de dados %1 não pôde ser aberto: %2 Nada foi "
                                           "alterado.")
                                .arg(m_server, e.message()));
    }
}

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
        // Columns are gathered by table in whatever order the server lists them; both sides are
        // sorted before they are compared.
        for (int r = 0; r < columns.rowCount(); ++r)
            found[columns.text(r, 0)] << columns.text(r, 1);
        // These tables must all exist, because an absent one has no columns and so differs from
        // its declaration. The added ones are compared only if the database already has them.
        std::vector<Table> checked = schema::tables();
        for (const Table &t : schema::addedTables())
            if (found.contains(t.name.toLower())) checked.push_back(t);
        for (const Table &t : checked) {
            // Each table has a rowid that its declaration does not list. A table declared with A
            // and B must show exactly a, b and rowid.
            QStringList declared{QStringLiteral("rowid")};
            for (const Column &c : t.columns)
                declared << c.name.toLower();
            declared.sort();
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
    // Reached only by what is neither foreign nor newer. A complete bank skips this; the rest gets
    // its tables here, with the rights asked for before anything is created.
    if (contents != schema::Contents::Bank || schema::lacksParts(*this)) {
        serverroles::requireTableRights(*this);
        schema::create(*this);
        serverroles::handOver(*this);
    }
    keepHistory(); // from now on every write transaction records and seals its history
}

pg_conn *PgConnection::handle() {
    // Only with no write, snapshot or cursor read under way: recoverIdle() rolls back whatever
    // transaction it finds, and here that can only be a leftover. The pointer may change from one
    // call to the next, so it should not be kept across them.
    if (m_conn && !m_writing && !m_snapshot && m_reads == 0) recoverIdle();
    if (!m_conn) {
        // What the write or the snapshot did so far went with the connection.
        if (m_writing || m_snapshot) throw DatabaseError(lostText(m_server));
        connect();
    }
    return m_conn;
}

void PgConnection::recoverIdle() {
    // What the server sent meanwhile is read first: an end (a backend terminated) shows so.
    pollfd ready{PQsocket(m_conn), POLLIN, 0};
    // A timeout of 0 looks without waiting. Without this read, a connection the server has closed
    // would still pass for good, and the next statement would fail instead of reconnecting.
    if (ready.fd >= 0 && ::poll(&ready, 1, 0) > 0) PQconsumeInput(m_conn);
    if (PQstatus(m_conn) == CONNECTION_OK && PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF &&
        !PQisBusy(m_conn)) {
        const PGTransactionStatusType state = PQtransactionStatus(m_conn);
        if (state == PQTRANS_IDLE) return;
        // A transaction that nobody here claims any more, open or already failed, would swallow
        // the next statements without ever committing them.
        if (state == PQTRANS_INTRANS || state == PQTRANS_INERROR) {
            const Result ended(PQexec(m_conn, "ROLLBACK"));
            if (PQtransactionStatus(m_conn) == PQTRANS_IDLE) return;
        }
    }
    // A broken, busy or still piped connection, or one whose ROLLBACK did not help, is dropped;
    // handle() then connects anew.
    close();
}

// Waits in poll() and not inside PQgetResult(), so that the waiting note can be shown meanwhile.
// It returns without an error even when the connection breaks: the caller's PQgetResult() reports
// that.
void PgConnection::awaitAnswer() {
    QElapsedTimer waited;
    waited.start();
    bool noticed = false;
    while (PQisBusy(m_conn)) {
        pollfd ready{PQsocket(m_conn), POLLIN, 0};
        if (ready.fd < 0) return;
        // The first wait lasts only what is left of the 300 ms: woken after 100 ms, it waits 200
        // more. Once the note was due, -1 waits without a limit.
        const int timeout =
            noticed ? -1 : int(std::max<qint64>(0, kWaitNoticeAfterMs - waited.elapsed()));
        const int n = ::poll(&ready, 1, timeout);
        // A signal broke the wait, not the connection; the remaining time is worked out again.
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            noticed = true;
            // Windows may be touched on their own thread only, so elsewhere the wait simply goes
            // on.
            if (waitNotice() && onWindowsThread()) waitNotice()();
            continue;
        }
        if (n < 0 || PQconsumeInput(m_conn) == 0) return; // broken: the result tells
    }
}

// Reads until libpq gives null, because it takes no new command before that; the first result is
// kept and the others are cleared. When nothing was sent, the result is null, whose status counts
// as an error, and fail() uses the connection's own message.
PgConnection::Result PgConnection::answer(bool sent) {
    Result first(nullptr);
    if (!sent) return first;
    for (;;) {
        awaitAnswer();
        PGresult *r = PQgetResult(m_conn);
        if (!r) break;
        if (!first.get())
            first = Result(r);
        else
            PQclear(r);
    }
    return first;
}

namespace {

bool inName(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Where the text that starts at i and is no statement ends: a comment ("--" to the end of the
// line, "/* */" nested as the server nests them) or a dollar-quoted body ("$$...$$",
// "$tag$...$tag$"); i when none starts there.
qsizetype skipped(const QString &sql, qsizetype i) {
    const QStringView rest = QStringView(sql).mid(i);
    if (rest.startsWith(u"--")) {
        // The line break itself is not skipped, so the caller copies it and the comment still ends
        // there.
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? sql.size() : end;
    }
    if (rest.startsWith(u"/*")) {
        int depth = 0;
        for (qsizetype j = i; j + 1 < sql.size(); ++j) {
            const QStringView two = QStringView(sql).mid(j, 2);
            if (two == u"/*") {
                ++depth;
                ++j;
            } else if (two == u"*/") {
                ++j;
                if (--depth == 0) return j + 1;
            }
        }
        return sql.size();
    }
    // A '$' right after a name's character belongs to that name, as in "a$b$", and opens no body.
    if (sql[i] != u'$' || (i > 0 && inName(sql[i - 1]))) return i;
    // A tag is a name that does not start with a digit ("$1" is a parameter).
    qsizetype j = i + 1;
    if (j < sql.size() && (sql[j].isLetter() || sql[j] == u'_'))
        while (j < sql.size() && inName(sql[j]) && sql[j] != u'$')
            ++j;
    // "$1" ends here, since a digit starts no tag. For "$$" the loop above does not move, and j is
    // already at the second '$'.
    if (j >= sql.size() || sql[j] != u'$') return i;
    // The tag with both its dollar signs, so "$f$" is closed by "$f$" only and a "$$" inside is
    // plain text.
    const QStringView tag = QStringView(sql).mid(i, j - i + 1);
    const qsizetype end = sql.indexOf(tag, j + 1);
    return end < 0 ? sql.size() : end + tag.size();
}

// The statement with each of SQLite's '?' and '?N' marks outside quotes, comments and
// dollar-quoted bodies written by `mark` from its number.
QString rewriteMarks(const QString &sql, const std::function<QString(int)> &mark) {
    QString out;
    out.reserve(sql.size() + 16);
    int largest = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            // A doubled quote, as in 'it''s', closes and reopens at once, which gives the same
            // text without a case of its own.
            if (c == quote) quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (const qsizetype end = skipped(sql, i); end > i) {
            out += QStringView(sql).mid(i, end - i);
            // One less than the end, because the loop adds one.
            i = end - 1;
        } else if (c == u'?') {
            qsizetype j = i + 1;
            while (j < sql.size() && sql[j].isDigit())
                ++j;
            // SQLite's numbering: a bare '?' takes one more than the largest number so far. "? ?5
            // ?" therefore becomes 1, 5 and 6.
            const int n = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : largest + 1;
            largest = std::max(largest, n);
            out += mark(n);
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

bool isWholeNumber(const QVariant &v) {
    // Booleans and doubles are left out on purpose: withNumbers() may write only values whose text
    // is digits with perhaps a sign.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

QString PgConnection::dollarMarks(const QString &sql) {
    return rewriteMarks(sql, [](int n) { return u'$' + QString::number(n); });
}

std::optional<QString> PgConnection::withNumbers(const QString &sql,
                                                 const QVariantList &parameters) {
    // COPY takes no parameters, so the values have to stand in the text. Whole numbers need no
    // escaping between quotes; with anything else there is no statement, and copyRows() reads
    // through a cursor.
    for (const QVariant &p : parameters)
        if (!p.isNull() && !isWholeNumber(p)) return std::nullopt;
    // For "a = ?" and the value 7 this gives "a = '7'". A mark beyond the end of the list finds an
    // invalid QVariant and becomes NULL.
    return rewriteMarks(sql, [&](int n) {
        // Untyped, as a parameter is, so that the statement gives it its type.
        const QVariant &p = parameters.value(n - 1);
        return p.isNull() ? QStringLiteral("NULL") : u'\'' + p.toString() + u'\'';
    });
}

// Each path ends in a throw, so callers need no return after it. A null result is allowed: the
// words then come from the connection.
void PgConnection::fail(PGresult *result, const QString &what) {
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = state ? QByteArray(state) : QByteArray();
    // Copied first, since close() below frees the connection the message may belong to.
    const QString words =
        engineWords(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
    // Besides a broken connection, the codes of class 08 and of a server that is shutting down or
    // not yet accepting mean that the session is gone. It is closed, so the next use connects
    // again.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || code.startsWith("08") || code == "57P01" ||
        code == "57P02" || code == "57P03") {
        close();
        throw DatabaseError(lostText(m_server));
    }
    if (code == "55P03")
        throw DatabaseError(QStringLiteral("%1: os registros estão presos por outra conexão com o "
                                           "banco de dados %2 (outro caixa ou programa) há mais "
                                           "de %3 s; nada foi gravado. Tente de novo em "
                                           "instantes e, se continuar, chame o administrador.")
                                .arg(what, m_server)
                                .arg(g_lockWaitSeconds.load()));
    // The server gives the same code for its time limit and for a cancel from interrupt(). The
    // exchange tells them apart and clears the mark; a cancel that was asked for goes on to the
    // general message.
    if (code == "57014" && !m_interrupted.exchange(false))
        throw DatabaseError(QStringLiteral("%1: a operação passou do tempo limite de %2 s no "
                                           "banco de dados %3 e foi interrompida; nada foi "
                                           "gravado. Tente de novo e, se continuar, chame o "
                                           "suporte.")
                                .arg(what)
                                .arg(kStatementTimeoutSeconds)
                                .arg(m_server));
    // A conflict or deadlock with another session: the same write may succeed when done again, so
    // it has an exception type of its own.
    if (code == "40001" || code == "40P01")
        throw TransientError(QStringLiteral("%1: outro caixa gravava os mesmos registros ao mesmo "
                                            "tempo; nada foi gravado. Tente de novo (%2).")
                                 .arg(what, words));
    // Must stay ahead of the test for class 23, which would take this code too and lose the
    // duplicate's own type.
    if (code == "23505")
        throw DuplicateError(QStringLiteral("%1: o banco de dados %2 já tem um registro com o "
                                            "mesmo código; use outro código (%3).")
                                 .arg(what, m_server, words));
    QString sentence;
    if (code.startsWith("23") || code.startsWith("22"))
        sentence = QStringLiteral("o banco de dados %1 não aceita um dos valores; confira os "
                                  "dados e tente de novo");
    else if (code == "42501") // the server's refusal of what the role may not do
        throw DatabaseError(QStringLiteral("%1: o papel \"%2\" não tem permissão para isso no "
                                           "banco de dados %3; peça-a ao administrador (%4).")
                                .arg(what, QString::fromUtf8(PQuser(m_conn)), m_server, words));
    else if (code.startsWith("28"))
        sentence = QStringLiteral("o acesso ao banco de dados %1 foi negado; peça permissão ao "
                                  "administrador e tente de novo");
    else if (code.startsWith("53"))
        sentence = QStringLiteral("o servidor do banco de dados %1 está sem espaço ou memória; "
                                  "chame o administrador");
    else
        sentence = QStringLiteral("o banco de dados %1 recusou a operação; tente de novo e, se o "
                                  "erro continuar, chame o suporte");
    throw DatabaseError(QStringLiteral("%1: %2 (%3).").arg(what, sentence.arg(m_server), words));
}

// Does not send a BEGIN that is held back, so within a write transaction joinWrite() has to come
// first, as in readRows().
PgConnection::Result PgConnection::runPlain(const char *sql) {
    Result r(PQexec(handle(), sql));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r.get(), QStringLiteral("O banco de dados não pôde ser usado"));
    return r;
}

const QByteArray &PgConnection::prepared(const QString &sql) {
    // Comes before the lookup: reconnecting empties m_prepared, and a name found earlier would
    // belong to the old session.
    pg_conn *conn = handle();
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end()) {
        // Entries are removed only all together, in close(), so the size gives a name not yet used
        // in this session: caixolo_0, caixolo_1 and so on.
        const QByteArray name = "caixolo_" + QByteArray::number(qulonglong(m_prepared.size()));
        Result made(
            PQprepare(conn, name.constData(), dollarMarks(sql).toUtf8().constData(), 0, nullptr));
        if (PQresultStatus(made.get()) != PGRES_COMMAND_OK)
            fail(made.get(), QStringLiteral("O banco de dados recusou a consulta"));
        it = m_prepared.emplace(sql, name).first;
    }
    // A reference into m_prepared, which close() empties.
    return it->second;
}

void PgConnection::joinWrite() {
    // An empty list still carries what is held back. This is for statements that do not go through
    // the pipeline themselves and need the transaction open already.
    if (m_beginPending) pipelined({}, 0, QStringLiteral("A gravação não pôde ser começada"));
}

std::vector<PgConnection::Result> PgConnection::together(const std::vector<Prepared> &statements,
                                                         int format, const QString &what,
                                                         size_t &held) {
    // What the write transaction begun held back: its BEGIN and the statements run ahead.
    const std::vector<Statement> ahead = std::exchange(m_ahead, {});
    std::vector<Parameters> aheadValues;
    // Room for all from the start, so no Parameters object moves while the entries of the list
    // below point into it.
    aheadValues.reserve(ahead.size());
    std::vector<Prepared> all;
    if (std::exchange(m_beginPending, false)) all.push_back({{}, 0, nullptr, "BEGIN"});
    for (const auto &[sql, values] : ahead) {
        const Parameters &p = aheadValues.emplace_back(values);
        // Prepared here, before pipeline mode begins, because PQprepare waits for its answer and
        // libpq refuses such calls within a pipeline.
        all.push_back({prepared(sql), p.count(), p.values.data()});
    }
    // How many leading results are not the caller's own. A BEGIN with two statements run ahead
    // gives 3, so the caller's first result is number 3.
    held = all.size();
    all.insert(all.end(), statements.begin(), statements.end());
    pg_conn *conn = handle();
    // Once one step fails, the && keeps the remaining statements from being sent.
    bool sent = PQenterPipelineMode(conn) == 1;
    for (const Prepared &s : all)
        sent = sent && (s.text ? PQsendQueryParams(conn, s.text, 0, nullptr, nullptr, nullptr,
                                                   nullptr, format)
                               : PQsendQueryPrepared(conn, s.name.constData(), s.count, s.values,
                                                     nullptr, nullptr, format)) == 1;
    if (!sent || PQpipelineSync(conn) != 1) {
        close(); // the connection cannot take the statements: it is gone
        fail(nullptr, what);
    }
    // Each query's result ends with a null; the sync's result ends the pipeline.
    const size_t queries = all.size();
    std::vector<Result> results;
    for (size_t ended = 0; ended <= queries;) {
        awaitAnswer();
        PGresult *r = PQgetResult(conn);
        if (!r) {
            // Guards against waiting for a sync that cannot come: the connection broke, or more
            // nulls arrived than queries were sent.
            if (++ended > queries || PQstatus(conn) != CONNECTION_OK) break;
            continue;
        }
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        results.emplace_back(r);
    }
    // A pipeline that did not end as sent leaves the connection in no known state: whatever the
    // results say, what it held is lost, and the next use connects again.
    if (PQexitPipelineMode(conn) != 1) close();
    // Fills up so that result i belongs to statement i even after a break; the null ones count as
    // failed.
    while (results.size() < queries)
        results.emplace_back(nullptr);
    return results;
}

std::vector<PgConnection::Result> PgConnection::pipelined(const std::vector<Prepared> &statements,
                                                          int format, const QString &what) {
    size_t held = 0;
    std::vector<Result> results = together(statements, format, what, held);
    // The first failure is told: the statements after it did not run.
    for (size_t i = 0; i < results.size(); ++i)
        if (!succeeded(results[i].get()))
            fail(results[i].get(),
                 i < held ? QStringLiteral("A gravação não pôde ser começada") : what);
    // From here the first result is the caller's first statement, which run() relies on when it
    // takes [0].
    results.erase(results.begin(), results.begin() + qsizetype(held));
    return results;
}

PgConnection::Result PgConnection::run(const QString &sql, const QVariantList &parameters,
                                       bool binaryResult) {
    const Parameters p(parameters);
    // Chosen from the start of the text as written, so a statement has to begin with the keyword
    // itself, in capitals.
    const QString what =
        sql.startsWith(QLatin1String("SELECT")) || sql.startsWith(QLatin1String("DECLARE"))
            ? QStringLiteral("O banco de dados não pôde ser lido")
            : QStringLiteral("O banco de dados recusou a gravação");
    const int format = binaryResult ? 1 : 0;
    // Each of these is sent once and not kept prepared: a cursor's text carries its query and
    // name, and would add another entry to m_prepared.
    const bool keep =
        !sql.startsWith(QLatin1String("DECLARE")) && !sql.startsWith(QLatin1String("CREATE"));
    // The first statement of a write goes together with its BEGIN, which prepared() leaves held
    // back while it prepares the text.
    if (keep && m_beginPending)
        return std::move(pipelined({{prepared(sql), p.count(), p.values.data()}}, format, what)[0]);
    Result r(nullptr);
    if (keep) {
        // Called before m_conn is read below, because it may connect anew and change the pointer.
        const QByteArray &name = prepared(sql);
        r = answer(PQsendQueryPrepared(m_conn, name.constData(), p.count(), p.values.data(),
                                       nullptr, nullptr, format) == 1);
    } else {
        joinWrite();
        r = answer(PQsendQueryParams(handle(), dollarMarks(sql).toUtf8().constData(), p.count(),
                                     nullptr, p.values.data(), nullptr, nullptr, format) == 1);
    }
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r.get(), what);
    return r;
}

namespace {

int changedRows(PGresult *r) {
    // libpq gives an empty text for commands that count no rows; that becomes 0.
    const char *changed = PQcmdTuples(r);
    return changed && *changed ? QByteArray(changed).toInt() : 0;
}

// A row write on its own still runs in a write transaction, so that its history rows say who
// wrote them and are sealed.
template <typename Write> auto inWriteOfItsOwn(Connection &connection, Write &&write) {
    // The commit is reached only if the write returned; an exception passes it by.
    Connection::WriteTransaction transaction(connection);
    auto result = write();
    transaction.commit();
    return result;
}

} // namespace

bool PgConnection::writesAlone(const QString &sql) const {
    // Also what ends the recursion of execute() and insert(): inside the transaction opened for
    // them, this answers false.
    if (inWriteTransaction()) return false;
    const QString verb = sql.trimmed().section(u' ', 0, 0).toUpper();
    // WITH counts as a write because it may lead into one; a WITH that only reads gets a
    // transaction too.
    return verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") ||
           verb == QLatin1String("DELETE") || verb == QLatin1String("WITH");
}

int PgConnection::execute(const QString &sql, const QVariantList &parameters) {
    if (writesAlone(sql)) return inWriteOfItsOwn(*this, [&] { return execute(sql, parameters); });
    return changedRows(run(sql, parameters).get());
}

std::vector<int> PgConnection::executeAll(const std::vector<Statement> &statements) {
    std::vector<Parameters> parameters;
    // Keeps the Parameters objects in place while the prepared entries point into them.
    parameters.reserve(statements.size());
    std::vector<Prepared> prepared;
    for (const auto &[sql, values] : statements) {
        const Parameters &p = parameters.emplace_back(values);
        prepared.push_back({this->prepared(sql), p.count(), p.values.data()});
    }
    std::vector<int> changed;
    for (const Result &r :
         pipelined(prepared, 0, QStringLiteral("O banco de dados recusou a gravação")))
        changed.push_back(changedRows(r.get()));
    // One count for each statement, in the order given. A failure throws before any count is
    // returned.
    return changed;
}

namespace {

// An INSERT of one row's VALUES (...) given many rows a statement, and the statements sent
// together through the pipeline; the rows that wait are sent by finish().
class BatchedWriter : public Connection::RowWriter {
public:
    BatchedWriter(Connection &connection, const QString &sql) : m_connection(connection) {
        // "INSERT INTO t (a, b) VALUES (?, ?)" is split after the 8 characters of " VALUES ": the
        // head keeps them, and the row is "(?, ?)". The marks must be bare, since a repeated "?1"
        // would name the first row's value every time.
        const qsizetype values = sql.lastIndexOf(QStringLiteral(" VALUES "));
        m_head = sql.left(values + 8);
        m_row = sql.mid(values + 8);
        const qsizetype marks = std::max<qsizetype>(1, m_row.count(u'?'));
        // Two marks would allow 15000 rows and are held to 1000; 60 marks give 500. At least one
        // row always fits a statement, and at least one mark is assumed, so nothing is divided by
        // zero.
        m_rowsPerStatement = int(std::clamp<qsizetype>(kParameters / marks, 1, 1000));
    }
    void add(const QVariantList &parameters) override {
        m_parameters << parameters;
        // The list holds the rows' values one after another, so each call must bring exactly as
        // many as the row has marks.
        if (++m_rows == m_rowsPerStatement) endStatement();
        if (m_statements.size() == kStatementsPerTrip) send();
    }
    void finish() override {
        // The rest is first made into a shorter statement, then sent; with nothing waiting, both
        // calls do nothing.
        endStatement();
        send();
    }

private:
    static constexpr qsizetype kParameters = 30000; // of the 65,535 a statement takes
    static constexpr size_t kStatementsPerTrip = 8;

    void endStatement() {
        if (m_rows == 0) return;
        QStringList rows;
        for (int i = 0; i < m_rows; ++i)
            rows << m_row;
        // Full batches all have the same text, so prepared() makes it once and reuses it; only a
        // shorter last batch brings a new one.
        m_statements.push_back({m_head + rows.join(QStringLiteral(", ")), m_parameters});
        m_parameters.clear();
        m_rows = 0;
    }
    void send() {
        if (m_statements.empty()) return;
        std::vector<Connection::Statement> statements;
        // Emptied before the call, so statements that fail are not sent a second time by a later
        // add() or finish().
        statements.swap(m_statements);
        m_connection.executeAll(statements);
    }

    Connection &m_connection;
    QString m_head, m_row;
    int m_rowsPerStatement;
    int m_rows = 0;
    QVariantList m_parameters;
    std::vector<Connection::Statement> m_statements;
};

} // namespace

std::unique_ptr<Connection::RowWriter> PgConnection::rowWriter(const QString &sql) {
    if (m_bulk) return copyWriter(sql);
    return std::make_unique<BatchedWriter>(*this, sql);
}

qint64 PgConnection::insert(const QString &sql, const QVariantList &parameters) {
    if (writesAlone(sql)) return inWriteOfItsOwn(*this, [&] { return insert(sql, parameters); });
    // The RETURNING is appended to the text as it stands, so the INSERT must not end in a
    // semicolon or have one of its own.
    const Result r = run(sql + QStringLiteral(" RETURNING rowid"), parameters);
    // Also catches an INSERT that ran without an error and wrote no row.
    if (PQntuples(r.get()) != 1)
        throw DatabaseError(
            QStringLiteral("O banco de dados %1 não gravou o registro.").arg(m_server));
    return valueOf(r.get(), 0, 0).toLongLong();
}

std::optional<std::vector<QVariant>> PgConnection::readRow(const QString &sql,
                                                           const QVariantList &parameters) {
    const Result r = run(sql, parameters);
    // No row is nullopt, unlike a row whose cells are all null. Rows after the first are ignored.
    if (PQntuples(r.get()) == 0) return std::nullopt;
    std::vector<QVariant> row;
    row.reserve(size_t(PQnfields(r.get())));
    for (int i = 0; i < PQnfields(r.get()); ++i)
        row.push_back(valueOf(r.get(), 0, i));
    return row;
}

// Read in batches through a cursor, so that neither libpq nor the server holds the whole result;
// in binary when every column's binary form is one decoded here (no number to parse, no date to
// write on the server), else as texts.
void PgConnection::readRows(const QString &sql, const QVariantList &parameters,
                            RowBlock::Appender &rows) {
    // A held BEGIN has to be on the server before the status is asked; otherwise this read would
    // take the connection for idle and open a transaction of its own.
    joinWrite();
    const bool own = PQtransactionStatus(handle()) == PQTRANS_IDLE;
    if (own) runPlain("BEGIN");
    // Raised before the next call of handle(), which would otherwise take the transaction just
    // begun for a leftover and roll it back. The depth also names the cursor, so a read started
    // within another gets caixolo_read_1 beside caixolo_read_0.
    const int depth = m_reads++;
    const QByteArray cursor = "caixolo_read_" + QByteArray::number(depth);
    try {
        run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2")
                .arg(QString::fromLatin1(cursor), sql),
            parameters);
        // Describes the cursor before the first FETCH, because the columns' types decide the
        // format to fetch in.
        const Result described(PQdescribePortal(m_conn, cursor.constData()));
        if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
            fail(described.get(), QStringLiteral("O banco de dados não pôde ser lido"));
        const std::vector<Kind> kinds = kindsOf(described.get());
        startRows(described.get(), rows);
        const int first = rows.withKey() ? 1 : 0;
        const int columns = int(kinds.size());
        const bool binary = std::all_of(kinds.begin(), kinds.end(), readsBinary);
        const QByteArray fetch =
            "FETCH FORWARD " + QByteArray::number(kFetchRows) + " FROM " + cursor;
        const auto append = binary ? appendBinary : appendText;
        for (;;) {
            // PQexecParams, though there are no parameters, because PQexec cannot ask for binary
            // results.
            const Result r(PQexecParams(m_conn, fetch.constData(), 0, nullptr, nullptr, nullptr,
                                        nullptr, binary ? 1 : 0));
            PGresult *res = r.get();
            if (PQresultStatus(res) != PGRES_TUPLES_OK)
                fail(res, QStringLiteral("O banco de dados não pôde ser lido"));
            const int n = PQntuples(res);
            for (int row = 0; row < n; ++row) {
                if (first) {
                    const char *key = PQgetvalue(res, row, 0);
                    const int length = PQgetlength(res, row, 0);
                    rows.key(binary ? binaryWhole(key, length) : wholeNumber(key, length));
                }
                for (int i = first; i < columns; ++i) {
                    if (PQgetisnull(res, row, i))
                        rows.null();
                    else
                        append(rows, kinds[size_t(i)], PQgetvalue(res, row, i),
                               PQgetlength(res, row, i));
                }
                rows.endRow();
            }
            // 40000 rows take three fetches, the last of them empty.
            if (n < kFetchRows) break;
        }
        runPlain(("CLOSE " + cursor).constData());
        if (own) runPlain("COMMIT");
    } catch (...) {
        m_reads = depth;
        // Sent directly: runPlain() could connect anew or throw over the first error. A
        // transaction that was open before is left to whoever began it.
        if (own && m_conn) PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
    m_reads = depth;
}

namespace {

[[noreturn]] void unexpectedCopy() {
    throw DatabaseError(QStringLiteral("O banco de dados não pôde ser lido: o servidor mandou os "
                                       "registros num formato inesperado."));
}

// COPY's binary stream: its header, then each row as a field count and each field as its length
// (-1 for null) and its bytes, big-endian; a count of -1 ends it. The server sends one row a
// message, the header with the first.
class CopyStream {
public:
    // The rows of one message; false once the stream's end has come.
    template <typename Row> bool rows(const char *p, int n, Row &&row) {
        const char *end = p + n;
        if (!m_started) {
            static const char signature[] = "PGCOPY\n\377\r\n";
            if (n < 19 || std::memcmp(p, signature, 11) != 0) unexpectedCopy();
            // The header has 19 bytes at least: 11 of signature, 4 of flags and, from byte 15, the
            // length of an extension that is skipped unread.
            const qint32 extension = qFromBigEndian<qint32>(p + 15);
            p += 19 + std::max(extension, 0);
            m_started = true;
        }
        while (p < end) {
            // Every length is checked against what is left of the message before it is read, so a
            // broken stream ends in an error and not in a read beyond the buffer.
            if (end - p < 2) unexpectedCopy();
            const qint16 fields = qFromBigEndian<qint16>(p);
            p += 2;
            if (fields < 0) return false;
            m_fields.clear();
            for (int i = 0; i < fields; ++i) {
                if (end - p < 4) unexpectedCopy();
                const qint32 length = qFromBigEndian<qint32>(p);
                p += 4;
                if (length > end - p) unexpectedCopy();
                // The pointer tells null from empty: an empty text has a pointer and length 0, a
                // null field has no pointer.
                m_fields.emplace_back(length < 0 ? nullptr : p, std::max(length, 0));
                p += std::max(length, 0);
            }
            row(m_fields);
        }
        return true;
    }

private:
    bool m_started = false;
    // Points into the message being read, so it holds only during the call of row(); reused to
    // spare an allocation for each row.
    std::vector<std::pair<const char *, int>> m_fields; // null for a null field
};

} // namespace

Connection::RowStreamOpener PgConnection::rowStreamOpener() const {
    // Takes a copy of the address and not this object, so the opener can be used after the
    // connection is gone.
    return [uri = location()]() -> std::unique_ptr<RowStream> { return PgRowStream::open(uri); };
}

void PgConnection::copyRows(const QString &sql, const QVariantList &parameters,
                            RowBlock::Appender &rows) {
    const std::optional<QString> statement = withNumbers(sql, parameters);
    if (!statement) return readRows(sql, parameters, rows);
    joinWrite();
    const QByteArray &name = prepared(sql);
    // Read after joinWrite() and prepared(), either of which may connect anew. From here on
    // handle() is not called, as nothing else may use the connection while COPY runs.
    pg_conn *conn = m_conn;
    // The columns' names and types, from the statement prepared once.
    const Result described(PQdescribePrepared(conn, name.constData()));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        fail(described.get(), QStringLiteral("O banco de dados não pôde ser lido"));
    const std::vector<Kind> kinds = kindsOf(described.get());
    // Decided before startRows(), so that readRows() finds the appender not yet started.
    if (!std::all_of(kinds.begin(), kinds.end(), readsBinary))
        return readRows(sql, parameters, rows);
    startRows(described.get(), rows);
    const int first = rows.withKey() ? 1 : 0;
    const int columns = int(kinds.size());

    const QByteArray copy = "COPY (" + statement->toUtf8() + ") TO STDOUT (FORMAT binary)";
    {
        const Result started(PQexec(conn, copy.constData()));
        // Success here is the COPY state and not the usual command status; the command's own
        // result comes only after the last row.
        if (PQresultStatus(started.get()) != PGRES_COPY_OUT)
            fail(started.get(), QStringLiteral("O banco de dados não pôde ser lido"));
    }
    CopyStream stream;
    const auto row = [&](const std::vector<std::pair<const char *, int>> &fields) {
        // The appender needs exactly the described columns; a row with another count would shift
        // all the cells after it.
        if (int(fields.size()) != columns) unexpectedCopy();
        if (first) rows.key(binaryWhole(fields[0].first, fields[0].second));
        for (int i = first; i < columns; ++i) {
            if (fields[size_t(i)].first)
                appendBinary(rows, kinds[size_t(i)], fields[size_t(i)].first,
                             fields[size_t(i)].second);
            else
                rows.null();
        }
        rows.endRow();
    };
    try {
        for (;;) {
            char *buffer = nullptr;
            const int n = PQgetCopyData(conn, &buffer, 0);
            // Negative both at the regular end and on an error; the result read after the loop
            // tells which.
            if (n < 0) break;
            // Frees the message even when a row throws.
            const std::unique_ptr<char, void (*)(void *)> held(buffer, PQfreemem);
            stream.rows(buffer, n, row);
        }
    } catch (...) {
        // Broken off: the server stops sending, and the connection is ready again.
        interrupt();
        // Rows already on their way before the cancel took effect still have to be read, and then
        // the results up to null; until then libpq accepts no other command.
        for (char *buffer = nullptr; PQgetCopyData(conn, &buffer, 0) > 0; buffer = nullptr)
            PQfreemem(buffer);
        while (PGresult *r = PQgetResult(conn))
            PQclear(r);
        throw;
    }
    // Holds the outcome of the whole COPY: an error halfway shows only here, when rows have
    // already been appended.
    const Result ended(PQgetResult(conn));
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    if (PQresultStatus(ended.get()) != PGRES_COMMAND_OK)
        fail(ended.get(), QStringLiteral("O banco de dados não pôde ser lido"));
}

const Dialect &PgConnection::dialect() const {
    static const PgDialect dialect;
    return dialect;
}

std::shared_ptr<Connection> PgConnection::openAs(const QString &role) const {
    // A later user= in the URI's parameters takes the place of the one before the host.
    QString uri = location();
    // Encoded, so a role such as "ana maria" goes as ana%20maria and cannot end the parameter
    // early. The new address is also a new key for remembered passwords, so each role has its own.
    uri += uri.contains(u'?') ? u'&' : u'?';
    uri += QStringLiteral("user=") + QString::fromLatin1(QUrl::toPercentEncoding(role));
    return open(uri);
}

void PgConnection::rowidsTaken(const QString &table) {
    // Moves the rowid sequence past rows written with their own rowids. With a largest rowid of 57
    // the next is 58; for an empty table the value is 1 and not yet used, so the next is 1.
    run(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), coalesce(max(rowid), "
                       "1), max(rowid) IS NOT NULL) FROM %1")
            .arg(table),
        {table.toLower()});
}

bool PgConnection::inTransaction() {
    // A write whose BEGIN is still held back counts, though the server does not know of it yet.
    return m_beginPending || PQtransactionStatus(handle()) != PQTRANS_IDLE;
}

void PgConnection::beginRead() {
    // Every read until endRead() sees the data as of the same moment. The mark is set only after
    // the BEGIN succeeded: set earlier, handle() would report a lost snapshot where it should just
    // reconnect.
    runPlain("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    m_snapshot = true;
}

void PgConnection::endRead() {
    m_snapshot = false;
    // The snapshot wrote nothing, so rolling back ends it as well as a commit would.
    rollbackWrite();
}

void PgConnection::interrupt() {
    // Meant for other threads too, so it touches only the cancel handle and the atomic-style
    // exchange mark. The mark goes up before the cancel is sent, so that fail() finds it when the
    // statement's error arrives.
    const std::lock_guard lock(m_cancelMutex);
    char error[256];
    if (m_cancel) {
        m_interrupted = true;
        PQcancel(m_cancel, error, sizeof error);
    }
}

// The BEGIN goes with the transaction's first statement, a round trip less.
void PgConnection::beginWrite() {
    // Reconnects while there is still nothing to lose; once m_writing is set, a lost connection is
    // an error.
    handle();
    m_beginPending = true;
    m_writing = true;
}

void PgConnection::executeWithNext(const QString &sql, const QVariantList &parameters) {
    if (!m_beginPending) {
        execute(sql, parameters);
        return;
    }
    // Kept until the next statement, so a failure shows only there, worded as a write that could
    // not be started. After the BEGIN has gone out, the statement runs at once above.
    m_ahead.push_back({sql, parameters});
}

void PgConnection::commitWrite() {
    // A BEGIN still held back means no statement followed, so the server is told nothing and the
    // statements kept for the next one are dropped. If commit() throws, m_writing stays set until
    // rollbackWrite().
    if (!m_beginPending) commit();
    m_beginPending = false; // nothing written
    m_ahead.clear();
    m_writing = false;
}

void PgConnection::commitSealed() {
    commitWrite();
    // Asked for only after the commit succeeded, so the rows to seal are already visible to other
    // connections.
    ServerSealer::of(location()).request();
}

void PgConnection::commit() {
    const QString what = QStringLiteral("A gravação não pôde ser concluída");
    size_t held = 0;
    const std::vector<Result> results = together({{{}, 0, nullptr, "COMMIT"}}, 0, what, held);
    // Number 0 is the COMMIT itself, because commitWrite() comes here only when nothing is held
    // back.
    if (!succeeded(results[0].get())) {
        // together() may have closed the connection already; libpq reports a null one as bad, so
        // that case lands here too.
        if (PQstatus(m_conn) != CONNECTION_OK) {
            // The server may have kept the write before the answer was lost.
            close();
            throw DatabaseError(QStringLiteral("A conexão com o servidor de banco de dados %1 "
                                               "caiu enquanto a gravação era concluída: confira "
                                               "se ela foi feita antes de gravá-la de novo. A "
                                               "próxima ação conecta outra vez.")
                                    .arg(m_server));
        }
        fail(results[0].get(), what);
    }
    // A transaction an error had ended answers its COMMIT with ROLLBACK, and a success status.
    if (std::strcmp(PQcmdStatus(results[0].get()), "COMMIT") != 0)
        throw DatabaseError(QStringLiteral("O servidor de banco de dados %1 desfez a gravação; "
                                           "nada foi gravado.")
                                .arg(m_server));
}

// The seal runs in a transaction of its own that does not wait for the disk: a seal lost in a
// crash leaves its rows unsealed, and the next seal seals them.
qint64 PgConnection::sealHistory() {
    // Run outside a write transaction, the statement is a transaction by itself, and the setting
    // it makes ends with it.
    const qint64 sealed = valueOf(run(sealStatement(), {}).get(), 0, 0).toLongLong();
    // A seal of a whole bank (a copy) leaves as many dead rows behind: cleared at once.
    constexpr qint64 kManyRows = 100000;
    // The server refuses VACUUM inside a transaction block, so this method must not be called
    // within one.
    if (sealed > kManyRows) runPlain("VACUUM ANALYZE tblHistory");
    return sealed;
}

// Does not go through handle(), which could throw or connect anew. The answer is not checked: if
// the connection is gone, the server undoes the transaction by itself. A BEGIN never sent needs
// only the marks cleared.
void PgConnection::rollbackWrite() {
    m_beginPending = false;
    m_ahead.clear();
    m_writing = false;
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) PQclear(PQexec(m_conn, "ROLLBACK"));
}

} // namespace data
