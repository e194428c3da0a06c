/*
 * Overwrites one ledger row with corrected values and carries the change through the customer's
 * running balances, balance row and voucher. Inside one write transaction it takes the row's old
 * figures from the cursor, finds the voucher that matches them and makes its own checks before the
 * first write. The amount of a row is Debit less Credit, and the difference between the old and
 * the new amount drives the rest. The cursor writes the row itself, moveBalances shifts what comes
 * after it, the voucher is rewritten last, and the resulting balances are read back before the
 * commit.
 */
#include "books/Correction.h"

#include "books/Ledger.h"
#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/Cursor.h"

namespace books {

namespace {

using data::Money;

// A stored amount of the row as it was shown; a wrong-typed one is refused naming the customer.
Money shownMoney(data::Cursor &row, const QString &column, const QString &customerId) {
    // A null amount counts as zero. When the typed read throws, storedMoney is given the raw text
    // instead, so that the caller gets a refusal rather than a ConversionError.
    try {
        const QVariant v = row.value(column);
        return v.isNull() ? Money() : v.value<Money>();
    } catch (const data::ConversionError &) {
        return storedMoney(QVariant(row.text(column)), customerId, column).value_or(Money());
    }
}

// a less b. minus gives no value when the result does not fit, and that becomes a refusal, so
// callers can use the result as a plain amount. For a row it gives the signed movement: Debit 100
// and Credit 0 is 100, Debit 0 and Credit 40 is -40.
Money difference(Money a, Money b) {
    const auto d = a.minus(b);
    if (!d)
        throw Refusal(QStringLiteral("Debit"), QStringLiteral("Os valores da transação passam do "
                                                              "limite que o sistema registra. "
                                                              "Nada foi gravado."));
    return *d;
}

// The voucher a ledger row was posted with: a deposit's amount is its debit, a withdrawal's its
// credit; matched by customer, amount, narration and date.
struct Voucher {
    QString table;
    // Identifies the voucher for the later UPDATE even though the columns it was found by are
    // about to change.
    qint64 rowid = 0;
    bool deposit = false;
};

// Must be given the row's old values, as the voucher still holds those. A row counts as a deposit
// only with a positive debit and a zero credit, and as a withdrawal only the other way round; both
// sides filled, both zero or a negative amount gives no voucher, and Correct then goes on without
// one.
std::optional<Voucher> voucherOf(data::Connection &connection, const QString &customerId,
                                 Money debit, Money credit, const QVariant &narration,
                                 const QVariant &dated) {
    const Money zero;
    const bool deposit = debit > zero && credit == zero;
    if (!deposit && !(credit > zero && debit == zero)) return std::nullopt;
    const QString table =
        deposit ? QStringLiteral("tblDeposits") : QStringLiteral("tblWithdrawals");
    // Two placeholders are written out here; the conditions from sameValue take the other two
    // parameters, so the order must stay customer, amount, narration, date. When several vouchers
    // match, the lowest rowid is taken.
    const auto row = connection.readRow(
        QStringLiteral("SELECT rowid FROM %1 WHERE CustomerID = ? AND %2 = ? "
                       "AND %3 AND %4 ORDER BY rowid LIMIT 1")
            .arg(table,
                 deposit ? QStringLiteral("AmountDeposited") : QStringLiteral("AmountWithdrawn"),
                 connection.sameValue(QStringLiteral("Narration")),
                 connection.sameValue(QStringLiteral("Dated"))),
        {customerId, QVariant::fromValue(deposit ? debit : credit), narration, dated});
    if (!row) return std::nullopt;
    return Voucher{table, row->front().toLongLong(), deposit};
}

// A voucher stays in the table it was posted to, so a correction may change the size of the amount
// but not its side, nor bring it to zero. For a deposit of 100, debit 130 with credit 0 passes;
// debit 0 with credit 30 is refused.
void refuseOtherSide(const Voucher &voucher, const LedgerRow &corrected) {
    const Money zero;
    if (voucher.deposit && (corrected.credit != zero || corrected.debit <= zero))
        throw Refusal(QStringLiteral("Credit"),
                      QStringLiteral("Esta transação é um depósito: informe o valor em Debito e 0 "
                                     "em Credito. Nada foi gravado."));
    if (!voucher.deposit && (corrected.debit != zero || corrected.credit <= zero))
        throw Refusal(QStringLiteral("Debit"),
                      QStringLiteral("Esta transação é um saque: informe o valor em Credito e 0 "
                                     "em Debito. Nada foi gravado."));
}

// The amount comes from the side refuseOtherSide has already checked. Mode and CheckNO are written
// for a deposit only; the UPDATE of tblWithdrawals leaves them out.
void rewriteVoucher(data::Connection &connection, const Voucher &voucher,
                    const LedgerRow &corrected) {
    if (voucher.deposit)
        connection.execute(QStringLiteral("UPDATE tblDeposits SET CustomerID = ?, AccountNo = ?, "
                                          "Narration = ?, AmountDeposited = ?, Mode = ?, "
                                          "CheckNO = ?, Dated = ? WHERE rowid = ?"),
                           {corrected.customerId, corrected.accountNo, corrected.narration,
                            QVariant::fromValue(corrected.debit), corrected.mode, corrected.checkNo,
                            corrected.dated, voucher.rowid});
    else
        connection.execute(QStringLiteral("UPDATE tblWithdrawals SET CustomerID = ?, AccountNo = "
                                          "?, Narration = ?, AmountWithdrawn = ?, Dated = ? WHERE "
                                          "rowid = ?"),
                           {corrected.customerId, corrected.accountNo, corrected.narration,
                            QVariant::fromValue(corrected.credit), corrected.dated, voucher.rowid});
}

// The running balance of the customer just before the row of that code: the last earlier row's,
// or the opening balance.
Money balanceBefore(data::Connection &connection, const QString &customerId, qint64 code) {
    // Rows with a null Balance are passed over, so the figure comes from the nearest earlier row
    // that has one. A SELECT without FROM gives one row whatever the tables hold, which is why row
    // is not tested; a null in it counts as zero.
    const auto row = connection.readRow(
        QStringLiteral("SELECT coalesce((SELECT Balance FROM tblTransactions WHERE CustomerID = ?1 "
                       "AND Code < ?2 AND Balance IS NOT NULL ORDER BY Code DESC LIMIT 1), "
                       "(SELECT OpeningBalance FROM tblCustomers WHERE CustomerID = ?1))"),
        {customerId, code});
    return storedMoney(row->front(), customerId, QStringLiteral("Balance")).value_or(Money());
}

Money storedBalance(data::Connection &connection, const QString &customerId) {
    // A customer without a balance row, or with a null in it, reports zero.
    const auto row = connection.readRow(
        QStringLiteral("SELECT Balance FROM tblBalances WHERE CustomerID = ?"), {customerId});
    return (row ? storedMoney(row->front(), customerId, QStringLiteral("Balance")) : std::nullopt)
        .value_or(Money());
}

} // namespace

Corrected Correct(data::Cursor &row, const LedgerRow &corrected) {
    if (!corrected.dated.isValid())
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("Informe a data da transação. Nada foi gravado."));
    data::Connection &connection = *row.connection();
    // The lambda may run more than once, so everything taken from the cursor or the books is
    // worked out inside it; the date check depends on the input alone and stands outside.
    return retried(row, [&]() -> Corrected {
        // A throw before commit() leaves the transaction uncommitted, which is what makes the
        // refusals below true when they say nothing was written.
        data::Connection::WriteTransaction transaction(connection);
        const qint64 code = row.value(QStringLiteral("Code")).toLongLong();
        const QString oldCustomer = row.text(QStringLiteral("CustomerID"));
        // Read before the setValue calls below, since the voucher lookup and the differences need
        // the figures the row had when it was shown.
        const Money oldDebit = shownMoney(row, QStringLiteral("Debit"), oldCustomer);
        const Money oldCredit = shownMoney(row, QStringLiteral("Credit"), oldCustomer);
        const Money oldBalance = shownMoney(row, QStringLiteral("Balance"), oldCustomer);
        const bool moved = corrected.customerId != oldCustomer;
        if (moved &&
            !connection.readRow(QStringLiteral("SELECT 1 FROM tblCustomers WHERE CustomerID = ?"),
                                {corrected.customerId}))
            throw Refusal(QStringLiteral("CustomerID"),
                          QStringLiteral("O cliente \"%1\" não está cadastrado. Nada foi gravado.")
                              .arg(corrected.customerId));
        const auto voucher =
            voucherOf(connection, oldCustomer, oldDebit, oldCredit,
                      row.value(QStringLiteral("Narration")), row.value(QStringLiteral("Dated")));
        if (voucher) refuseOtherSide(*voucher, corrected);

        // A deposit corrected from 100 to 130 gives 100, 130 and a change of 30. A withdrawal
        // corrected from 40 to 60 gives -40, -60 and a change of -20.
        const Money oldAmount = difference(oldDebit, oldCredit);
        const Money newAmount = difference(corrected.debit, corrected.credit);
        const Money change = difference(newAmount, oldAmount);
        Money rowBalance = corrected.balance;
        // An untouched Balance is recalculated: with the deposit above, a row balance of 500
        // becomes 530. One that was typed over is kept as typed, while the later rows still move
        // by the change of the amount only.
        if (corrected.balance == oldBalance) {
            // A row that changes hands takes its place by Code among the new customer's rows: with
            // 200 standing before it and an amount of 130 it gets 330. Its old Balance belongs to
            // the other customer's sequence and cannot be the base.
            const auto running =
                moved ? balanceBefore(connection, corrected.customerId, code).plus(newAmount)
                      : oldBalance.plus(change);
            if (!running)
                throw Refusal(QStringLiteral("Balance"),
                              QStringLiteral("O saldo passaria do limite que o sistema registra. "
                                             "Nada foi gravado."));
            rowBalance = *running;
        }

        row.setValue(QStringLiteral("CustomerID"), corrected.customerId);
        row.setValue(QStringLiteral("AccountNo"), corrected.accountNo);
        row.setValue(QStringLiteral("Narration"), corrected.narration);
        row.setValue(QStringLiteral("CheckNO"), corrected.checkNo);
        row.setValue(QStringLiteral("Dated"), corrected.dated);
        row.setValue(QStringLiteral("Debit"), QVariant::fromValue(corrected.debit));
        row.setValue(QStringLiteral("Mode"), corrected.mode);
        row.setValue(QStringLiteral("Credit"), QVariant::fromValue(corrected.credit));
        row.setValue(QStringLiteral("Balance"), QVariant::fromValue(rowBalance));
        try {
            row.update();
        } catch (...) {
            // Drops the pending values, so that the cursor is not left half edited when the error
            // goes on to retried or the caller.
            row.cancelUpdate();
            throw;
        }
        // code + 1 leaves out the corrected row, whose Balance has just been written; starting at
        // code would count the change twice. When the row moves, the old customer gets the old
        // amount with its sign turned, 100 becoming -100.
        if (moved) {
            moveBalances(connection, oldCustomer, difference(Money(), oldAmount), code + 1);
            moveBalances(connection, corrected.customerId, newAmount, code + 1);
        } else {
            moveBalances(connection, oldCustomer, change, code + 1);
        }
        if (voucher) rewriteVoucher(connection, *voucher, corrected);

        // Read inside the transaction, so these are the balances this correction left and not
        // those of a later save.
        Corrected result{corrected.customerId, storedBalance(connection, corrected.customerId), {}};
        if (moved) result.previous.emplace(oldCustomer, storedBalance(connection, oldCustomer));
        transaction.commit();
        return result;
    });
}

} // namespace books
