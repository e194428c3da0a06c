#pragma once

// The link kept between each ledger row and the voucher it was posted with: one row of
// tblLedgerVouchers a posting (TransactionCode: the ledger row's Code; Kind; VoucherID: the
// voucher's TransactionID in the table of its kind), written in the posting's transaction.
namespace data {

class Connection;

inline const char *const kLedgerVouchers = "tblLedgerVouchers";
// The Kind of a deposit's link (a voucher of tblDeposits) and of a withdrawal's (tblWithdrawals).
inline const char *const kDepositKind = "Deposit";
inline const char *const kWithdrawalKind = "Withdrawal";

// Links the ledger rows that have no link by their values, for books written without one (an
// older file, an import): a ledger row carrying only a debit is a deposit's, one carrying only a
// credit a withdrawal's, and it is linked to the voucher of its kind with the same customer,
// amount, narration and date when that voucher is the only one that matches it and matches no
// other ledger row. A row matching none or several stays without a link. Runs inside the
// caller's write transaction. Throws data::DatabaseError.
void linkLedgerVouchers(Connection &connection);

} // namespace data
