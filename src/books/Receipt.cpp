/*
 * Gathers what a printed receipt shows by reading a committed voucher back from the database.
 * receiptOf takes two rows: the voucher joined to its customer and its ledger row, and the history
 * entry of its insertion, whose hash verificationCode shortens for print. Without the voucher or a
 * sealed history entry there is no receipt, only an error.
 */
#include "books/Receipt.h"

#include "books/HistoryRows.h"
#include "books/Ledger.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/LedgerVouchers.h"

namespace books {

namespace {

// The voucher with its customer's name and the balance of the ledger row it was posted with.
const char *const kDepositSql = R"sql(
SELECT v.CustomerID, trim(coalesce(c.FirstName, '') || ' ' || coalesce(c.LastName, '')),
       v.AccountNo, v.Narration, v.AmountDeposited, v.Mode, v.CheckNO, v.Dated, t.Balance
FROM tblDeposits v
LEFT JOIN tblCustomers c ON c.CustomerID = v.CustomerID
LEFT JOIN tblLedgerVouchers l ON l.Kind = ?1 AND l.VoucherID = v.TransactionID
LEFT JOIN tblTransactions t ON t.Code = l.TransactionCode
WHERE v.TransactionID = ?2
)sql";

// The two NULLs hold the places of Mode and CheckNO, so both queries return the same nine columns
// and receiptOf can read them by the same positions.
const char *const kWithdrawalSql = R"sql(
SELECT v.CustomerID, trim(coalesce(c.FirstName, '') || ' ' || coalesce(c.LastName, '')),
       v.AccountNo, v.Narration, v.AmountWithdrawn, NULL, NULL, v.Dated, t.Balance
FROM tblWithdrawals v
LEFT JOIN tblCustomers c ON c.CustomerID = v.CustomerID
LEFT JOIN tblLedgerVouchers l ON l.Kind = ?1 AND l.VoucherID = v.TransactionID
LEFT JOIN tblTransactions t ON t.Code = l.TransactionCode
WHERE v.TransactionID = ?2
)sql";

// The newest history row that added the voucher: when, who, its place and hash.
const char *const kHistorySql = R"sql(
SELECT At, Who, Sealed, Hash FROM tblHistory
WHERE TableName = ?1 AND RowKey = ?2 AND Before IS NULL
ORDER BY Code DESC LIMIT 1
)sql";

} // namespace

// A shorter hash gives fewer or shorter groups, and an empty one an empty text: "3f9a12" becomes
// "3F9A-12".
QString verificationCode(const QString &hash) {
    const QString digits = hash.left(12).toUpper();
    QStringList groups;
    for (qsizetype i = 0; i < digits.size(); i += 4)
        groups << digits.mid(i, 4);
    return groups.join(u'-');
}

Receipt receiptOf(data::Connection &connection, Kind kind, const QString &transactionId) {
    // Must come before the history is read: until the entry is sealed its Hash is NULL, and the
    // check below would refuse the receipt of a voucher that was properly posted.
    data::history::awaitSeals();
    const bool deposit = kind == Kind::Deposit;
    const QString table = QLatin1String(deposit ? "tblDeposits" : "tblWithdrawals");
    const auto voucher = connection.readRow(
        QString::fromUtf8(deposit ? kDepositSql : kWithdrawalSql).trimmed(),
        {QLatin1String(deposit ? data::kDepositKind : data::kWithdrawalKind), transactionId});
    if (!voucher)
        throw data::Error(QStringLiteral("A transação %1 não está gravada: não há recibo a "
                                         "imprimir.")
                              .arg(transactionId));
    const auto history =
        connection.readRow(QString::fromUtf8(kHistorySql).trimmed(), {table, transactionId});
    if (!history || (*history)[3].isNull())
        throw data::Error(QStringLiteral("A transação %1 não tem o seu registro selado no "
                                         "histórico: não há recibo a imprimir.")
                              .arg(transactionId));
    const auto &v = *voucher;
    const QString customer = v[0].toString();
    Receipt r;
    r.kind = kind;
    r.transactionId = transactionId;
    r.customerId = customer;
    r.customerName = v[1].toString();
    r.accountNo = v[2].toString();
    r.narration = v[3].toString();
    r.amount =
        storedMoney(v[4], customer,
                    deposit ? QStringLiteral("AmountDeposited") : QStringLiteral("AmountWithdrawn"))
            .value_or(data::Money());
    r.mode = v[5].toString();
    r.checkNo = v[6].toString();
    r.dated = QDate::fromString(v[7].toString(), Qt::ISODate);
    // The balance comes from the ledger row, not tblBalances, so a receipt printed again after
    // later postings still shows the balance this one left.
    r.balance = storedMoney(v[8], customer, QStringLiteral("Balance")).value_or(data::Money());
    const auto &h = *history;
    // A stored time with an offset is converted for print: 15:00 ending in Z becomes 12:00 where
    // the clock is three hours behind UTC.
    r.writtenAt = QDateTime::fromString(h[0].toString(), Qt::ISODateWithMs).toLocalTime();
    r.clerk = h[1].toString();
    r.chainPlace = h[2].toLongLong();
    r.verification = verificationCode(h[3].toString());
    return r;
}

} // namespace books
