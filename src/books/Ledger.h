#pragma once

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Money.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// What the operations of the books share: stored amounts read strictly, and the moves of a
// customer's balance and running balances.
namespace books {

// A stored amount: null stays no value; anything but a whole number (a text, a real written by
// another program) is refused with a message naming the customer and the column.
std::optional<data::Money> storedMoney(const QVariant &stored, const QString &customerId,
                                       const QString &column);

// A whole-number code without blanks or signs that fits in 32 bits, written without leading
// zeros; no value for anything else.
std::optional<QString> wholeCode(const QString &text);

// Refuses a text longer than its column of the table takes, naming the column.
void checkLengths(const QString &table,
                  std::initializer_list<std::pair<const char *, QString>> texts);

// Moves the customer's balance row, and the running Balance of the customer's ledger rows from
// code on (every row when code is 0), by the change, in one statement recorded as one row of
// tblBalanceMoves. A wrong-typed stored amount among them is refused before anything moves.
void moveBalances(data::Connection &connection, const QString &customerId, data::Money change,
                  qint64 fromCode = 0);

// Runs a write of the books, its own transaction and every read in it, again from the start when
// another clerk's transaction stood in its way (a deadlock or serialization failure on a
// server), a few times at most; then the failure is told. Inside a transaction already, the
// outer write decides.
template <typename Write> auto retried(data::Connection &connection, Write &&write) {
    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        try {
            return write();
        } catch (const data::TransientError &) {
            if (attempt == kAttempts || connection.inTransaction()) throw;
        }
    }
}

} // namespace books
