/*
 * Rewrites one ledger row and carries the effect of the correction through the customer's balances
 * and the row's voucher. The helpers read the amounts of the row as it was shown, settle which
 * side its amount belongs on and fetch the balances needed. Correct runs them in a fixed order
 * inside one write transaction: checks first, then the new running balance, the row itself, the
 * later balances and the voucher. A refusal or conflict at any step leaves before the commit, so
 * nothing is kept.
 */
#include "books/Correction.h"

#include "books/Ledger.h"
#include "books/Refusal.h"
#include "books/Transfer.h"
#include "books/VoucherLink.h"
#include "data/Connection.h"
#include "data/RowWrite.h"
#include "data/Schema.h"

namespace books {

namespace {

using data::Money;

const data::Table &ledger() {
    return data::schema::table(QStringLiteral("tblTransactions"));
}

// A stored value of the row as it was shown.
QVariant shownValue(const data::Cursor::Held &shown, const QString &column) {
    // The held row is indexed by the column's position in the schema, so it must carry the
    // ledger's columns in schema order.
    return (*shown.row)[size_t(data::columnIndex(ledger(), column))];
}

// A stored amount of the row as it was shown; a wrong-typed one is refused naming the customer.
Money shownMoney(const data::Cursor::Held &shown, const QString &column,
                 const QString &customerId) {
    // A stored value that holds no amount counts as zero.
    return storedMoney(shownValue(shown, column), customerId, column).value_or(Money());
}

// Subtraction checked for range: minus gives no value when the result does not fit, and that
// becomes a refusal on Debit, whichever amounts were being subtracted.
Money difference(Money a, Money b) {
    const auto d = a.minus(b);
    if (!d)
        throw Refusal(QStringLiteral("Debit"), QStringLiteral("Os valores da transação passam do "
                                                              "limite que o sistema registra. "
                                                              "Nada foi gravado."));
    return *d;
}

// The side a ledger row's amount belongs on: its voucher's kind, or for a row without a link
// the one column that holds an amount (none when both or neither do).
std::optional<Kind> sideOf(const std::optional<LinkedVoucher> &voucher, Money debit, Money credit) {
    // The link decides even where the amounts say otherwise; the columns are looked at only for a
    // row without a voucher.
    if (voucher) return voucher->kind;
    const Money zero;
    // A debit of 50 with a credit of 0 is a deposit, 0 with 50 a withdrawal; 50 with 20, or 0 with
    // 0, gives no side.
    if (debit != zero && credit == zero) return Kind::Deposit;
    if (credit != zero && debit == zero) return Kind::Withdrawal;
    return std::nullopt;
}

// A deposit's row carries its amount in Debito, a withdrawal's in Credito; either may become 0.
void refuseOtherSide(std::optional<Kind> side, const LedgerRow &corrected) {
    const Money zero;
    // The column name tells the window which field to point at, while the caption is the name used
    // in the message.
    const auto refuseNegative = [&](Money amount, const QString &column, const char *caption) {
        if (amount < zero)
            throw Refusal(column, QStringLiteral("O valor em %1 não pode ser negativo. Nada foi "
                                                 "gravado.")
                                      .arg(QLatin1String(caption)));
    };
    refuseNegative(corrected.debit, QStringLiteral("Debit"), "Debito");
    refuseNegative(corrected.credit, QStringLiteral("Credit"), "Credito");
    // An empty side equals neither kind, so a row of unknown side passes this test and the next
    // and meets only the last one, which refuses an amount in both columns.
    if (side == Kind::Deposit && corrected.credit != zero)
        throw Refusal(QStringLiteral("Credit"),
                      QStringLiteral("Esta transação é um depósito, e um depósito não leva valor "
                                     "em Credito: informe o valor em Debito e 0 em Credito. Nada "
                                     "foi gravado."));
    if (side == Kind::Withdrawal && corrected.debit != zero)
        throw Refusal(QStringLiteral("Debit"),
                      QStringLiteral("Esta transação é um saque, e um saque não leva valor em "
                                     "Debito: informe o valor em Credito e 0 em Debito. Nada foi "
                                     "gravado."));
    if (!side && corrected.debit != zero && corrected.credit != zero)
        throw Refusal(QStringLiteral("Credit"),
                      QStringLiteral("Uma transação leva valor em Debito ou em Credito, não nos "
                                     "dois. Nada foi gravado."));
}

// The ledger row's own voucher, found through its link, follows the corrected row.
void rewriteVoucher(data::Connection &connection, const LinkedVoucher &voucher,
                    const LedgerRow &corrected) {
    // The caller passes the row as written, so the voucher gets the same account number as the
    // ledger row. A deposit takes its amount from debit and also stores mode and check number; a
    // withdrawal takes it from credit and its statement sets neither of those.
    if (voucher.kind == Kind::Deposit)
        connection.execute(QStringLiteral("UPDATE tblDeposits SET CustomerID = ?, AccountNo = ?, "
                                          "Narration = ?, AmountDeposited = ?, Mode = ?, "
                                          "CheckNO = ?, Dated = ? WHERE TransactionID = ?"),
                           {corrected.customerId, corrected.accountNo, corrected.narration,
                            QVariant::fromValue(corrected.debit), corrected.mode, corrected.checkNo,
                            corrected.dated, voucher.voucherId});
    else
        connection.execute(QStringLiteral("UPDATE tblWithdrawals SET CustomerID = ?, AccountNo = "
                                          "?, Narration = ?, AmountWithdrawn = ?, Dated = ? WHERE "
                                          "TransactionID = ?"),
                           {corrected.customerId, corrected.accountNo, corrected.narration,
                            QVariant::fromValue(corrected.credit), corrected.dated,
                            voucher.voucherId});
}

// The running balance of the customer just before the row of that code: the last earlier row's,
// or the opening balance.
Money balanceBefore(data::Connection &connection, const QString &customerId, qint64 code) {
    // Rows without a Balance are passed over. With balances on codes 5 and 9, a row of code 7
    // starts from the balance of 5; with none below 7 it starts from the opening balance.
    const auto row = connection.readRow(
        QStringLiteral("SELECT coalesce((SELECT Balance FROM tblTransactions WHERE CustomerID = ?1 "
                       "AND Code < ?2 AND Balance IS NOT NULL ORDER BY Code DESC LIMIT 1), "
                       "(SELECT OpeningBalance FROM tblCustomers WHERE CustomerID = ?1))"),
        {customerId, code});
    // A SELECT without FROM gives one row whatever the subqueries find, so the row is used
    // unchecked; a NULL result counts as zero.
    return storedMoney(row->front(), customerId, QStringLiteral("Balance")).value_or(Money());
}

// A customer without a balance row, or with an empty Balance in it, is reported as zero.
Money storedBalance(data::Connection &connection, const QString &customerId) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT Balance FROM tblBalances WHERE CustomerID = ?"), {customerId});
    return (row ? storedMoney(row->front(), customerId, QStringLiteral("Balance")) : std::nullopt)
        .value_or(Money());
}

} // namespace

