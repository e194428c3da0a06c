// A bank on a PostgreSQL server: the browser's open against psql's COPY of the ledger, a durable
// posting against the same statements through bare libpq, and postings per second with 1, 2, 4
// and 8 clerks at once.
//
//   bench_server URI [POSTINGS]   (URI: a database holding the large bank, made with --copy-from)

#include "Harness.h"
#include "Windows.h"

#include "books/Posting.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/pg/ServerSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <vector>

using namespace bench;

namespace {

constexpr qint64 kAmountUnits = 1250000;

// The customers from the offset on, in rowid order.
QStringList customersFrom(data::Connection &connection, int offset, int n) {
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT CustomerID FROM tblCustomers ORDER BY rowid LIMIT ? OFFSET ?"),
              {n, offset});
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.text(r, 0);
    return out;
}

long long ledgerRows(const QString &uri) {
    return data::Connection::open(uri)
        ->readRow(QStringLiteral("SELECT count(*) FROM tblTransactions"))
        ->front()
        .toLongLong();
}

// A voucher code after every one the deposits hold, runs before this one's included.
qint64 nextCode(data::Connection &connection) {
    return connection
               .readRow(QStringLiteral("SELECT coalesce(max(CAST(TransactionID AS BIGINT)), 0) "
                                       "FROM tblDeposits"))
               ->front()
               .toLongLong() +
           1;
}

// The browser's read of the ledger alone, without the window: every column in blocks, the first
// a screenful, through a read on a connection of its own. args: URI
Result reader(const QStringList &args) {
    const auto connection = data::Connection::open(args[0]); // the window's, open already
    const Span span;
    data::BackgroundRead read(*connection, QStringLiteral("tblTransactions"),
                              data::schema::table(QStringLiteral("tblTransactions")).columnNames(),
                              4096, [] {});
    qint64 rows = 0;
    for (data::BackgroundRead::Arrived a = read.first();; a = read.wait()) {
        for (const data::RowBlock &b : a.blocks)
            rows += b.rowCount();
        if (!a.error.isEmpty()) {
            std::fprintf(stderr, "bench: read: %s\n", qPrintable(a.error));
            std::exit(1);
        }
        if (a.finished) break;
    }
    Result r = span.stop();
    r.extra["rows"] = double(rows);
    return r;
}

books::Voucher deposit(const QString &code, const QString &customer) {
    books::Voucher v;
    v.kind = books::Kind::Deposit;
    v.transactionId = code;
    v.customerId = customer;
    v.narration = QStringLiteral("DEPOSITO NO CAIXA");
    v.amount = QStringLiteral("125");
    v.mode = QStringLiteral("DINHEIRO");
    v.checkNo = QStringLiteral("N/A");
    v.dated = QDate::currentDate();
    return v;
}

// The same deposit as the three statements of a posting in one transaction through libpq, the
// account read before the clock starts as the window has it.
class BarePostings {
public:
    explicit BarePostings(const QString &uri) : m_conn(PQconnectdb(uri.toUtf8().constData())) {
        check(PQstatus(m_conn) == CONNECTION_OK, "connect");
        prepare("account", "SELECT AccountNo, Balance FROM tblBalances WHERE CustomerID = $1");
        prepare("voucher", "INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, "
                           "Narration, AmountDeposited, Mode, CheckNO, Dated) VALUES ($1, $2, $3, "
                           "'DEPOSITO NO CAIXA', $4, 'DINHEIRO', 'N/A', current_date)");
        prepare("ledger", "INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, "
                          "CheckNO, Dated, Debit, Mode, Credit, Balance) VALUES ($1, $2, "
                          "'DEPOSITO NO CAIXA', 'N/A', current_date, $3, 'DINHEIRO', 0, $4)");
        prepare("balance", "UPDATE tblBalances SET Balance = $1 WHERE CustomerID = $2");
    }
    ~BarePostings() { PQfinish(m_conn); }
    BarePostings(const BarePostings &) = delete;
    BarePostings &operator=(const BarePostings &) = delete;

