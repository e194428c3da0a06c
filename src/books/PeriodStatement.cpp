/*
 * Builds a customer's statement for a period by replaying the ledger from the opening balance up
 * to the period's end. Rows dated before the period only move the carried balance, and later ones
 * become lines with the balance after each. The running balance is worked out here from debits and
 * credits, not read from the ledger's Balance column.
 */
#include "books/PeriodStatement.h"

#include "books/Ledger.h"
#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/RowBlock.h"

namespace books {

namespace {

using data::Money;

// periodStatement reads these columns by position, c[0] to c[7], so a change of order here must be
// matched there.
const char *const kCustomerSql = R"sql(
SELECT AccountNo, AccountType, Address, FirstName, LastName, PostalCode, Location, OpeningBalance
FROM tblCustomers WHERE CustomerID = ?
)sql";

// The customer's rows in the order the whole-life statement prints them: by date, rows of one
// date in the order written.
const char *const kRowsSql = R"sql(
SELECT Dated, Debit, Credit, Narration, Mode, CheckNO FROM tblTransactions
WHERE CustomerID = ?1 AND Dated <= ?2 ORDER BY Dated, Code
)sql";

QString sql(const char *text) {
    return QString::fromUtf8(text).trimmed();
}

// A null amount counts as zero, so a row may fill only one of Debit and Credit; a wrong-typed one
// is refused by storedMoney.
Money amount(const data::RowBlock &rows, int r, int column, const QString &customer,
             const QString &name) {
    return storedMoney(rows.value(r, column), customer, name).value_or(Money());
}

// Money's plus and minus give no value when the result is out of range, which becomes an error
// here instead of a wrong balance.
Money moved(Money balance, Money by, bool add, const QString &customer) {
    const auto next = add ? balance.plus(by) : balance.minus(by);
    if (!next)
        throw data::Error(QStringLiteral("Os lançamentos do cliente \"%1\" passam do limite que "
                                         "o sistema registra.")
                              .arg(customer));
    return *next;
}

} // namespace

PeriodStatement periodStatement(data::Connection &connection, const QString &customerId,
                                const QDate &from, const QDate &to) {
    if (!from.isValid() || !to.isValid() || to < from)
        throw Refusal(QStringLiteral("PeriodTo"),
                      QStringLiteral("O período termina antes de começar: informe datas de "
                                     "início e fim em ordem."));
    // The customer and the ledger rows are two reads, and the snapshot makes them show the same
    // moment. It is held until the function returns; inside a transaction, that transaction is
    // relied on instead.
    std::optional<data::Connection::ReadSnapshot> moment;
    if (!connection.inTransaction()) moment.emplace(connection);
    const auto customer = connection.readRow(sql(kCustomerSql), {customerId});
    if (!customer)
        throw Refusal(QStringLiteral("CustomerID"),
                      QStringLiteral("O cliente \"%1\" não está cadastrado.").arg(customerId));
    PeriodStatement s;
    const auto &c = *customer;
    s.customerId = customerId;
    s.accountNo = c[0].toString();
    s.accountType = c[1].toString();
    s.address = c[2].toString();
    s.firstName = c[3].toString();
    s.lastName = c[4].toString();
    s.postalCode = c[5].toString();
    s.location = c[6].toString();
    s.openingBalance =
        storedMoney(c[7], customerId, QStringLiteral("OpeningBalance")).value_or(Money());
    s.from = from;
    s.to = to;
    // Every row up to the period's end: those before it carried, those in it listed.
    data::RowBlock rows;
    rows.read(connection, sql(kRowsSql), {customerId, to});
    const QString debitName = QStringLiteral("Debit"), creditName = QStringLiteral("Credit");
    Money balance = s.openingBalance;
    // Stays the opening balance when no row precedes the period.
    s.carried = balance;
    const QString fromIso = from.toString(Qt::ISODate);
    for (int r = 0; r < rows.rowCount(); ++r) {
        const Money debit = amount(rows, r, 1, customerId, debitName);
        const Money credit = amount(rows, r, 2, customerId, creditName);
        // Debits add and credits subtract: from 100.00, a debit of 50.00 and a credit of 20.00
        // leave 130.00.
        balance = moved(moved(balance, debit, true, customerId), credit, false, customerId);
        // ISO dates sort as text in date order, so "2025-05-31" comes before "2025-06-01". As the
        // rows arrive by date, the last one to pass here leaves the balance at the period's start.
        if (rows.text(r, 0) < fromIso) {
            s.carried = balance;
            continue;
        }
        s.lines.push_back({rows.text(r, 3), QDate::fromString(rows.text(r, 0), Qt::ISODate), debit,
                           credit, rows.text(r, 4), rows.text(r, 5), balance});
    }
    return s;
}

} // namespace books
