/*
 * Reads customers for a window that picks one: a page of codes by prefix, then the name, account
 * and balance of the chosen code.
 */
#include "books/CustomerList.h"

#include "books/Ledger.h"
#include "data/Connection.h"
#include "data/RowBlock.h"

namespace books {

QStringList customerCodes(data::Connection &connection, const QString &prefix,
                          const std::optional<QString> &after, int count) {
    // The codes from the prefix on, in the index's order (bytes), where those that begin with
    // it come first: the first one that does not ends the page.
    static const QString fromPrefix = QStringLiteral(
        "SELECT CustomerID FROM tblCustomers WHERE CustomerID >= ? ORDER BY CustomerID LIMIT ?");
    static const QString afterCode = QStringLiteral(
        "SELECT CustomerID FROM tblCustomers WHERE CustomerID > ? ORDER BY CustomerID LIMIT ?");
    data::RowBlock rows;
    // Pass the last code of a page as after to get the next page; the strict comparison keeps that
    // code from appearing twice.
    rows.read(connection, after ? afterCode : fromPrefix, {after ? *after : prefix, count});
    QStringList codes;
    codes.reserve(rows.rowCount());
    for (int row = 0; row < rows.rowCount(); ++row) {
        QString code = rows.text(row, 0);
        // With the prefix 20, the codes 2004000 and 2004001 are taken and 3001 ends the page, so
        // fewer than count codes may come back.
        if (!code.startsWith(prefix)) break;
        codes << std::move(code);
    }
    return codes;
}

std::optional<CustomerShown> customerShown(data::Connection &connection, const QString &code) {
    // The outer trim removes the blank left by a missing first or last name, and the left join
    // keeps a customer who has no balance row.
    const auto row = connection.readRow(QStringLiteral(R"sql(
SELECT trim(coalesce(c.FirstName, '') || ' ' || coalesce(c.LastName, '')), c.AccountNo, b.Balance
FROM tblCustomers c LEFT JOIN tblBalances b ON b.CustomerID = c.CustomerID
WHERE c.CustomerID = ?
)sql")
                                            .trimmed(),
                                        {code});
    if (!row) return std::nullopt;
    return CustomerShown{(*row)[0].toString(), (*row)[1].toString(),
                         storedMoney((*row)[2], code, QStringLiteral("Balance"))};
}

} // namespace books
