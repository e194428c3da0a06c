/*
 * Saves one deposit or withdrawal: it checks what the clerk typed, reads the customer's stored
 * balance, and writes the voucher, its ledger row, the link between them and the new balance as a
 * unit. Post drives it, with a Book supplying the table, column and noun that differ by kind.
 * Faults visible in the voucher alone are refused before the transaction opens; those that need
 * the database are found by storedAccount inside it, ahead of the first write. An exception on the
 * way skips the commit, which is what "Nada foi gravado" in the messages rests on.
 */
#include "books/Posting.h"

#include "books/CashSession.h"
#include "books/Ledger.h"
#include "books/VoucherLink.h"
#include "data/Connection.h"

#include <limits>

namespace books {

namespace {

using data::Money;

// What differs between the two kinds of voucher.
struct Book {
    QString voucherTable;
    // Also the field name a Refusal carries when the amount is at fault, so it must match what the
    // window knows that control by.
    QString amountColumn;
    QString noun; // "depósito", "saque"
};

const Book &bookOf(Kind kind) {
    static const Book deposits{QStringLiteral("tblDeposits"), QStringLiteral("AmountDeposited"),
                               QStringLiteral("depósito")};
    static const Book withdrawals{QStringLiteral("tblWithdrawals"),
                                  QStringLiteral("AmountWithdrawn"), QStringLiteral("saque")};
    return kind == Kind::Deposit ? deposits : withdrawals;
}

Money amountOf(const Voucher &voucher, const Book &book) {
    const auto amount = Money::parse(voucher.amount);
    if (!amount)
        throw Refusal(book.amountColumn, QStringLiteral("O valor do %1 \"%2\" não é um valor "
                                                        "válido. Nada foi gravado.")
                                             .arg(book.noun, voucher.amount.trimmed()));
    // The kind alone decides the direction, so the sign must not: a deposit of -50 on a balance of
    // 100 would leave 50 and act as a withdrawal.
    if (*amount <= Money())
        throw Refusal(book.amountColumn,
                      QStringLiteral("O valor do %1 deve ser maior que zero. Nada foi gravado.")
                          .arg(book.noun));
    return *amount;
}

// The code as the whole number it must be, written without blanks or leading zeros.
QString codeOf(const Voucher &voucher) {
    const QString text = voucher.transactionId.trimmed();
    // The normalised text, not the typed one, goes on to the free-code check and the inserts:
    // "0042" is looked up and stored as "42", so both spellings meet as the same code.
    if (const auto code = wholeCode(text)) return *code;
    throw Refusal(QStringLiteral("TransactionID"),
                  QStringLiteral("O código da transação \"%1\" não é válido: informe um número "
                                 "inteiro de 0 a %2. Nada foi gravado.")
                      .arg(text)
                      .arg(std::numeric_limits<qint32>::max()));
}

// What the customer's rows hold now.
struct Account {
    Money balance;
    QString accountNo;
};

// The customer's balance and account number as stored now, after the checks that need the
// database: the code is free in its voucher table, the customer exists and has a balance row.
// One statement answers them all, so a save reads the database once before it writes; on a
// server it locks the balance row as it reads it, until the transaction ends.
Account storedAccount(data::Connection &connection, const Voucher &voucher, const Book &book,
                      const QString &code) {
    // A SELECT without FROM yields exactly one row, so the row is read without a test; a missing
    // customer or balance shows as 0 or NULL inside it. The locking clause is joined straight onto
    // ?2 and has to bring its own leading blank.
    const auto row = connection.readRow(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE TransactionID = ?1), "
                       "EXISTS (SELECT 1 FROM tblCustomers WHERE CustomerID = ?2), "
                       "(SELECT Balance FROM tblBalances WHERE CustomerID = ?2%2), "
                       "(SELECT AccountNo FROM tblCustomers WHERE CustomerID = ?2)")
            .arg(book.voucherTable, connection.dialect().lockingClause()),
        {code, voucher.customerId});
    const QString customer = QStringLiteral("CustomerID");
    // Most often another clerk's voucher, committed since the code was proposed.
    if ((*row)[0].toInt() != 0)
        throw CodeTaken(QStringLiteral("TransactionID"),
                        QStringLiteral("O código da transação %1 já foi usado em outro %2. Nada "
                                       "foi gravado: confira o novo código proposto e salve de "
                                       "novo.")
                            .arg(code, book.noun));
    // Tested before the balance, because an unknown customer also gives a NULL balance and would
    // otherwise get the message about a missing one.
    if ((*row)[1].toInt() == 0)
        throw Refusal(customer,
                      QStringLiteral("O cliente \"%1\" não está cadastrado. Nada foi gravado.")
                          .arg(voucher.customerId));
    const auto balance = storedMoney((*row)[2], voucher.customerId, QStringLiteral("Balance"));
    if (!balance)
        throw Refusal(customer,
                      QStringLiteral("O cliente \"%1\" não tem saldo registrado. Nada foi gravado.")
                          .arg(voucher.customerId));
    return {*balance, (*row)[3].toString()};
}

