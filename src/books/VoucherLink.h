#pragma once

#include "books/Posting.h"
#include "data/Connection.h"

#include <QString>
#include <optional>

// The link between a ledger row and its voucher (data/LedgerVouchers.h), as the books use it:
// every operation that needs a ledger row's voucher, or a voucher's ledger row, goes through it.
namespace books {

// The statement that links the ledger row the posting's transaction inserted last to the
// voucher of that kind and code.
data::Connection::Statement linkToLedgerRow(data::Connection &connection, Kind kind,
                                            const QString &voucherId);

struct LinkedVoucher {
    Kind kind;
    QString voucherId; // TransactionID in tblDeposits or tblWithdrawals
};

// The voucher the ledger row of that Code was posted with; no value when it has no link.
std::optional<LinkedVoucher> linkedVoucher(data::Connection &connection, qint64 code);

} // namespace books
