#include "reports/deBank.h"

#include "data/Mdl.h"
#include "data/RowBlock.h"

#include <QCoreApplication>

namespace reports {

namespace {

using T = data::ColumnType;

const QStringList GroupFields = {
    QStringLiteral("AccountNo"), QStringLiteral("AccountType"),    QStringLiteral("Address"),
    QStringLiteral("FirstName"), QStringLiteral("LastName"),       QStringLiteral("PostalCode"),
    QStringLiteral("Location"),  QStringLiteral("OpeningBalance"),
};

// In the order written; ordered by Dated in memory (a stable sort keeps same-date rows in that
// order). CustomerID is unique in tblCustomers, so all rows join the one customer row.
const QString StatementSql = QStringLiteral(
    "SELECT tblCustomers.AccountNo, tblCustomers.AccountType, tblCustomers.Address, "
    "tblCustomers.FirstName, tblCustomers.LastName, tblCustomers.PostalCode, "
    "tblCustomers.Location, tblCustomers.OpeningBalance, tblTransactions.Code, "
    "tblTransactions.Credit, tblTransactions.CustomerID, tblTransactions.Dated, "
    "tblTransactions.Debit, tblCustomers.CustomerID AS custoID, tblTransactions.Mode, "
    "tblTransactions.Narration, tblTransactions.CheckNO AS CheckNo, tblTransactions.Balance "
    "FROM tblTransactions INNER JOIN tblCustomers "
    "ON tblTransactions.CustomerID = tblCustomers.CustomerID "
    "WHERE tblTransactions.CustomerID = ? "
    "ORDER BY tblTransactions.Code");

const std::vector<T> StatementTypes = {
    T::Text,  T::Text, T::Text, T::Text,  T::Text, T::Text, T::Text, T::Money, T::AutoNumber,
    T::Money, T::Code, T::Date, T::Money, T::Code, T::Text, T::Text, T::Text,  T::Money,
};

} // namespace

deBank &deBank::instance() {
    static deBank environment;
    static const bool releasedWithTheApplication = [] {
        // The connection must close while Qt SQL still stands.
        qAddPostRoutine([] {
            environment.m_rscmdStatement_Grouping.reset();
            environment.m_cnBank.reset();
        });
        return true;
    }();
    (void)releasedWithTheApplication;
    return environment;
}

data::Connection &deBank::cnBank() {
    if (!m_cnBank || m_cnBank->location() != Mdl::DatabasePath())
        m_cnBank = data::Connection::open(Mdl::DatabasePath());
    return *m_cnBank;
}

void deBank::cmdStatement_Grouping(const QString &strCustomer) {
    data::RowBlock rows;
    rows.read(cnBank(), StatementSql, {strCustomer});
    auto result = std::make_shared<ReportData>(std::move(rows), StatementTypes);
    result->sortBy(QStringLiteral("Dated"));
    result->groupBy(GroupFields);
    m_rscmdStatement_Grouping = std::move(result);
}

} // namespace reports
