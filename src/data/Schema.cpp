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

// The history of the six tables, apart from the tables a copy carries: a bank's history records
// its own changes, an import's among them.
const std::vector<Table> kHistoryTables = {
    {"tblHistory",
     {{"Code", T::AutoNumber},
      {"At", T::Text, 30},
      {"Who", T::Text},
      {"WindowName", T::Text},
      {"Action", T::Text},
      {"TableName", T::Text, 30},
      {"RowKey", T::Text},
      {"CustomerID", T::Text},
      {"Before", T::Text},
      {"After", T::Text},
      {"Hash", T::Text, 64}}},
};

// What the program is doing, written by each of its write transactions and cleared before the
// commit: the history triggers read it, and find it empty when another program writes.
const char *const kHistoryContext =
    "CREATE TABLE IF NOT EXISTS tblHistoryContext (Id INTEGER PRIMARY KEY CHECK (Id = 1), "
    "Who TEXT, WindowName TEXT, Action TEXT)";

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
    {"ixHistoryCustomerID", "tblHistory(CustomerID)", false},
    {"ixHistoryAction", "tblHistory(WindowName, Action)", false},
    {"ixHistoryUnsealed", "tblHistory(Code) WHERE Hash IS NULL", false},
};

const QString kVersionTable = QStringLiteral("tblSchema");

const char *const kOperations[] = {"INSERT", "UPDATE", "DELETE"};

QString triggerName(const Table &t, const QString &operation) {
    return QStringLiteral("trg%1History%2").arg(t.name.mid(3), operation.toLower());
}

// The trigger's OLD or NEW row as a JSON object of its columns.
QString rowJson(const Table &t, const QString &row) {
    QStringList pairs;
    for (const Column &c : t.columns)
        pairs << QStringLiteral("'%1', %2.%1").arg(c.name, row);
    return QStringLiteral("json_object(%1)").arg(pairs.join(QStringLiteral(", ")));
}

// A history row for every row the operation changes, in the same statement: a write whose
// history row cannot be written is not made.
QString historyTrigger(const Table &t, const QString &operation) {
    const QString row =
        operation == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    const QString customer = t.indexOf(QStringLiteral("CustomerID")) >= 0
                                 ? QStringLiteral("CAST(%1.CustomerID AS TEXT)").arg(row)
                                 : QStringLiteral("NULL");
    const QString before =
        operation == QLatin1String("INSERT") ? QStringLiteral("NULL") : rowJson(t, "OLD");
    const QString after =
        operation == QLatin1String("DELETE") ? QStringLiteral("NULL") : rowJson(t, "NEW");
    // An update that leaves the row as it was changes nothing to record.
    QStringList changed;
    for (const Column &c : t.columns)
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c.name);
    const QString when = operation == QLatin1String("UPDATE")
                             ? QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "))
                             : QString();
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3%10 BEGIN "
               "INSERT INTO tblHistory (At, Who, WindowName, Action, TableName, RowKey, "
               "CustomerID, Before, After) SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), c.Who, "
               "coalesce(c.WindowName, '%4'), "
               "c.Action, '%3', CAST(%5.%6 AS TEXT), %7, %8, %9 FROM (SELECT 1) LEFT JOIN "
               "tblHistoryContext c; END")
        .arg(triggerName(t, operation), operation, t.name, QLatin1String(kOutsideWindow), row,
             t.columns.front().name, customer, before, after, when);
}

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

bool isHistoryTable(const QString &name) {
    return name.compare(kHistoryTables.front().name, Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("tblHistoryContext"), Qt::CaseInsensitive) == 0;
}

const Table &table(const QString &name) {
    for (const auto *list : {&kTables, &kAddedTables, &kHistoryTables})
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
        if (std::any_of(kAddedTables.begin(), kAddedTables.end(), named) || isHistoryTable(name))
            continue;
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

// The history's triggers are SQLite's; a server keeps the history tables without them.
bool keepsHistoryTriggers(Connection &connection) {
    return !Connection::isServer(connection.location());
}

bool lacksParts(Connection &connection) {
    RowBlock names;
    names.read(connection, connection.indexNamesSql(), {});
    QStringList present = connection.tableNames();
    for (int r = 0; r < names.rowCount(); ++r)
        present << names.text(r, 0);
    QStringList wanted = {QStringLiteral("tblHistoryContext")};
    for (const auto *list : {&kAddedTables, &kHistoryTables})
        for (const Table &t : *list)
            wanted << t.name;
    for (const Index &index : kIndexes)
        wanted << QLatin1String(index.name);
    if (keepsHistoryTriggers(connection)) {
        RowBlock triggers;
        triggers.read(connection,
                      QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'"), {});
        for (int r = 0; r < triggers.rowCount(); ++r)
            present << triggers.text(r, 0);
        for (const Table &t : kTables)
            for (const char *operation : kOperations)
                wanted << triggerName(t, QLatin1String(operation));
    }
    return std::any_of(wanted.begin(), wanted.end(), [&](const QString &name) {
        return !present.contains(name, Qt::CaseInsensitive);
    });
}

void create(Connection &connection) {
    Connection::WriteTransaction transaction(connection);
    for (const auto *list : {&kTables, &kAddedTables, &kHistoryTables})
        for (const Table &t : *list)
            connection.execute(connection.tableSql(t));
    connection.execute(QLatin1String(kHistoryContext));
    for (const Index &index : kIndexes)
        connection.execute(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3")
                               .arg(QLatin1String(index.unique ? "UNIQUE " : ""),
                                    QLatin1String(index.name), QLatin1String(index.on)));
    if (keepsHistoryTriggers(connection))
        for (const Table &t : kTables)
            for (const char *operation : kOperations)
                connection.execute(historyTrigger(t, QLatin1String(operation)));
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS tblSchema (Version INTEGER NOT "
                                      "NULL CHECK (Version > 0))"));
    if (!connection.readRow(QStringLiteral("SELECT Version FROM tblSchema")))
        connection.execute(QStringLiteral("INSERT INTO tblSchema (Version) VALUES (?)"),
                           {kVersion});
    transaction.commit();
}

} // namespace schema
} // namespace data
