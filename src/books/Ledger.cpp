/*
 * Reads stored amounts and codes strictly, and moves a customer's balance together with the
 * running balances of the ledger rows. Bad input leaves as a Refusal naming the column at fault,
 * except in wholeCode, which returns no value. moveBalances puts each amount it reads through
 * storedMoney before its first update, and it opens no transaction, so its caller must hold one
 * for the three writes to stand or fall together.
 */
#include "books/Ledger.h"

#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/Schema.h"

#include <limits>

namespace books {

// The number is taken as ten-thousandths, so a stored 12500 reads as 1.25.
std::optional<data::Money> storedMoney(const QVariant &value, const QString &customerId,
                                       const QString &column) {
    if (value.isNull()) return std::nullopt;
    // The type is tested rather than the conversion, so even a text such as "100", which
    // toLongLong could read, is refused.
    if (value.metaType() != QMetaType::fromType<qint64>())
        throw Refusal(column, QStringLiteral("O valor gravado em %1 do cliente \"%2\" (\"%3\") não "
                                             "é um valor válido: corrija-o antes de continuar. "
                                             "Nada foi gravado.")
                                  .arg(column, customerId, value.toString()));
    return data::Money::fromTenThousandths(value.toLongLong());
}

// Each column named must belong to the table, as its index is used directly. The first text that
// is too long ends the check.
void checkLengths(const QString &table,
                  std::initializer_list<std::pair<const char *, QString>> texts) {
    const data::Table &t = data::schema::table(table);
    for (const auto &[column, text] : texts) {
        const data::Column &c = t.columns[size_t(t.indexOf(QString::fromLatin1(column)))];
        try {
            c.checkLength(text);
        } catch (const data::ConversionError &e) {
            throw Refusal(c.name, e.message() + QStringLiteral(" Nada foi gravado."));
        }
    }
}

std::optional<QString> wholeCode(const QString &text) {
    // Ten characters hold the largest 32-bit value and keep toLongLong from overflowing; leading
    // zeros count towards them.
    bool digits = !text.isEmpty() && text.size() <= 10;
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    // "0012" gives "12", while "2147483648" passes the digit test but is one above the limit and
    // gives no value.
    if (!digits || text.toLongLong() > std::numeric_limits<qint32>::max()) return std::nullopt;
    return QString::number(text.toLongLong());
}

// With a change of 10.00 and fromCode 50, a balance of 100.00 becomes 110.00, and the customer's
// rows from code 50 on rise by 10.00 while row 49 keeps its figure.
void moveBalances(data::Connection &connection, const QString &customerId, data::Money change,
                  qint64 fromCode) {
    // A zero change returns before the read, so it neither locks nor checks the balance row.
    if (change == data::Money()) return;
    // The balance row is locked as it is read, until the transaction ends.
    const auto row = connection.readRow(
        QStringLiteral("SELECT Balance, (SELECT Balance FROM tblTransactions WHERE CustomerID = ?1 "
                       "AND Code >= ?2 AND Balance IS NOT NULL AND %1 LIMIT 1) FROM tblBalances "
                       "WHERE CustomerID = ?1%2")
            .arg(connection.dialect().notWhole(QStringLiteral("Balance")),
                 connection.dialect().lockingClause()),
        {customerId, fromCode});
    const QString balance = QStringLiteral("Balance");
    // A missing row and a null balance both end as no value and meet the same refusal.
    const auto stored = row ? storedMoney((*row)[0], customerId, balance) : std::nullopt;
    if (!stored)
        throw Refusal(QStringLiteral("CustomerID"),
                      QStringLiteral("O cliente \"%1\" não tem saldo registrado. Nada foi gravado.")
                          .arg(customerId));
    // Called only for its refusal: the subquery yields a running balance that is not whole, or
    // null when there is none, which passes.
    storedMoney((*row)[1], customerId, balance);
    const auto moved = stored->plus(change);
    if (!moved)
        throw Refusal(balance, QStringLiteral("O saldo do cliente \"%1\" passaria do limite que "
                                              "o sistema registra. Nada foi gravado.")
                                   .arg(customerId));
    const QVariant by = QVariant::fromValue(change);
    connection.execute(QStringLiteral("UPDATE tblBalances SET Balance = ? WHERE CustomerID = ?"),
                       {QVariant::fromValue(*moved), customerId});
    // One statement, which the history does not record row by row: the move is its one row.
    if (connection.execute(QStringLiteral("UPDATE tblTransactions SET Balance = Balance + ? WHERE "
                                          "CustomerID = ? AND Code >= ?"),
                           {by, customerId, fromCode}) > 0)
        connection.execute(QStringLiteral("INSERT INTO tblBalanceMoves (CustomerID, "
                                          "FromTransactionCode, Amount) VALUES (?, ?, ?)"),
                           {customerId, fromCode, by});
}

} // namespace books
