// An interest run computed over the whole ledger (every customer, a month's period) against the
// bare sqlite3_step loop over the same ledger rows and customers. Given a server's URI instead,
// an interest run posted there while a clerk's connection takes the balance rows of credited
// customers in turns: how long the run held a balance row, against the target of one second.
//
//   bench_interest LARGE.mdb
//   bench_interest postgresql://...

#include "Harness.h"
#include "Yardsticks.h"

#include "books/Interest.h"
#include "data/Connection.h"
#include "data/Mdl.h"

#include <QDate>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <libpq-fe.h>
#include <thread>

using namespace bench;

namespace {

// args: FILE. extra["customers"] is how many lines the run computed.
Result interest(const QStringList &args) {
    auto connection = data::Connection::open(args[0]);
    const Span span;
    const auto lines = books::computeInterest(*connection, QDate(2026, 11, 1), QDate(2026, 11, 30));
    Result r = span.stop();
    r.extra["customers"] = double(lines.size());
    return r;
}

// A clerk's connection locking the balance rows of the given customers one after the other, each
// as soon as it can, until stopped: the longest it waited for one is how long the run held it.
class LockProbe {
public:
    LockProbe(const QString &uri, QStringList customers)
        : m_conn(PQconnectdb(uri.toUtf8().constData())), m_customers(std::move(customers)) {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            std::fprintf(stderr, "bench: %s\n", PQerrorMessage(m_conn));
            std::exit(1);
        }
        m_thread = std::thread([this] { run(); });
    }
    ~LockProbe() { PQfinish(m_conn); }
    // Stops the probe; the longest wait in seconds and the number of locks taken.
    std::pair<double, int> stop() {
        m_stop = true;
        m_thread.join();
        return {m_longest, m_taken};
    }

private:
    void exec(const char *sql, const QByteArray &parameter = {}) {
        const char *values[] = {parameter.constData()};
        PGresult *r = PQexecParams(m_conn, sql, parameter.isNull() ? 0 : 1, nullptr, values,
                                   nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "bench: %s\n", PQerrorMessage(m_conn));
            std::exit(1);
        }
        PQclear(r);
    }
    void run() {
        for (int i = 0; !m_stop; ++i) {
            const QByteArray customer = m_customers[i % m_customers.size()].toUtf8();
            exec("BEGIN");
            QElapsedTimer waited;
            waited.start();
            exec("SELECT Balance FROM tblBalances WHERE CustomerID = $1 FOR UPDATE", customer);
            m_longest = std::max(m_longest, double(waited.nsecsElapsed()) / 1e9);
            exec("ROLLBACK");
            ++m_taken;
        }
    }

    PGconn *m_conn;
    QStringList m_customers;
    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    int m_taken = 0;
    std::thread m_thread;
};

// The last month's interest posted today on the server, beside the probe. args: URI.
// extra: the longest wait for a balance row, the locks taken, the customers credited.
Result serverRun(const QStringList &args) {
    const QString uri = args[0];
    Mdl::SetDatabasePath(uri);
    Mdl::OpenDatabase();
    // The latest month of the last year that no run credited yet.
    const QDate today = QDate::currentDate();
    QDate from = QDate(today.year(), today.month(), 1);
    QStringList credited;
    for (int back = 1; back <= 12 && credited.isEmpty(); ++back) {
        from = QDate(today.year(), today.month(), 1).addMonths(-back);
        for (const books::InterestProposal &p :
             books::computeInterest(*Mdl::cnDatabase, from, from.addMonths(1).addDays(-1)))
            if (p.alreadyCredited.isEmpty() && p.line.interest != data::Money() &&
                credited.size() < 64)
                credited << p.customerId;
    }
    const QDate to = from.addMonths(1).addDays(-1);
    if (credited.isEmpty()) {
        std::fprintf(stderr, "bench: no month of the last year left to credit\n");
        std::exit(1);
    }
    LockProbe probe(uri, credited);
    const Span span;
    const books::InterestPosted posted = books::postInterest(*Mdl::cnDatabase, from, to, today);
    Result r = span.stop();
    const auto [longest, taken] = probe.stop();
    books::reverseInterest(*Mdl::cnDatabase, posted.run,
                           today); // the books as they were, for the next run
    r.extra["longest"] = longest;
    r.extra["taken"] = taken;
    r.extra["credited"] = posted.count;
    return r;
}

int onServer(const QString &uri) {
    const std::optional<Result> r = child("serverRun", {uri}, 1);
    title(QStringLiteral("Interest run posted on a server"));
    if (!r) {
        figure(QStringLiteral("the run"), QStringLiteral("not measured"), QString(), QString(),
               QStringLiteral("≤ 1 s"), std::nullopt);
        return 0;
    }
    figure(QStringLiteral("the run, computed and posted, %1 customers credited")
               .arg(r->extra.at("credited")),
           seconds(r->wall), QString(), QString(), QString(), std::nullopt);
    figure(QStringLiteral("longest a clerk waited for a credited customer's balance row (%1 locks "
                          "taken meanwhile)")
               .arg(r->extra.at("taken")),
           seconds(r->extra.at("longest")), QString(), QString(), QStringLiteral("≤ 1 s"),
           r->extra.at("longest") <= 1.0);
    return 0;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_interest LARGE.mdb | postgresql://...\n");
        return 2;
    }
    if (data::Connection::isServer(args[0])) return onServer(args[0]);
    const QString large = args[0];
    const QString ledger = QStringLiteral("SELECT CustomerID, Dated, Debit, Credit FROM "
                                          "tblTransactions");
    const QString customers = QStringLiteral("SELECT CustomerID, FirstName, LastName, AccountNo, "
                                             "AccountType, DateJoined, OpeningBalance FROM "
                                             "tblCustomers");
    const Paired p = inTurns([&] { return child("interest", {large}, 1); },
                             {[&] { return stepLoop(large, ledger, {}, 1); },
                              [&] { return stepLoop(large, customers, {}, 1); }});
    Result floor = p.yardsticks[0];
    floor.wall += p.yardsticks[1].wall;
    title(QStringLiteral("Interest run over the whole ledger (%1 rows, %2 customers)")
              .arg(p.yardsticks[0].extra.at("rows"))
              .arg(p.yardsticks[1].extra.at("rows")));
    ratio(QStringLiteral("interest of every customer computed"), p.figure,
          QStringLiteral("bare sqlite3_step loop over the ledger and the customers"), floor, 2.0);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"interest", interest}, {"serverRun", serverRun}}, harness);
}
