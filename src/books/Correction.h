#pragma once

#include "data/Cursor.h"
#include "data/Money.h"

#include <QDate>
#include <QString>
#include <optional>

namespace data {
class Connection;
}

namespace books {

// A ledger row's values as the correction window saves them.
struct LedgerRow {
    QString customerId;
    QString accountNo;
    QString narration;
    QString checkNo;
    QDate dated;
    data::Money debit;
    data::Money credit;
    data::Money balance;
    QString mode;
};

// The balances a correction left: the row's customer's, and the previous customer's when the
// row changed hands.
struct Corrected {
    QString customerId;
    data::Money balance;
    std::optional<std::pair<QString, data::Money>> previous;
};

// Writes the corrected values over the ledger row as the window showed it (its key and stored
// values), in one write transaction. The books follow: a change of Debit or Credit moves the
// customer's balance row and the running Balance of that row and of every later row of the
// customer by the difference (one statement a customer); a change of customer takes the amount
// out of the old customer's balances and into the new one's, and the row takes the new
// customer's account number; the row's own voucher (its link) follows it. A Balance changed on
// its own is a plain overwrite of that value. An amount may become 0. Refused (books::Refusal
// naming the column, nothing written) for a missing date, an unregistered customer, a negative
// amount, a deposit's row given a credit or a withdrawal's a debit (a row without a voucher: an
// amount in both), a wrong-typed stored amount; data::ConflictError when the row changed since
// it was read.
Corrected Correct(data::Connection &connection, const data::Cursor::Held &shown,
                  const LedgerRow &corrected);

} // namespace books