    Result post(const QString &code, const QString &customer) {
        const QByteArray id = customer.toUtf8(), number = code.toUtf8();
        PGresult *account = run("account", {id.constData()});
        const QByteArray accountNo = PQgetvalue(account, 0, 0);
        const QByteArray balance =
            QByteArray::number(QByteArray(PQgetvalue(account, 0, 1)).toLongLong() + kAmountUnits);
        PQclear(account);
        const QByteArray amount = QByteArray::number(kAmountUnits);
        const Span span;
        PQclear(PQexec(m_conn, "BEGIN"));
        PQclear(run("voucher", {number.constData(), id.constData(), accountNo.constData(),
                                amount.constData()}));
        PQclear(run("ledger", {id.constData(), accountNo.constData(), amount.constData(),
                               balance.constData()}));
        PQclear(run("balance", {balance.constData(), id.constData()}));
        PGresult *commit = PQexec(m_conn, "COMMIT");
        check(PQresultStatus(commit) == PGRES_COMMAND_OK, "commit");
        PQclear(commit);
        return span.stop();
    }

    void seal() {
        PGresult *r = PQexec(m_conn, QByteArray("SELECT ") + data::pg::kServerSeal + "()");
        check(PQresultStatus(r) == PGRES_TUPLES_OK, "seal");
        PQclear(r);
    }

private:
    void check(bool ok, const char *what) {
        if (ok) return;
        std::fprintf(stderr, "bench: %s: %s\n", what, PQerrorMessage(m_conn));
        std::exit(1);
    }
    void prepare(const char *name, const char *sql) {
        PGresult *r = PQprepare(m_conn, name, sql, 0, nullptr);
        check(PQresultStatus(r) == PGRES_COMMAND_OK, name);
        PQclear(r);
    }
    PGresult *run(const char *name, std::vector<const char *> values) {
        PGresult *r =
            PQexecPrepared(m_conn, name, int(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType s = PQresultStatus(r);
        check(s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK, name);
        return r;
    }

    PGconn *m_conn;
};

// args: URI N. The postings through the program's routine and the same deposits through bare
// libpq in turns, a run of each at a time; the figure is the routine's postings, extra the bare
// ones. A run of the routine's ends when its seals are made: a clerk posting one deposit after
// another has the seals made meanwhile, off its way but on the same server.
Result postings(const QStringList &args) {
    Mdl::SetDatabasePath(args[0]);
    Mdl::OpenDatabase();
    const int n = args[1].toInt();
    const QStringList customers = customersFrom(*Mdl::cnDatabase, 5000, n);
    const qint64 first = nextCode(*Mdl::cnDatabase);
    BarePostings bare(args[0]);
    Result routine, plain;
    double sealed = 0;
    constexpr int kRun = 50;
    for (int from = 0; from < n; from += kRun) {
        const int to = std::min(n, from + kRun);
        auto bareRun = [&] {
            for (int i = from; i < to; ++i) {
                const Result b = bare.post(QString::number(first + 2 * i + 1), customers[i]);
                plain.wall += b.wall;
                plain.cpu += b.cpu;
            }
            // Their history rows (another program's) sealed off both clocks.
            bare.seal();
        };
        if (from / kRun % 2 == 0) bareRun();
        const Span span;
        for (int i = from; i < to; ++i)
            books::Post(*Mdl::cnDatabase, deposit(QString::number(first + 2 * i), customers[i]));
        const Span sealing;
        data::history::awaitSeals();
        sealed += sealing.stop().wall;
        const Result one = span.stop();
        routine.wall += one.wall;
        routine.cpu += one.cpu;
        if (from / kRun % 2 != 0) bareRun();
    }
    routine.extra["bareWall"] = plain.wall;
    routine.extra["bareCpu"] = plain.cpu;
    routine.extra["sealWait"] = sealed;
    return routine;
}

// A clerk: URI N FIRSTCODE OFFSET. Says "ready", waits for "go", posts N deposits to its own
// customers through the posting routine, and ends.
int clerk(const QStringList &args) {
    Mdl::SetDatabasePath(args[0]);
    Mdl::OpenDatabase();
    const int n = args[1].toInt();
    const int first = args[2].toInt();
    const QStringList customers = customersFrom(*Mdl::cnDatabase, args[3].toInt(), n);
    std::puts("ready");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin)) return 3;
    try {
        for (int i = 0; i < n; ++i)
            books::Post(*Mdl::cnDatabase,
                        deposit(QString::number(first + i), customers[i % customers.size()]));
    } catch (const data::Error &e) {
        std::fprintf(stderr, "bench: clerk: %s\n", qPrintable(e.message()));
        return 1;
    }
    Mdl::ReleaseDatabase();
    return 0;
}

