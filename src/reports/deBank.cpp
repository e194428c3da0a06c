#include "reports/deBank.h"

#include "data/Connection.h"
#include "data/RowBlock.h"
#include "reports/Report.h"

#include <QCoreApplication>

namespace reports {

namespace {

using T = data::ColumnType;

// One entry per column of the statement: its expression, its type, and whether it is one of
// the customer fields each group shows once (named by the expression's last word).
struct StatementEntry {
    const char *expression;
    T type;
    bool groupField;
};

const StatementEntry StatementEntries[] = {
    {"tblCustomers.AccountNo", T::Text, true},
    {"tblCustomers.AccountType", T::Text, true},
    {"tblCustomers.Address", T::Text, true},
    {"tblCustomers.FirstName", T::Text, true},
    {"tblCustomers.LastName", T::Text, true},
    {"tblCustomers.PostalCode", T::Text, true},
    {"tblCustomers.Location", T::Text, true},
    {"tblCustomers.OpeningBalance", T::Money, true},
    {"tblTransactions.Code", T::AutoNumber, false},
    {"tblTransactions.Credit", T::Money, false},
    {"tblTransactions.CustomerID", T::Code, false},
    {"tblTransactions.Dated", T::Date, false},
    {"tblTransactions.Debit", T::Money, false},
    {"tblCustomers.CustomerID AS custoID", T::Code, false},
    {"tblTransactions.Mode", T::Text, false},
    {"tblTransactions.Narration", T::Text, false},
    {"tblTransactions.CheckNO AS CheckNo", T::Text, false},
    {"tblTransactions.Balance", T::Money, false},
};

// The name a column goes by: the expression's last word, without its table.
QString nameOf(const QString &expression) {
    return expression.section(u' ', -1).section(u'.', -1);
}

// In Dated order, rows of the same date in the order written (their Code), as the index on
// CustomerID, Dated and Code holds them. CustomerID is unique in tblCustomers, so all rows join
// the one customer row.
data::BackgroundRead::Query statementQuery(const QString &strCustomer) {
    // The customer code is bound to the question mark and not written into the SQL text, so a
    // quote in it cannot change the query.
    return {QStringLiteral("tblTransactions INNER JOIN tblCustomers "
                           "ON tblTransactions.CustomerID = tblCustomers.CustomerID"),
            QStringLiteral("tblTransactions.CustomerID = ?"),
            {strCustomer},
            QStringLiteral("tblTransactions.Code"),
            QStringLiteral("tblTransactions.Dated")};
}

} // namespace

deBank &deBank::instance() {
    static deBank environment;
    static const bool releasedWithTheApplication = [] {
        // The statement's read must end while Qt SQL still stands.
        qAddPostRoutine([] { environment.m_rscmdStatement_Grouping.reset(); });
        return true;
    }();
    (void)releasedWithTheApplication;
    return environment;
}

void deBank::cmdStatement_Grouping(data::Connection &connection, const QString &strCustomer) {
    m_rscmdStatement_Grouping.reset(); // its read ends unless a preview still shows it
    QStringList columns, groupFields;
    std::vector<T> types;
    for (const StatementEntry &entry : StatementEntries) {
        const QString expression = QString::fromLatin1(entry.expression);
        columns << expression;
        types.push_back(entry.type);
        if (entry.groupField) groupFields << nameOf(expression);
    }
    auto result = ReportData::read(connection, statementQuery(strCustomer), columns,
                                   std::move(types), Report::firstRowsToRead());
    result->groupBy(groupFields);
    m_rscmdStatement_Grouping = std::move(result);
}

} // namespace reports
