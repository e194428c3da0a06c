/*
 * Compares ledger rows and vouchers from both ends, with one query for each direction. The first
 * query returns the ledger rows that cannot be matched to an equal voucher, the second the
 * vouchers that no existing ledger row is linked to. auditVouchers words each returned row as a
 * finding, ledger rows first in the order of their codes, then vouchers. The queries do the
 * judging; the code after them only works out which of the possible faults a row shows.
 */
#include "books/VoucherAudit.h"

#include "data/Connection.h"
#include "data/LedgerVouchers.h"
#include "data/RowBlock.h"

namespace books {

namespace {

using data::Money;

// The ledger rows whose link is missing, leads nowhere or leads to a voucher that differs.
const char *const kLedgerRows = R"sql(
SELECT t.Code, t.CustomerID, t.Dated, t.Debit, t.Credit, l.Kind, l.VoucherID,
       coalesce(d.TransactionID, w.TransactionID), coalesce(d.CustomerID, w.CustomerID),
       coalesce(d.Dated, w.Dated), coalesce(d.AmountDeposited, w.AmountWithdrawn)
FROM tblTransactions t
LEFT JOIN tblLedgerVouchers l ON l.TransactionCode = t.Code
LEFT JOIN tblDeposits d ON l.Kind = '%1' AND d.TransactionID = l.VoucherID
LEFT JOIN tblWithdrawals w ON l.Kind = '%2' AND w.TransactionID = l.VoucherID
WHERE NOT coalesce(CASE l.Kind
    WHEN '%1' THEN d.CustomerID = t.CustomerID AND d.AmountDeposited = t.Debit
                   AND coalesce(t.Credit, 0) = 0
                   AND (d.Dated = t.Dated OR (d.Dated IS NULL AND t.Dated IS NULL))
    WHEN '%2' THEN w.CustomerID = t.CustomerID AND w.AmountWithdrawn = t.Credit
                   AND coalesce(t.Debit, 0) = 0
                   AND (w.Dated = t.Dated OR (w.Dated IS NULL AND t.Dated IS NULL))
    END, false)
ORDER BY t.Code
)sql";

// The vouchers no ledger row is linked to.
const char *const kVouchers = R"sql(
SELECT '%1', v.TransactionID, v.CustomerID, v.Dated, v.AmountDeposited FROM tblDeposits v
WHERE NOT EXISTS (SELECT 1 FROM tblLedgerVouchers l JOIN tblTransactions t
                  ON t.Code = l.TransactionCode WHERE l.Kind = '%1'
                  AND l.VoucherID = v.TransactionID)
UNION ALL
SELECT '%2', v.TransactionID, v.CustomerID, v.Dated, v.AmountWithdrawn FROM tblWithdrawals v
WHERE NOT EXISTS (SELECT 1 FROM tblLedgerVouchers l JOIN tblTransactions t
                  ON t.Code = l.TransactionCode WHERE l.Kind = '%2'
                  AND l.VoucherID = v.TransactionID)
)sql";

// Both queries mark the deposit kind as %1 and the withdrawal kind as %2, at several places each;
// passing the two texts in one call to arg fills them all together.
data::RowBlock read(data::Connection &connection, const char *sql) {
    data::RowBlock rows;
    rows.read(connection,
              QString::fromLatin1(sql).arg(QLatin1String(data::kDepositKind),
                                           QLatin1String(data::kWithdrawalKind)),
              {});
    return rows;
}

QString noun(bool deposit) {
    return deposit ? QStringLiteral("depósito") : QStringLiteral("saque");
}

// "depósito de 500 em 01/12/2026"
QString movement(bool deposit, const data::RowBlock &rows, int r, int amount, int dated) {
    // The parameters amount and dated are column numbers, since the two queries place these values
    // differently. Amounts arrive as whole ten-thousandths: 5000000 is 500.
    return QStringLiteral("%1 de %2 em %3")
        .arg(noun(deposit), amountText(Money::fromTenThousandths(rows.integer(r, amount))),
             dayText(rows.text(r, dated)));
}

} // namespace

std::vector<Finding> auditVouchers(data::Connection &connection) {
    std::vector<Finding> out;
    // A comparison that comes out null counts as a mismatch: with the voucher gone, its customer
    // is null, the CASE yields null, and coalesce turns that into false, so the row is reported.
    const data::RowBlock ledger = read(connection, kLedgerRows);
    for (int r = 0; r < ledger.rowCount(); ++r) {
        const bool linked = !ledger.isNull(r, 5);
        // Without a link there is no kind to go by, so the amounts decide: a deposit stands in
        // Debit (column 3) and a withdrawal in Credit (column 4), hence a zero credit is taken as
        // a deposit.
        const bool deposit = linked ? ledger.text(r, 5) == QLatin1String(data::kDepositKind)
                                    : ledger.integer(r, 4) == 0;
        const QString row =
            QStringLiteral("lançamento de ") + movement(deposit, ledger, r, deposit ? 3 : 4, 2);
        QString what;
        // The order of these tests matters: the voucher's columns 7 to 10 are filled only when a
        // voucher was joined, so the last case alone may quote them.
        if (!linked)
            what = row + QStringLiteral(" sem o seu comprovante");
        else if (ledger.isNull(r, 7))
            what = row + QStringLiteral(": o seu comprovante, %1 %2, não existe")
                             .arg(noun(deposit), ledger.text(r, 6));
        else
            what = row + QStringLiteral(" não confere com o seu comprovante %1: %2 do cliente %3")
                             .arg(ledger.text(r, 7), movement(deposit, ledger, r, 10, 9),
                                  ledger.text(r, 8));
        // The ledger row's code goes along with the finding; the findings about vouchers below
        // have no ledger row and leave that place empty.
        out.push_back({ledger.text(r, 1), what, ledger.text(r, 0), {}, {}});
    }
    // A link whose ledger row is gone does not count, because the query joins the link to
    // tblTransactions; such a voucher is reported here too.
    const data::RowBlock vouchers = read(connection, kVouchers);
    for (int r = 0; r < vouchers.rowCount(); ++r) {
        const bool deposit = vouchers.text(r, 0) == QLatin1String(data::kDepositKind);
        out.push_back({vouchers.text(r, 2),
                       QStringLiteral("comprovante %1: %2 sem o seu lançamento no extrato")
                           .arg(vouchers.text(r, 1), movement(deposit, vouchers, r, 4, 3)),
                       {},
                       {},
                       {}});
    }
    return out;
}

} // namespace books