Corrected Correct(data::Connection &connection, const data::Cursor::Held &shown,
                  const LedgerRow &corrected) {
    // These two checks need nothing from the database, so they stand outside the part that may be
    // run again.
    if (!shown.key || !shown.row)
        throw data::Error(QStringLiteral("Não há transação a corrigir. Nada foi gravado."));
    if (!corrected.dated.isValid())
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("Informe a data da transação. Nada foi gravado."));
    // The body may run more than once, so each attempt works everything out afresh from shown and
    // corrected and changes neither of them.
    return retried(connection, [&]() -> Corrected {
        data::Connection::WriteTransaction transaction(connection);
        // The old values come from the row as shown, not from a new read. They are right only
        // while the stored row is still the same, which updateRow checks below.
        const qint64 code = shownValue(shown, QStringLiteral("Code")).toLongLong();
        const QString oldCustomer = shownValue(shown, QStringLiteral("CustomerID")).toString();
        const Money oldDebit = shownMoney(shown, QStringLiteral("Debit"), oldCustomer);
        const Money oldCredit = shownMoney(shown, QStringLiteral("Credit"), oldCustomer);
        const Money oldBalance = shownMoney(shown, QStringLiteral("Balance"), oldCustomer);
        const bool moved = corrected.customerId != oldCustomer;
        // A row moved to another customer takes that customer's account number.
        LedgerRow written = corrected;
        if (moved) {
            const auto customer = connection.readRow(
                QStringLiteral("SELECT AccountNo FROM tblCustomers WHERE CustomerID = ?"),
                {corrected.customerId});
            if (!customer)
                throw Refusal(QStringLiteral("CustomerID"),
                              QStringLiteral("O cliente \"%1\" não está cadastrado. Nada foi "
                                             "gravado.")
                                  .arg(corrected.customerId));
            written.accountNo = customer->front().toString();
        }
        // Both this check and the voucher lookup go by the row's code, which a correction does not
        // change.
        refuseTransferSide(connection, code);
        const auto voucher = linkedVoucher(connection, code);
        // The side is judged by the amounts before the correction, so a row without a voucher
        // cannot change sides: a debit of 50 corrected to a credit of 50 is refused as a deposit
        // given a credit.
        refuseOtherSide(sideOf(voucher, oldDebit, oldCredit), corrected);

        // Amounts are signed from here on, deposits positive and withdrawals negative. A deposit
        // of 100 corrected to 80 gives a change of -20, and a withdrawal of 30 corrected to 50
        // also gives -20.
        const Money oldAmount = difference(oldDebit, oldCredit);
        const Money newAmount = difference(corrected.debit, corrected.credit);
        const Money change = difference(newAmount, oldAmount);
        Money rowBalance = corrected.balance;
        // A Balance left as it was is worked out anew. With the deposit of 100 corrected to 80, a
        // balance of 500 becomes 480; if the row also moves to a customer who stood at 300 before
        // it, it becomes 380. A Balance that was changed is stored as given, though later rows
        // still move by the change in amount.
        if (corrected.balance == oldBalance) {
            const auto running =
                moved ? balanceBefore(connection, corrected.customerId, code).plus(newAmount)
                      : oldBalance.plus(change);
            if (!running)
                throw Refusal(QStringLiteral("Balance"),
                              QStringLiteral("O saldo passaria do limite que o sistema registra. "
                                             "Nada foi gravado."));
            rowBalance = *running;
        }

        // This conflict check guards all the amounts worked out from the shown row: if the stored
        // row has changed, it throws before any balance is moved.
        data::updateRow(
            connection, ledger(), *shown.key, *shown.row,
            data::assignments(ledger(),
                              {{QStringLiteral("CustomerID"), corrected.customerId},
                               {QStringLiteral("AccountNo"), written.accountNo},
                               {QStringLiteral("Narration"), corrected.narration},
                               {QStringLiteral("CheckNO"), corrected.checkNo},
                               {QStringLiteral("Dated"), corrected.dated},
                               {QStringLiteral("Debit"), QVariant::fromValue(corrected.debit)},
                               {QStringLiteral("Mode"), corrected.mode},
                               {QStringLiteral("Credit"), QVariant::fromValue(corrected.credit)},
                               {QStringLiteral("Balance"), QVariant::fromValue(rowBalance)}}));
        // The row already holds its final balance, so the moves start at the next code; starting
        // at the row itself would count the change twice. For a moved deposit of 100 corrected to
        // 80, the old customer's balances go down by 100 and the new customer's up by 80.
        if (moved) {
            moveBalances(connection, oldCustomer, difference(Money(), oldAmount), code + 1);
            moveBalances(connection, corrected.customerId, newAmount, code + 1);
        } else {
            moveBalances(connection, oldCustomer, change, code + 1);
        }
        if (voucher) rewriteVoucher(connection, *voucher, written);

        // Read after the moves and before the commit, so the result holds the balances this
        // correction leaves, not those of a later save.
        Corrected result{corrected.customerId, storedBalance(connection, corrected.customerId), {}};
        if (moved) result.previous.emplace(oldCustomer, storedBalance(connection, oldCustomer));
        transaction.commit();
        return result;
    });
}

} // namespace books
