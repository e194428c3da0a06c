#pragma once

#include "data/Errors.h"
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

// The field of the voucher a refusal is about, so the window can put the focus there.
enum class Field { TransactionId, CustomerId, Amount, Dated };

// A voucher refused before anything was written, with the clerk's message.
class Refusal : public data::Error {
public:
    Refusal(Field field, const QString &message) : data::Error(message), m_field(field) {}
    Field field() const { return m_field; }

private:
    Field m_field;
};

// Writes the voucher row, the ledger row and the customer's new balance in one write
// transaction on the module's connection, the balance read inside it. Everything that can refuse
// is checked before the first write; a refusal throws data::Error with the clerk's message and
// leaves the database as it was (posting::Refusal for the voucher's own faults). Amounts are read
// by the default locale. Returns the new balance.
data::Money Post(const Voucher &voucher);

} // namespace posting
