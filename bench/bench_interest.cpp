// An interest run computed over the whole ledger (every customer, a month's period) against the
// bare sqlite3_step loop over the same ledger rows and customers; then an interest run posted on
// a copy of the file while a clerk posts deposits to credited customers: the longest deposit,
// against the target of one second. Given a server's URI, the run posted there beside the clerk.
//
//   bench_interest LARGE.mdb
//   bench_interest postgresql://...

#include "Harness.h"
#include "Yardsticks.h"

#include "books/Interest.h"
#include "books/Posting.h"
#include "data/Connection.h"
#include "data/NextCode.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sqlite3.h>
#include <thread>

using namespace bench;

namespace {

// args: FILE. extra["customers"] is how many lines the run computed.
Result interest(const QStringList &args) {
    // The connection is opened before the span starts, so the figure holds computeInterest alone.
    auto connection = data::Connection::open(args[0]);
    const Span span;
    // The period is fixed at one whole month, 1 to 30 November 2026, so each run asks for the same
    // work whatever day it is made on.
    const auto lines = books::computeInterest(*connection, QDate(2026, 11, 1), QDate(2026, 11, 30));
    Result r = span.stop();
    r.extra["customers"] = double(lines.size());
    return r;
}

// A busy clerk posting deposits of one real to the given customers in turns on a connection and
// thread of its own, one every 20 ms, until stopped: the longest a deposit took is how long the
// run held the clerk back (a file's write lock, a server's balance row).
class DepositProbe {
public:
    DepositProbe(const QString &database, QStringList customers)
        : m_database(database), m_customers(std::move(customers)), m_thread([this] { run(); }) {}
    // Stops the probe; the longest deposit in seconds and the deposits stored.
    std::pair<double, int> stop() {
        m_stop = true;
        m_thread.join();
        return {m_longest, m_stored};
    }

private:
    void run() {
        auto connection = data::Connection::open(m_database);
        for (int i = 0; !m_stop; ++i) {
            const auto code = data::nextCode(*connection, QStringLiteral("tblDeposits"),
                                             QStringLiteral("TransactionID"), 1000);
            QElapsedTimer took;
            took.start();
            try {
                books::Post(*connection, {books::Kind::Deposit, QString::number(*code),
                                          m_customers[i % m_customers.size()],
                                          QStringLiteral("DEPOSITO DURANTE OS JUROS"),
                                          QStringLiteral("1"), QStringLiteral("DINHEIRO"),
                                          QStringLiteral("N/A"), QDate::currentDate()});
            } catch (const books::CodeTaken &) {
                continue; // the run took the code first: the next one
            }
            m_longest = std::max(m_longest, double(took.nsecsElapsed()) / 1e9);
            ++m_stored;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QString m_database;
    QStringList m_customers;
    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    int m_stored = 0;
    std::thread m_thread;
};

// On a file, beside the clerk: a bare connection taking the write lock (BEGIN IMMEDIATE, then
// ROLLBACK) every 20 ms until stopped. The longest it waited is the run's longest hold of the
// lock, apart from the clerk's own commit and any checkpoint run in it.
class WriteLockProbe {
public:
    explicit WriteLockProbe(const QString &file) : m_thread([this, file] { run(file); }) {}
    double stop() {
        m_stop = true;
        m_thread.join();
        return m_longest;
    }

private:
    void run(const QString &file) {
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            std::fprintf(stderr, "bench: cannot open %s\n", qPrintable(file));
            std::exit(1);
        }
        // Looking again every 2 ms, as a program's connection does at first.
        sqlite3_busy_handler(
            db,
            [](void *, int attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return attempt < 30000 ? 1 : 0;
            },
            nullptr);
        while (!m_stop) {
            QElapsedTimer waited;
            waited.start();
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                m_longest = std::max(m_longest, double(waited.nsecsElapsed()) / 1e9);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sqlite3_close(db);
    }

    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    std::thread m_thread;
};

// The latest month of the last year that no run credited yet posted today, beside the probe.
// args: DATABASE (a server's URI or a file that may be written). extra: the longest deposit, the
// deposits stored, the customers credited.
Result postedRun(const QStringList &args) {
    const QString database = args[0];
    auto connection = data::Connection::open(database);
    const QDate today = QDate::currentDate();
    QDate from = QDate(today.year(), today.month(), 1);
    QStringList credited;
    for (int back = 1; back <= 12 && credited.isEmpty(); ++back) {
        from = QDate(today.year(), today.month(), 1).addMonths(-back);
        for (const books::InterestProposal &p :
             books::computeInterest(*connection, from, from.addMonths(1).addDays(-1)))
            if (p.alreadyCredited.isEmpty() && p.line.interest != data::Money())
                credited << p.customerId;
    }
    // 200 of them spread over the run, so that the clerk meets each part of it.
    QStringList spread;
    for (qsizetype i = 0; i < credited.size(); i += std::max<qsizetype>(1, credited.size() / 200))
        spread << credited[i];
    const QDate to = from.addMonths(1).addDays(-1);
    if (credited.isEmpty()) {
        std::fprintf(stderr, "bench: no month of the last year left to credit\n");
        std::exit(1);
    }
    DepositProbe probe(database, spread);
    std::optional<WriteLockProbe> lock;
    if (!data::Connection::isServer(database)) lock.emplace(database);
    const Span span;
    const books::InterestPosted posted = books::postInterest(*connection, from, to, today);
    Result r = span.stop();
    const auto [longest, stored] = probe.stop();
    if (lock) r.extra["lockWait"] = lock->stop();
    r.extra["longest"] = longest;
    r.extra["stored"] = stored;
    r.extra["credited"] = posted.count;
    return r;
}

// The run posted on the database (a file: on a copy of it, made and removed here).
int onePostedRun(const QString &database) {
    const bool server = data::Connection::isServer(database);
    const QString copy =
        server ? database
               : QFileInfo(database).dir().filePath(QStringLiteral("interest-run-of-") +
                                                    QFileInfo(database).fileName());
    auto removeCopy = [&] {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(copy + QLatin1String(suffix));
        QFile::remove(QFileInfo(copy).dir().filePath(
            QStringLiteral("backups/%1.ancoras").arg(QFileInfo(copy).completeBaseName())));
    };
    if (!server) {
        removeCopy();
        if (!QFile::copy(database, copy)) {
            std::fprintf(stderr, "bench: cannot copy %s\n", qPrintable(database));
            return 1;
        }
    }
    const std::optional<Result> r = child("postedRun", {copy}, 1);
    if (!server) removeCopy();
    title(
        QStringLiteral("Interest run posted on a %1 while a clerk posts deposits to its customers")
            .arg(server ? QStringLiteral("server") : QStringLiteral("file")));
    if (!r) {
        figure(QStringLiteral("the run"), QStringLiteral("not measured"), QString(), QString(),
               QStringLiteral("≤ 1 s"), std::nullopt);
        return 0;
    }
    figure(QStringLiteral("the run, computed and posted, %1 customers credited")
               .arg(r->extra.at("credited")),
           seconds(r->wall), QString(), QString(), QString(), std::nullopt);
    figure(QStringLiteral("longest a clerk's deposit to a credited customer took meanwhile (%1 "
                          "deposits stored)")
               .arg(r->extra.at("stored")),
           seconds(r->extra.at("longest")), QString(), QString(), QStringLiteral("≤ 1 s"),
           r->extra.at("longest") <= 1.0);
    if (const auto wait = r->extra.find("lockWait"); wait != r->extra.end())
        figure(
            QStringLiteral("longest a bare connection waited for the file's write lock meanwhile"),
            seconds(wait->second), QString(), QString(), QStringLiteral("≤ 1 s"),
            wait->second <= 1.0);
    return 0;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_interest LARGE.mdb | postgresql://...\n");
        return 2;
    }
    if (data::Connection::isServer(args[0])) return onePostedRun(args[0]);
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
    return onePostedRun(large);
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"interest", interest}, {"postedRun", postedRun}}, harness);
}
