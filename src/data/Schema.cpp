#include "data/Schema.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/RowBlock.h"

#include <algorithm>

namespace data {

void Column::checkLength(const QString &text) const {
    if (maxLength > 0 && text.size() > maxLength)
        throw ConversionError(QStringLiteral("O campo %1 aceita no máximo %2 caracteres; o texto "
                                             "tem %3.")
                                  .arg(name)
                                  .arg(maxLength)
                                  .arg(text.size()));
}

int Table::indexOf(const QString &column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

QStringList Table::columnNames() const {
    QStringList names;
    for (const Column &c : columns)
        names << c.name;
    return names;
}

namespace schema {

namespace {

using T = ColumnType;

const std::vector<Table> kTables = {
    {"tblCustomers",
     {{"CustomerID", T::Code, 20},
      {"FirstName", T::Text, 60},
      {"LastName", T::Text, 60},
      {"ContactTitle", T::Text, 20},
      {"IDNO", T::Text, 20},
      {"AccountNo", T::Text, 30},
      {"Address", T::Text, 200},
      {"PostalCode", T::Text, 20},
      {"Location", T::Text, 60},
      {"PhoneNo", T::Text, 30},
      {"MobileNo", T::Text, 30},
      {"Email", T::Text, 120},
      {"DateJoined", T::Date},
      {"OpeningBalance", T::Money},
      {"AccountType", T::Text, 60}}},
    {"tblDeposits",
     {{"TransactionID", T::Code, 20},
      {"CustomerID", T::Code, 20},
      {"AccountNo", T::Text, 30},
      {"Narration", T::Text, 4000},
      {"AmountDeposited", T::Money},
      {"Mode", T::Text, 40},
      {"CheckNO", T::Text, 40},
      {"Dated", T::Date}}},
    {"tblWithdrawals",
     {{"TransactionID", T::Code, 20},
      {"CustomerID", T::Code, 20},
      {"AccountNo", T::Text, 30},
      {"Narration", T::Text, 4000},
      {"AmountWithdrawn", T::Money},
      {"Dated", T::Date}}},
    {"tblBalances",
     {{"CustomerID", T::Code, 20}, {"AccountNo", T::Text, 30}, {"Balance", T::Money}}},
    {"tblTransactions",
     {{"Code", T::AutoNumber},
      {"CustomerID", T::Code, 20},
      {"AccountNo", T::Text, 30},
      {"Narration", T::Text, 4000},
      {"CheckNO", T::Text, 40},
      {"Dated", T::Date},
      {"Debit", T::Money},
      {"Mode", T::Text, 40},
      {"Credit", T::Money},
      {"Balance", T::Money}}},
    {"tblAccTypes",
     {{"AccountID", T::Code, 20},
      {"AccountName", T::Text, 60},
      {"Description", T::Text, 200},
      {"InterestRate", T::Number},
      {"MinBalance", T::Money}}},
};

// The program's own tables beside the six of the bank, added on open to a database that lacks
// them.
const std::vector<Table> kAddedTables = {
    // One row per customer credited by an interest run; a reversal names its withdrawal.
    {"tblInterestRuns",
     {{"Code", T::AutoNumber},
      {"Run", T::Code, 20},
      {"CustomerID", T::Code, 20},
      {"PeriodFrom", T::Date},
      {"PeriodTo", T::Date},
      {"TransactionID", T::Code, 20},
      {"Interest", T::Money},
      {"ReversedBy", T::Code, 20}}},
};

// Lookups by key, and the uniqueness that codes need.
struct Index {
    const char *name;
    const char *on; // table(columns)
    bool unique;
};
const Index kIndexes[] = {
    {"ixCustomersCustomerID", "tblCustomers(CustomerID)", true},
    {"ixCustomersAccountNo", "tblCustomers(AccountNo)", false},
    {"ixCustomersFirstName", "tblCustomers(FirstName)", false},
    {"ixBalancesCustomerID", "tblBalances(CustomerID)", true},
    {"ixDepositsTransactionID", "tblDeposits(TransactionID)", true},
    {"ixDepositsCustomerID", "tblDeposits(CustomerID)", false},
    {"ixWithdrawalsTransactionID", "tblWithdrawals(TransactionID)", true},
    {"ixWithdrawalsCustomerID", "tblWithdrawals(CustomerID)", false},
    {"ixTransactionsCustomerID", "tblTransactions(CustomerID)", false},
    {"ixTransactionsAccountNo", "tblTransactions(AccountNo)", false},
    {"ixTransactionsDated", "tblTransactions(Dated)", false},
    {"ixAccTypesAccountName", "tblAccTypes(AccountName)", false},
    {"ixInterestRunsCustomerID", "tblInterestRuns(CustomerID)", false},
};

const QString kVersionTable = QStringLiteral("tblSchema");

} // namespace

const std::vector<Table> &tables() {
    return kTables;
}

const QString &versionTable() {
    return kVersionTable;
}

const std::vector<Table> &addedTables() {
    return kAddedTables;
}

const Table &table(const QString &name) {
    for (const auto *list : {&kTables, &kAddedTables})
        for (const Table &t : *list)
            if (t.name.compare(name, Qt::CaseInsensitive) == 0) return t;
    throw Error(QStringLiteral("Unknown table \"%1\".").arg(name));
}

Contents inspect(Connection &connection) {
    const QStringList names = connection.tableNames();
    if (names.isEmpty()) return Contents::Empty;
    int bank = 0;
    bool version = false;
    for (const QString &name : names) {
        if (name.compare(kVersionTable, Qt::CaseInsensitive) == 0) {
            version = true;
            continue;
        }
        const auto named = [&](const Table &t) {
            return t.name.compare(name, Qt::CaseInsensitive) == 0;
        };
        if (std::any_of(kAddedTables.begin(), kAddedTables.end(), named)) continue;
        if (!std::any_of(kTables.begin(), kTables.end(), named)) return Contents::Foreign;
        ++bank;
    }
    if (bank != int(kTables.size())) return Contents::Foreign;
    if (!version) return Contents::Older;
    const auto row =
        connection.readRow(QStringLiteral("SELECT max(Version), count(*) FROM tblSchema"));
    if (!row || (*row)[1].toLongLong() != 1) return Contents::Foreign;
    const qint64 found = (*row)[0].toLongLong();
    if (found > kVersion) return Contents::Newer;
    return found == kVersion ? Contents::Bank : Contents::Foreign;
}

bool lacksParts(Connection &connection) {
    RowBlock names;
    names.read(connection, connection.indexNamesSql(), {});
    QStringList present = connection.tableNames();
    for (int r = 0; r < names.rowCount(); ++r)
        present << names.text(r, 0);
    return std::any_of(
               kAddedTables.begin(), kAddedTables.end(),
               [&](const Table &t) { return !present.contains(t.name, Qt::CaseInsensitive); }) ||
           std::any_of(std::begin(kIndexes), std::end(kIndexes), [&](const Index &index) {
               return !present.contains(QLatin1String(index.name), Qt::CaseInsensitive);
           });
}

void create(Connection &connection) {
    Connection::WriteTransaction transaction(connection);
    for (const auto *list : {&kTables, &kAddedTables})
        for (const Table &t : *list)
            connection.execute(connection.tableSql(t));
    for (const Index &index : kIndexes)
        connection.execute(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3")
                               .arg(QLatin1String(index.unique ? "UNIQUE " : ""),
                                    QLatin1String(index.name), QLatin1String(index.on)));
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS tblSchema (Version INTEGER NOT "
                                      "NULL CHECK (Version > 0))"));
    if (!connection.readRow(QStringLiteral("SELECT Version FROM tblSchema")))
        connection.execute(QStringLiteral("INSERT INTO tblSchema (Version) VALUES (?)"),
                           {kVersion});
    transaction.commit();
}

} // namespace schema
} // namespace data
