#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>

// The one posting routine behind the deposit and withdrawal windows' saves.
namespace posting {

enum class Kind { Deposit, Withdrawal };

// What the posting window holds when the clerk saves; texts exactly as typed or picked.
struct Voucher {
    Kind kind = Kind::Deposit;
    QString transactionId;
    QString customerId;
    QString accountNo;
    QString narration;
    QString amount;
    QString mode;    // deposits only
    QString checkNo; // deposits only
    QDate dated;
};

// Writes the voucher row, the ledger row and the customer's new balance in one write
// transaction on the module's connection, the balance read inside it. Everything that can refuse
// is checked before the first write; a refusal throws data::Error with the clerk's message and
// leaves the database as it was. Returns the new balance.
data::Money Post(const Voucher &voucher);

} // namespace posting
