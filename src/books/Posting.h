#pragma once

#include "books/Refusal.h"
#include "data/Money.h"

#include <QDate>
#include <QString>

namespace data {
class Connection;
}

// The one posting routine behind the deposit and withdrawal windows' saves.
namespace books {

enum class Kind { Deposit, Withdrawal };

// Whether a posting belongs to the clerk's cash session (books/CashSession.h): to the open one if
// any, to one that must be open, or to none (the program's own postings, such as interest).
enum class Drawer { IfOpen, Required, Outside };

// What the posting window holds when the clerk saves; texts exactly as typed or picked.
struct Voucher {
    Kind kind = Kind::Deposit;
    QString transactionId;
    QString customerId;
    QString narration;
    QString amount;
    QString mode;    // deposits only
    QString checkNo; // deposits only
    QDate dated;
    Drawer drawer = Drawer::IfOpen;
};

// What a posting stored: the customer's new balance and the account number it carries.
struct Posted {
    data::Money balance;
    QString accountNo;
};

// Writes the voucher row, the ledger row and the customer's new balance in one write
// transaction on the connection, the balance and the account number read from the
// customer's rows inside it. Everything that can refuse is checked before the first write; a
// refusal throws data::Error with the clerk's message and leaves the database as it was
// (books::Refusal naming the column for the voucher's own faults: TransactionID, CustomerID,
// the amount column, Dated; Session when a cash session is required and none is open). The
// posting is linked to the clerk's open cash session in the same transaction. Amounts are read by
// the default locale.
Posted Post(data::Connection &connection, const Voucher &voucher);

} // namespace books
