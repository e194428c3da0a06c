#include "reports/deBank.h"

#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "reports/Report.h"

#include <QCoreApplication>

namespace reports {

namespace {

using T = data::ColumnType;

const QStringList GroupFields = {
    QStringLiteral("AccountNo"), QStringLiteral("AccountType"),    QStringLiteral("Address"),
    QStringLiteral("FirstName"), QStringLiteral("LastName"),       QStringLiteral("PostalCode"),
    QStringLiteral("Location"),  QStringLiteral("OpeningBalance"),
};

const QStringList StatementColumns = {
    QStringLiteral("tblCustomers.AccountNo"),
    QStringLiteral("tblCustomers.AccountType"),
    QStringLiteral("tblCustomers.Address"),
    QStringLiteral("tblCustomers.FirstName"),
    QStringLiteral("tblCustomers.LastName"),
    QStringLiteral("tblCustomers.PostalCode"),
    QStringLiteral("tblCustomers.Location"),
    QStringLiteral("tblCustomers.OpeningBalance"),
    QStringLiteral("tblTransactions.Code"),
    QStringLiteral("tblTransactions.Credit"),
    QStringLiteral("tblTransactions.CustomerID"),
    QStringLiteral("tblTransactions.Dated"),
    QStringLiteral("tblTransactions.Debit"),
    QStringLiteral("tblCustomers.CustomerID AS custoID"),
    QStringLiteral("tblTransactions.Mode"),
    QStringLiteral("tblTransactions.Narration"),
    QStringLiteral("tblTransactions.CheckNO AS CheckNo"),
    QStringLiteral("tblTransactions.Balance"),
};

// In Dated order, rows of the same date in the order written (their Code), as the index on
// CustomerID, Dated and Code holds them. CustomerID is unique in tblCustomers, so all rows join
// the one customer row.
data::BackgroundRead::Query statementQuery(const QString &strCustomer) {
    return {QStringLiteral("tblTransactions INNER JOIN tblCustomers "
                           "ON tblTransactions.CustomerID = tblCustomers.CustomerID"),
            QStringLiteral("tblTransactions.CustomerID = ?"),
            {strCustomer},
            QStringLiteral("tblTransactions.Code"),
            QStringLiteral("tblTransactions.Dated")};
}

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
        m_cnBank = data::Connection::open(Mdl::DatabasePath(), data::Connection::Statements::Long);
    return *m_cnBank;
}

void deBank::cmdStatement_Grouping(const QString &strCustomer) {
    m_rscmdStatement_Grouping.reset(); // its read ends unless a preview still shows it
    auto result = ReportData::read(cnBank(), statementQuery(strCustomer), StatementColumns,
                                   StatementTypes, Report::firstRowsToRead());
    result->groupBy(GroupFields);
    m_rscmdStatement_Grouping = std::move(result);
}

} // namespace reports
