#include "data/LedgerVouchers.h"

#include "data/Connection.h"

namespace data {

namespace {

// The ledger rows and the vouchers of one kind, neither linked yet, each kept where its values
// are the only ones alike on its side; the pairs whose values meet are linked.
const char *const kLinkByValues = R"sql(
INSERT INTO tblLedgerVouchers (TransactionCode, Kind, VoucherID)
SELECT l.Code, '%1', v.TransactionID
FROM (SELECT min(t.Code) AS Code, t.CustomerID, t.%3 AS Amount, t.Narration, t.Dated
      FROM tblTransactions t
      WHERE t.%3 > 0 AND coalesce(t.%4, 0) = 0
        AND NOT EXISTS (SELECT 1 FROM tblLedgerVouchers k WHERE k.TransactionCode = t.Code)
      GROUP BY t.CustomerID, t.%3, t.Narration, t.Dated HAVING count(*) = 1) l
JOIN (SELECT min(d.TransactionID) AS TransactionID, d.CustomerID, d.%5 AS Amount, d.Narration,
             d.Dated
      FROM %2 d
      WHERE NOT EXISTS (SELECT 1 FROM tblLedgerVouchers k WHERE k.Kind = '%1'
                        AND k.VoucherID = d.TransactionID)
      GROUP BY d.CustomerID, d.%5, d.Narration, d.Dated HAVING count(*) = 1) v
  ON v.CustomerID = l.CustomerID AND v.Amount = l.Amount
 AND (v.Narration = l.Narration OR (v.Narration IS NULL AND l.Narration IS NULL))
 AND (v.Dated = l.Dated OR (v.Dated IS NULL AND l.Dated IS NULL))
)sql";

} // namespace

void linkLedgerVouchers(Connection &connection) {
    const QString sql = QString::fromLatin1(kLinkByValues);
    connection.execute(sql.arg(QLatin1String(kDepositKind), QStringLiteral("tblDeposits"),
                               QStringLiteral("Debit"), QStringLiteral("Credit"),
                               QStringLiteral("AmountDeposited")));
    connection.execute(sql.arg(QLatin1String(kWithdrawalKind), QStringLiteral("tblWithdrawals"),
                               QStringLiteral("Credit"), QStringLiteral("Debit"),
                               QStringLiteral("AmountWithdrawn")));
}

} // namespace data