// Postings per second with `clerks` programs posting `each` deposits at once.
std::optional<double> perSecond(const QString &uri, int clerks, int each) {
    const qint64 firstCode = nextCode(*data::Connection::open(uri));
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int c = 0; c < clerks; ++c) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                 {QStringLiteral("--clerk"), uri, QString::number(each),
                  QString::number(firstCode + c * each), QString::number(20000 + c * 1000)});
        while (!p->canReadLine())
            if (!p->waitForReadyRead(60000)) return std::nullopt;
        p->readLine();
        programs.push_back(std::move(p));
    }
    // Written through at once: QProcess only sends what it buffered while its own wait runs, so
    // the clerks would otherwise start one after the other.
    const Span span;
    for (auto &p : programs) {
        p->write("go\n");
        p->waitForBytesWritten(-1);
    }
    for (auto &p : programs)
        if (!p->waitForFinished(600000) || p->exitCode() != 0) return std::nullopt;
    return clerks * each / span.stop().wall;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_server URI [POSTINGS]\n");
        return 2;
    }
    const QString uri = args[0];
    const int n = args.size() > 1 ? args[1].toInt() : 1000;
    const QString rowsText = QString::number(ledgerRows(uri));

    title(QStringLiteral("A bank on a PostgreSQL server (%1 ledger rows, same machine)")
              .arg(rowsText));
    const Paired open = inTurns(
        [&] {
            return child("browser", {uri, rowsText}, 1);
        },
        {[&] {
            return command({QStringLiteral("psql"), uri, QStringLiteral("-c"),
                            QStringLiteral("COPY (SELECT * FROM "
                                           "tblTransactions) TO STDOUT")},
                           1);
        }});
    ratio(QStringLiteral("browser opened until the whole ledger is listed"), open.figure,
          QStringLiteral("psql COPY of tblTransactions to /dev/null"), open.yardsticks[0], 1.3);
    ratio(QStringLiteral("the browser's read of the ledger alone (no window)"),
          child("reader", {uri}, 3), QStringLiteral("psql COPY of tblTransactions to /dev/null"),
          open.yardsticks[0], 0);

    const auto posted = child("postings", {uri, QString::number(n)}, 1);
    Result bare;
    if (posted) {
        bare.wall = posted->extra.at("bareWall");
        bare.cpu = posted->extra.at("bareCpu");
    }
    ratio(QStringLiteral("%1 durable deposits through the posting routine").arg(n), posted,
          QStringLiteral("the 3 statements in one transaction each, bare libpq"), bare, 1.5);
    if (posted)
        figure(QStringLiteral("of which the wait for the last seals of each run of 50"),
               QStringLiteral("%1 ms a run")
                   .arg(posted->extra.at("sealWait") * 1000 * 50 / n, 0, 'f', 3),
               {}, {}, {}, std::nullopt);

    // The clerks' programs are watched through QProcess, which wants an application object.
    int argc = 1;
    char name[] = "bench_server";
    char *argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    std::optional<double> one;
    for (int clerks : {1, 2, 4, 8}) {
        const auto rate = perSecond(uri, clerks, n);
        if (clerks == 1) one = rate;
        const bool judged = clerks == 8 && rate && one;
        figure(QStringLiteral("%1 clerk(s) posting at once").arg(clerks),
               rate ? QStringLiteral("%1 postings/s").arg(*rate, 0, 'f', 0)
                    : QStringLiteral("not measured"),
               clerks == 1 ? QString() : QStringLiteral("1 clerk"),
               rate && one ? QStringLiteral("%1×").arg(*rate / *one, 0, 'f', 2) : QString(),
               clerks == 8 ? QStringLiteral("≥ 4×") : QString(),
               judged ? std::optional<bool>(*rate >= 4 * *one) : std::nullopt);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--clerk") == 0) {
        QCoreApplication app(argc, argv);
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        return clerk(app.arguments().mid(2));
    }
    return bench::main(argc, argv,
                       {{"browser", browserOpened}, {"reader", reader}, {"postings", postings}},
                       harness);
}
