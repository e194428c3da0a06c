#pragma once

#include "books/Posting.h"
#include "books/Refusal.h"
#include "data/Money.h"

#include <QDate>
#include <QString>
#include <optional>

namespace data {
class Connection;
}

// A transfer between two customers' accounts: a withdrawal voucher from the first and a deposit
// voucher to the second, Mode "TRANSFERÊNCIA", each with its ledger row and balance, tied as one
// transfer by a row of tblTransfers; all written in one write transaction.
namespace books {

inline const char *const kTransferMode = "TRANSFERÊNCIA";

// What the transfer window holds when the clerk saves; texts as typed or picked.
struct TransferOrder {
    QString fromCustomerId;
    QString toCustomerId;
    QString amount;
    QString narration;
    QDate dated;
    // The clerk agreed that the first balance goes below zero.
    bool belowZeroAgreed = false;
    // Both sides belong to the clerk's cash session, as a posting's do.
    Drawer drawer = Drawer::IfOpen;
};

struct Transferred {
    QString transferId;
    QString withdrawalId; // in tblWithdrawals
    QString depositId;    // in tblDeposits
    data::Money fromBalance;
    data::Money toBalance;
};

// The transfer would take the first customer's balance below zero, and the clerk has not agreed
// to it yet: nothing was written; the same order agreed may be saved again.
class BelowZero : public Refusal {
public:
    BelowZero(const QString &message, data::Money balance)
        : Refusal(QStringLiteral("Amount"), message), m_balance(balance) {}
    data::Money balanceAfter() const { return m_balance; }

private:
    data::Money m_balance;
};

// Posts the transfer with the next free codes of the two voucher tables and of tblTransfers.
// The checks of the posting windows come first (amount, codes, date, lengths; fields
// FromCustomerID, ToCustomerID, Amount, Dated, Narration), then the same customer twice is
// refused; inside the transaction the two balance rows are locked in the order of their codes,
// so that two clerks moving money across the same two accounts never wait on each other in a
// circle. Throws books::Refusal (BelowZero among them), data::Error.
Transferred Transfer(data::Connection &connection, const TransferOrder &order);

// The transfer that a ledger row, or a voucher, is one side of; no value for any other.
std::optional<QString> transferOfLedgerRow(data::Connection &connection, qint64 code);

// A recorded transfer: who pays, who receives, how much and on what date.
struct TransferShown {
    QString transferId;
    QString fromCustomerId;
    QString toCustomerId;
    data::Money amount;
    QDate dated;
};

// The transfer, when it can still be reversed. Refused (books::Refusal, field "TransferID") for
// a transfer not recorded, one already reversed or one that is itself a reversal.
TransferShown reversibleTransfer(data::Connection &connection, const QString &transferId);

// How the clerk reverses a transfer.
struct Reversal {
    QDate dated;
    // The clerk agreed that the balance it is taken from goes below zero.
    bool belowZeroAgreed = false;
    // Both sides belong to the clerk's cash session, as a transfer's do.
    Drawer drawer = Drawer::IfOpen;
};

// Takes a transfer back by the opposite transfer, its narration naming the one it reverses.
// Refused as reversibleTransfer, (field "Dated") for a date before the transfer's, as Transfer
// otherwise (BelowZero among them).
Transferred ReverseTransfer(data::Connection &connection, const QString &transferId,
                            const Reversal &reversal);

// Refuses, naming "Estornar transferência", a correction of a ledger row that is one side of a
// transfer.
void refuseTransferSide(data::Connection &connection, qint64 ledgerCode);

} // namespace books
