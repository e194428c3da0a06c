#include "books/CustomerList.h"

#include "books/Ledger.h"
#include "data/Connection.h"
#include "data/RowBlock.h"

namespace books {

std::shared_ptr<const data::RowBlock> customerCodes(data::Connection &connection) {
    // Without an order SQLite reads the small index on CustomerID instead of every page of the
    // wide table; the rows are put back in order here.
    auto rows = std::make_shared<data::RowBlock>();
    rows->read(connection, QStringLiteral("SELECT rowid, CustomerID FROM tblCustomers"), {}, true);
    rows->sortByKeys(0);
    return rows;
}

std::optional<CustomerShown> customerShown(data::Connection &connection, const QString &code) {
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
