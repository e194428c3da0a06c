/*
 * Translates between the books' Kind and the kind texts stored in tblLedgerVouchers, in both
 * directions. linkToLedgerRow only builds the insert, for the caller to run with its posting;
 * linkedVoucher looks the link up again by the ledger row's code.
 */
#include "books/VoucherLink.h"

#include "data/LedgerVouchers.h"

namespace books {

namespace {

QString kindText(Kind kind) {
    return QLatin1String(kind == Kind::Deposit ? data::kDepositKind : data::kWithdrawalKind);
}

} // namespace

data::Connection::Statement linkToLedgerRow(data::Connection &connection, Kind kind,
                                            const QString &voucherId) {
    // The ledger row's code is an SQL expression worked out when the statement runs, so it must
    // run after the insert into tblTransactions that it refers to.
    return {QStringLiteral("INSERT INTO tblLedgerVouchers (TransactionCode, Kind, VoucherID) "
                           "VALUES (%1, ?, ?)")
                .arg(connection.dialect().lastRowid(QStringLiteral("tblTransactions"))),
            {kindText(kind), voucherId}};
}

std::optional<LinkedVoucher> linkedVoucher(data::Connection &connection, qint64 code) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT Kind, VoucherID FROM tblLedgerVouchers WHERE TransactionCode = ?"),
        {code});
    if (!row) return std::nullopt;
    const QString kind = (*row)[0].toString();
    // Only the two known kind texts give a voucher.
    if (kind == QLatin1String(data::kDepositKind))
        return LinkedVoucher{Kind::Deposit, (*row)[1].toString()};
    if (kind == QLatin1String(data::kWithdrawalKind))
        return LinkedVoucher{Kind::Withdrawal, (*row)[1].toString()};
    return std::nullopt; // another program's: the balance check names the row
}

} // namespace books
