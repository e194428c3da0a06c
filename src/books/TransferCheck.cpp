/*
 * Reads the recorded transfers with the vouchers and ledger links of both sides in one query,
 * where the database itself tests for the faults and returns one flag column for each.
 * checkTransfers turns a set flag into a finding, so a transfer with several faults gives several
 * findings. It only reads, and adds to the list it is given without clearing it.
 */
#include "books/TransferCheck.h"

#include "data/Connection.h"
#include "data/RowBlock.h"

namespace books {

namespace {

const char *const kTransfersSql = R"sql(
SELECT t.TransferID, w.CustomerID, d.CustomerID, w.TransactionID IS NULL, d.TransactionID IS NULL,
       w.AmountWithdrawn <> d.AmountDeposited, w.Dated <> d.Dated, w.CustomerID = d.CustomerID,
       NOT EXISTS (SELECT 1 FROM tblLedgerVouchers l WHERE l.Kind = 'Withdrawal'
                   AND l.VoucherID = t.WithdrawalID),
       NOT EXISTS (SELECT 1 FROM tblLedgerVouchers l WHERE l.Kind = 'Deposit'
                   AND l.VoucherID = t.DepositID),
       t.ReversesID IS NOT NULL AND NOT EXISTS (SELECT 1 FROM tblTransfers r
                                                WHERE r.TransferID = t.ReversesID)
FROM tblTransfers t
LEFT JOIN tblWithdrawals w ON w.TransactionID = t.WithdrawalID
LEFT JOIN tblDeposits d ON d.TransactionID = t.DepositID
ORDER BY t.rowid
)sql";

} // namespace

void checkTransfers(data::Connection &connection, std::vector<Finding> &out) {
    data::RowBlock rows;
    rows.read(connection, QString::fromUtf8(kTransfersSql).trimmed(), {});
    // The texts stand in the order of the query's flag columns, which begin at column 3: text 2,
    // differing amounts, belongs to column 5. A check added to one must take the same place in the
    // other.
    const char *const faults[] = {
        "não tem o seu saque (tblWithdrawals)",
        "não tem o seu depósito (tblDeposits)",
        "tem valores diferentes no saque e no depósito",
        "tem datas diferentes no saque e no depósito",
        "tem o mesmo cliente nos dois lados",
        "tem um saque sem o seu lançamento",
        "tem um depósito sem o seu lançamento",
        "estorna uma transferência que não existe",
    };
    for (int r = 0; r < rows.rowCount(); ++r)
        for (int f = 0; f < int(std::size(faults)); ++f)
            if (rows.integer(r, 3 + f) != 0) {
                Finding finding;
                // Filed under the payer, or under the receiver when the withdrawal voucher is
                // missing.
                finding.customerId = rows.text(r, rows.isNull(r, 1) ? 2 : 1);
                finding.what = QStringLiteral("transferência %1 %2")
                                   .arg(rows.text(r, 0), QString::fromUtf8(faults[f]));
                out.push_back(std::move(finding));
            }
}

} // namespace books
