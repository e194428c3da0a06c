// An interest run computed over the whole ledger (every customer, a month's period) against the
// bare sqlite3_step loop over the same ledger rows and customers.
//
//   bench_interest LARGE.mdb

#include "Harness.h"
#include "Yardsticks.h"

#include "books/Interest.h"
#include "data/Connection.h"

#include <QDate>
#include <cstdio>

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

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_interest LARGE.mdb\n");
        return 2;
    }
    const QString large = args[0];
    const QString ledger = QStringLiteral("SELECT CustomerID, Dated, Debit, Credit FROM "
                                          "tblTransactions");
    const QString customers = QStringLiteral("SELECT CustomerID, FirstName, LastName, AccountNo, "
                                             "AccountType, DateJoined, OpeningBalance FROM "
                                             "tblCustomers");
    // The order of the yardsticks matters: the ledger loop comes back as index 0 and the customers
    // loop as index 1, and the lines below rely on it.
    const Paired p = inTurns([&] { return child("interest", {large}, 1); },
                             {[&] { return stepLoop(large, ledger, {}, 1); },
                              [&] { return stepLoop(large, customers, {}, 1); }});
    // The two loops are timed apart and their wall times added: 0.40 s and 0.05 s make a floor of
    // 0.45 s, which the run may take up to twice.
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

// The key "interest" must match the name harness passes to child.
int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"interest", interest}}, harness);
}
