#include "forms/posting/Posting.h"

#include "data/Connection.h"
#include "data/Mdl.h"

#include <limits>
#include <sqlite3.h>

namespace posting {

namespace {

using data::Money;

// What differs between the two kinds of voucher.
struct Book {
    QString voucherTable;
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
        throw Refusal(Field::Amount, QStringLiteral("O valor do %1 \"%2\" não é um valor válido. "
                                                    "Nada foi gravado.")
                                         .arg(book.noun, voucher.amount.trimmed()));
    if (*amount <= Money())
        throw Refusal(Field::Amount,
                      QStringLiteral("O valor do %1 deve ser maior que zero. Nada foi gravado.")
                          .arg(book.noun));
    return *amount;
}

// The code as the whole number it must be, written without blanks or leading zeros.
QString codeOf(const Voucher &voucher) {
    const QString text = voucher.transactionId.trimmed();
    bool digits = !text.isEmpty() && text.size() <= 10;
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    const qint64 code = digits ? text.toLongLong() : -1;
    if (code < 0 || code > std::numeric_limits<qint32>::max())
        throw Refusal(Field::TransactionId,
                      QStringLiteral("O código da transação \"%1\" não é válido: informe um número "
                                     "inteiro de 0 a %2. Nada foi gravado.")
                          .arg(text)
                          .arg(std::numeric_limits<qint32>::max()));
    return QString::number(code);
}

// The customer's balance as stored now, after the checks that need the database: the code is
// free in its voucher table, the customer exists and has a balance row. One statement answers
// all three, so a save reads the file once before it writes.
Money storedBalance(data::Connection &connection, const Voucher &voucher, const Book &book,
                    const QString &code) {
    const data::Connection::StatementUse use(
        connection, QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE TransactionID = ?1), "
                                   "EXISTS (SELECT 1 FROM tblCustomers WHERE CustomerID = ?2), "
                                   "(SELECT Balance FROM tblBalances WHERE CustomerID = ?2)")
                        .arg(book.voucherTable));
    sqlite3_stmt *stmt = use.get();
    data::Connection::bind(stmt, {code, voucher.customerId});
    if (sqlite3_step(stmt) != SQLITE_ROW)
        connection.fail(QStringLiteral("O banco de dados não pôde ser lido"));
    if (sqlite3_column_int(stmt, 0) != 0)
        throw Refusal(Field::TransactionId,
                      QStringLiteral("O código da transação %1 já foi usado em outro %2. "
                                     "Nada foi gravado.")
                          .arg(code, book.noun));
    if (sqlite3_column_int(stmt, 1) == 0)
        throw Refusal(Field::CustomerId,
                      QStringLiteral("O cliente \"%1\" não está cadastrado. Nada foi gravado.")
                          .arg(voucher.customerId));
    if (sqlite3_column_type(stmt, 2) == SQLITE_NULL)
        throw Refusal(Field::CustomerId,
                      QStringLiteral("O cliente \"%1\" não tem saldo registrado. Nada foi gravado.")
                          .arg(voucher.customerId));
    return Money::fromTenThousandths(sqlite3_column_int64(stmt, 2));
}

void writeVoucher(data::Connection &connection, const Voucher &voucher, const QString &code,
                  const QVariant &amount) {
    if (voucher.kind == Kind::Deposit)
        connection.execute(QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, "
                                          "AccountNo, Narration, AmountDeposited, Mode, CheckNO, "
                                          "Dated) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                           {code, voucher.customerId, voucher.accountNo, voucher.narration, amount,
                            voucher.mode, voucher.checkNo, voucher.dated});
    else
        connection.execute(QStringLiteral("INSERT INTO tblWithdrawals (TransactionID, CustomerID, "
                                          "AccountNo, Narration, AmountWithdrawn, Dated) VALUES "
                                          "(?, ?, ?, ?, ?, ?)"),
                           {code, voucher.customerId, voucher.accountNo, voucher.narration, amount,
                            voucher.dated});
}

// A deposit's amount is a debit, a withdrawal's a credit with "N/A" as cheque number and mode.
void writeLedgerRow(data::Connection &connection, const Voucher &voucher, const QVariant &amount,
                    const QVariant &balance) {
    const bool deposit = voucher.kind == Kind::Deposit;
    const QVariant zero = QVariant::fromValue(Money());
    const QString notApplicable = QStringLiteral("N/A");
    connection.execute(QStringLiteral("INSERT INTO tblTransactions (CustomerID, AccountNo, "
                                      "Narration, CheckNO, Dated, Debit, Mode, Credit, Balance) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {voucher.customerId, voucher.accountNo, voucher.narration,
                        deposit ? voucher.checkNo : notApplicable, voucher.dated,
                        deposit ? amount : zero, deposit ? voucher.mode : notApplicable,
                        deposit ? zero : amount, balance});
}

} // namespace

Money Post(const Voucher &voucher) {
    const Book &book = bookOf(voucher.kind);
    const Money amount = amountOf(voucher, book);
    const QString code = codeOf(voucher);
    if (!voucher.dated.isValid())
        throw Refusal(Field::Dated,
                      QStringLiteral("A data da transação não é válida. Nada foi gravado."));

    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    data::Connection &connection = *Mdl::cnDatabase;
    data::Connection::WriteTransaction transaction(connection);
    const Money balance = storedBalance(connection, voucher, book, code);
    const auto newBalance =
        voucher.kind == Kind::Deposit ? balance.plus(amount) : balance.minus(amount);
    if (!newBalance)
        throw Refusal(Field::Amount, QStringLiteral("O valor do %1 levaria o saldo além do limite "
                                                    "que o sistema registra. Nada foi gravado.")
                                         .arg(book.noun));

    const QVariant amountValue = QVariant::fromValue(amount);
    const QVariant balanceValue = QVariant::fromValue(*newBalance);
    writeVoucher(connection, voucher, code, amountValue);
    writeLedgerRow(connection, voucher, amountValue, balanceValue);
    if (connection.execute(
            QStringLiteral("UPDATE tblBalances SET Balance = ? WHERE CustomerID = ?"),
            {balanceValue, voucher.customerId}) != 1)
        throw data::DatabaseError(QStringLiteral("O saldo do cliente \"%1\" não pôde ser "
                                                 "atualizado. Nada foi gravado.")
                                      .arg(voucher.customerId));
    transaction.commit();
    return *newBalance;
}

} // namespace posting