data::Connection::Statement voucherRow(const Voucher &voucher, const QString &code,
                                       const QString &accountNo, const QVariant &amount) {
    if (voucher.kind == Kind::Deposit)
        return {QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, "
                               "Narration, AmountDeposited, Mode, CheckNO, Dated) VALUES (?, ?, "
                               "?, ?, ?, ?, ?, ?)"),
                {code, voucher.customerId, accountNo, voucher.narration, amount, voucher.mode,
                 voucher.checkNo, voucher.dated}};
    return {QStringLiteral("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AccountNo, "
                           "Narration, AmountWithdrawn, Dated) VALUES (?, ?, ?, ?, ?, ?)"),
            {code, voucher.customerId, accountNo, voucher.narration, amount, voucher.dated}};
}

// A deposit's amount is a debit, a withdrawal's a credit with "N/A" as cheque number and mode.
data::Connection::Statement ledgerRow(const Voucher &voucher, const QString &accountNo,
                                      const QVariant &amount, const QVariant &balance) {
    // With 100 in the account, a deposit of 30 writes Debit 30, Credit 0, Balance 130; a
    // withdrawal of 30 writes Debit 0, Credit 30, Balance 70. The unused side holds a zero amount,
    // not NULL.
    const bool deposit = voucher.kind == Kind::Deposit;
    const QVariant zero = QVariant::fromValue(Money());
    const QString notApplicable = QStringLiteral("N/A");
    return {QStringLiteral("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, "
                           "CheckNO, Dated, Debit, Mode, Credit, Balance) VALUES (?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)"),
            {voucher.customerId, accountNo, voucher.narration,
             deposit ? voucher.checkNo : notApplicable, voucher.dated, deposit ? amount : zero,
             deposit ? voucher.mode : notApplicable, deposit ? zero : amount, balance}};
}

} // namespace

Posted Post(data::Connection &connection, const Voucher &voucher) {
    const Book &book = bookOf(voucher.kind);
    const Money amount = amountOf(voucher, book);
    const QString code = codeOf(voucher);
    if (!voucher.dated.isValid())
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("A data da transação não é válida. Nada foi gravado."));
    checkLengths(
        QStringLiteral("tblTransactions"),
        {{"Narration", voucher.narration}, {"Mode", voucher.mode}, {"CheckNO", voucher.checkNo}});

    // A repeated run must start from fresh data, so all that depends on stored rows is read and
    // computed inside the lambda; the amount and the normalised code depend only on the voucher
    // and are worked out once.
    return retried(connection, [&]() -> Posted {
        data::Connection::WriteTransaction transaction(connection);
        const Account account = storedAccount(connection, voucher, book, code);
        // An empty result means the new balance is out of Money's range. A negative one is
        // accepted here: 100 minus 130 gives -30 and is posted.
        const auto newBalance = voucher.kind == Kind::Deposit ? account.balance.plus(amount)
                                                              : account.balance.minus(amount);
        if (!newBalance)
            throw Refusal(book.amountColumn,
                          QStringLiteral("O valor do %1 levaria o saldo além do limite "
                                         "que o sistema registra. Nada foi gravado.")
                              .arg(book.noun));

        const QVariant amountValue = QVariant::fromValue(amount);
        const QVariant balanceValue = QVariant::fromValue(*newBalance);
        // The writes go together (to a server in one round trip); only the voucher's code is
        // unique among them.
        std::vector<data::Connection::Statement> writes = {
            voucherRow(voucher, code, account.accountNo, amountValue),
            ledgerRow(voucher, account.accountNo, amountValue, balanceValue),
            linkToLedgerRow(connection, voucher.kind, code),
            {QStringLiteral("UPDATE tblBalances SET Balance = ? WHERE CustomerID = ?"),
             {balanceValue, voucher.customerId}}};
        // With IfOpen and no open session the posting goes without a link; Required makes the
        // lookup refuse instead. The link is appended last so the balance update keeps its
        // position in the list.
        if (voucher.drawer != Drawer::Outside)
            if (const auto session =
                    cash::postingSession(connection, voucher.drawer == Drawer::Required))
                writes.push_back(cash::linkToSession(*session, voucher.kind, code));
        std::vector<int> changed;
        try {
            // storedAccount saw the code free, but on a server another save can commit it before
            // these inserts run; the unique key then decides, and the clerk gets the same kind of
            // answer, CodeTaken.
            changed = connection.executeAll(writes);
        } catch (const data::DuplicateError &) {
            throw CodeTaken(
                QStringLiteral("TransactionID"),
                QStringLiteral("O código da transação %1 acabou de ser usado por outro "
                               "caixa. Nada foi gravado: confira o novo código proposto "
                               "e salve de novo.")
                    .arg(code));
        }
        // Position 3 is the balance update, after voucher, ledger row and link; reordering the
        // list means changing this index. A count other than 1 means the new balance did not reach
        // exactly one row, and throwing here keeps the commit from happening.
        if (changed[3] != 1)
            throw data::DatabaseError(QStringLiteral("O saldo do cliente \"%1\" não pôde ser "
                                                     "atualizado. Nada foi gravado.")
                                          .arg(voucher.customerId));
        transaction.commit();
        return {*newBalance, account.accountNo};
    });
}

} // namespace books
