#include "data/Schema.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/LedgerVouchers.h"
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
    // An interest run whose credits are still going in, a batch of customers at a time.
    {"tblOpenInterestRuns",
     {{"Run", T::Code, 20}, {"PeriodFrom", T::Date}, {"PeriodTo", T::Date}, {"Dated", T::Date}}},
    // The voucher each ledger row was posted with, one row per posting, written with it.
    {"tblLedgerVouchers",
     {{"TransactionCode", T::Whole}, {"Kind", T::Text, 20}, {"VoucherID", T::Code, 20}}},
    // A move of a customer's running balances: every ledger row of the customer from the code on
    // moved by the amount, recorded as one row instead of one history row per ledger row.
    {"tblBalanceMoves",
     {{"Code", T::AutoNumber},
      {"CustomerID", T::Code, 20},
      {"FromTransactionCode", T::Whole},
      {"Amount", T::Money}}},
    // A transfer between two accounts: its withdrawal and deposit vouchers, posted together; a
    // reversal names the transfer it takes back.
    {"tblTransfers",
     {{"TransferID", T::Code, 20},
      {"WithdrawalID", T::Code, 20},
      {"DepositID", T::Code, 20},
      {"ReversesID", T::Code, 20}}},
    // A clerk's cash drawer from its opening to its closing: the cash counted at each end, the
    // cash the postings say should be there, and what explains a difference.
    {"tblCashSessions",
     {{"SessionID", T::Code, 20},
      {"Clerk", T::Text, 200},
      {"Dated", T::Date},
      {"OpenedAt", T::Text, 30},
      {"OpeningCash", T::Money},
      {"ClosedAt", T::Text, 30},
      {"ExpectedCash", T::Money},
      {"CountedCash", T::Money},
      {"Reason", T::Text, 200},
      {"Supervisor", T::Text, 200}}},
    // The pieces of each face counted at a session's opening or closing.
    {"tblCashCounts",
     {{"Code", T::AutoNumber},
      {"SessionID", T::Code, 20},
      {"Stage", T::Text, 20},
      {"Denomination", T::Money},
      {"Pieces", T::Whole}}},
    // The ledger rows posted while a session was open, each linked in its posting's transaction.
    {"tblCashPostings", {{"TransactionCode", T::Whole}, {"SessionID", T::Code, 20}}},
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
      {"Hash", T::Text, 64},
      {"Sealed", T::Whole}}}, // the row's place in the chain, 1, 2, ... in the order sealed
    // A history row of another program's change that a supervisor has seen and accepted, and
    // why; who and when are its own history row's.
    {"tblHistoryAcks",
     {{"Code", T::AutoNumber}, {"HistoryCode", T::Whole}, {"Reason", T::Text, 200}}},
};

// The tables whose rows the history records: the six, the program's own beside them and the
// acknowledgements of the history.
const std::vector<const Table *> kRecordedTables = [] {
    std::vector<const Table *> all;
    for (const auto *list : {&kTables, &kAddedTables})
        for (const Table &t : *list)
            all.push_back(&t);
    all.push_back(&kHistoryTables.back());
    return all;
}();

// What the program is doing, written by each of its write transactions on a file and cleared
// before the commit (the engine's dialect makes it: a server keeps it in the transaction's own
// settings instead).
const QString kHistoryContext = QStringLiteral("tblHistoryContext");
// Where the chain has got to: the place and hash of the last row sealed, kept apart so that the
// deletion of the newest rows shows; its one row is held by the transaction that seals.
const QString kHistorySeal = QStringLiteral("tblHistorySeal");
const char *const kHistorySealSql =
    "CREATE TABLE IF NOT EXISTS tblHistorySeal (Id INTEGER PRIMARY KEY CHECK (Id = 1), "
    "Sealed INTEGER NOT NULL, Hash TEXT)";
// And, beside it, where a server's seal may start its scan of the unsealed rows: each row up to
// the Code Low is sealed, or will never be written. MarkCode is the last Code given out before
// the seal of transaction MarkXid began writing, and becomes the next Low once every transaction
// writing then has ended: until then one of them may still add a row below it. (A file's seal
// finds its unsealed rows in their index at once: these stay empty.)
const Table kHistorySealMarks = {
    "tblHistorySeal", {{"Low", T::Whole}, {"MarkXid", T::Whole}, {"MarkCode", T::Whole}}};
// The history's tables with columns a later version added.
const Table *const kGrownTables[] = {&kHistoryTables.front(), &kHistorySealMarks};

// Lookups by key, and the uniqueness that codes need.
struct Index {
    const char *name;
    const char *on; // table(columns)
    bool unique;
    bool readAid = false; // only speeds up reads: not made where each seal writes it anew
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
    {"ixTransactionsCustomerDated", "tblTransactions(CustomerID, Dated, Code)", false},
    {"ixAccTypesAccountName", "tblAccTypes(AccountName)", false},
    {"ixInterestRunsCustomerID", "tblInterestRuns(CustomerID)", false},
    {"ixOpenInterestRunsRun", "tblOpenInterestRuns(Run)", true},
    {"ixLedgerVouchersTransactionCode", "tblLedgerVouchers(TransactionCode)", true},
    {"ixLedgerVouchersVoucher", "tblLedgerVouchers(Kind, VoucherID)", true},
    {"ixTransfersTransferID", "tblTransfers(TransferID)", true},
    {"ixTransfersWithdrawalID", "tblTransfers(WithdrawalID)", true},
    {"ixTransfersDepositID", "tblTransfers(DepositID)", true},
    {"ixTransfersReversesID", "tblTransfers(ReversesID)", true},
    {"ixCashSessionsSessionID", "tblCashSessions(SessionID)", true},
    // One open session per clerk.
    {"ixCashSessionsOpen", "tblCashSessions(Clerk) WHERE ClosedAt IS NULL", true},
    {"ixCashCountsSessionID", "tblCashCounts(SessionID, Stage)", false},
    {"ixCashPostingsTransactionCode", "tblCashPostings(TransactionCode)", true},
    {"ixCashPostingsSessionID", "tblCashPostings(SessionID)", false},
    {"ixHistoryCustomerID", "tblHistory(CustomerID)", false},
    {"ixHistoryAction", "tblHistory(WindowName, Action)", false},
    // Where a file's seal finds its unsealed rows. A server's seal reads them by rowid from its
    // low mark instead: there each seal would leave this index one more dead entry a row.
    {"ixHistoryUnsealed", "tblHistory(Code) WHERE Hash IS NULL", false, true},
    {"ixHistorySealed", "tblHistory(Sealed)", true},
    // Each row's history in order, which the balance check replays table by table.
    {"ixHistoryRows", "tblHistory(TableName, RowKey, Code)", false},
    // The history list's columns (books::historyListColumns) in Code order, so that the list
    // is read without walking the values before and after. Not on a server, which reads the
    // list from the rows: a seal changes indexed columns, so there it writes a new entry in
    // every index of the row, and this one would cost each history row twice.
    {"ixHistoryList",
     "tblHistory(Code, At, Who, WindowName, Action, TableName, RowKey, CustomerID)", false, true},
};

bool made(const Index &index, const Dialect &dialect) {
    return !(index.readAid && dialect.updateWritesEveryIndex());
}

const QString kVersionTable = QStringLiteral("tblSchema");

const char *const kOperations[] = {"INSERT", "UPDATE", "DELETE"};

QString triggerName(const Table &t, const QString &operation) {
    return QStringLiteral("trg%1History%2").arg(t.name.mid(3), operation.toLower());
}

// A history row for every row the operation changes, in the same statement: a write whose
// history row cannot be written is not made.
Dialect::Trigger historyTrigger(const Table &t, const QString &operation, const Dialect &d) {
    const Dialect::HistoryContext &context = d.historyContext();
    const QString row =
        operation == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    const QString customer = t.indexOf(QStringLiteral("CustomerID")) >= 0
                                 ? QStringLiteral("CAST(%1.CustomerID AS TEXT)").arg(row)
                                 : QStringLiteral("NULL");
    const QString before =
        operation == QLatin1String("INSERT") ? QStringLiteral("NULL") : d.rowJson(t, "OLD");
    const QString after =
        operation == QLatin1String("DELETE") ? QStringLiteral("NULL") : d.rowJson(t, "NEW");
    // An update that leaves the row as it was changes nothing to record.
    QStringList changed;
    for (const Column &c : t.columns)
        changed << QStringLiteral("OLD.%1 %2 NEW.%1").arg(c.name, d.differs());
    const QString when =
        operation == QLatin1String("UPDATE") ? changed.join(QStringLiteral(" OR ")) : QString();
    // A ledger row's running balance moved on its own is a derived figure: its move is recorded
    // once, in tblBalanceMoves, not once a row.
    QString event = operation;
    if (operation == QLatin1String("UPDATE") && t.name == QLatin1String("tblTransactions")) {
        QStringList written = t.columnNames();
        written.removeAll(QStringLiteral("Balance"));
        event += QStringLiteral(" OF ") + written.join(QStringLiteral(", "));
    }
    const QString insert =
        QStringLiteral("INSERT INTO tblHistory (At, Who, WindowName, Action, TableName, RowKey, "
                       "CustomerID, Before, After) SELECT %1, %2, coalesce(%3, '%4'), %5, '%6', "
                       "CAST(%7.%8 AS TEXT), %9, %10, %11%12")
            .arg(context.at, context.who, context.window, QLatin1String(kOutsideWindow),
                 context.action, t.name, row, t.columns.front().name, customer, before, after,
                 context.triggerFrom);
    return {triggerName(t, operation), event, t.name, when, insert};
}

// Every history trigger.
std::vector<Dialect::Trigger> historyTriggers(const Dialect &d) {
    std::vector<Dialect::Trigger> triggers;
    for (const Table *t : kRecordedTables)
        for (const char *operation : kOperations)
            triggers.push_back(historyTrigger(*t, QLatin1String(operation), d));
    return triggers;
}

// A table given its triggers whose history holds none of its rows (one that an older version
// kept no history of, or whose rows went in without the triggers) gets a history row for each
// row it holds, as added by the program as it opens the database.
void recordRowsFound(Connection &connection, const Table &t) {
    const Dialect &d = connection.dialect();
    if (connection.readRow(QStringLiteral("SELECT 1 FROM tblHistory WHERE TableName = ? LIMIT 1"),
                           {t.name}))
        return;
    const QString customer = t.indexOf(QStringLiteral("CustomerID")) >= 0
                                 ? QStringLiteral("CAST(r.CustomerID AS TEXT)")
                                 : QStringLiteral("NULL");
    connection.execute(
        QStringLiteral("INSERT INTO tblHistory (At, Who, WindowName, Action, TableName, RowKey, "
                       "CustomerID, Before, After) SELECT %1, %2, ?, ?, ?, CAST(r.%3 AS TEXT), %4, "
                       "NULL, %5 FROM %6 r%7 ORDER BY r.rowid")
            .arg(d.historyContext().at, d.historyContext().who, t.columns.front().name, customer,
                 d.rowJson(t, QStringLiteral("r")), t.name, d.historyContext().rowsJoin),
        {QString::fromUtf8(kProgramWindow), QString::fromUtf8(kRowsFoundAction), t.name});
}

// The declared columns of the program's own table that the database's table lacks.
std::vector<Column> missingColumns(Connection &connection, const Table &t) {
    RowBlock names;
    names.read(connection, connection.dialect().columnNamesSql(), {t.name});
    QStringList present;
    for (int r = 0; r < names.rowCount(); ++r)
        present << names.text(r, 0);
    std::vector<Column> missing;
    for (const Column &c : t.columns)
        if (!present.contains(c.name, Qt::CaseInsensitive)) missing.push_back(c);
    return missing;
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

const QStringList &customerCodeTables() {
    static const QStringList names = [] {
        QStringList out;
        for (const auto *declared : {&kTables, &kAddedTables})
            for (const Table &t : *declared)
                if (t.indexOf(kCustomerCode) >= 0) out << t.name;
        return out;
    }();
    return names;
}

const std::vector<const Table *> &recordedTables() {
    return kRecordedTables;
}

QString rowJsonSql(Connection &connection, const Table &table, const QString &row) {
    return connection.dialect().rowJson(table, row);
}

bool isHistoryTable(const QString &name) {
    for (const QString &history :
         {kHistoryTables[0].name, kHistoryTables[1].name, kHistoryContext, kHistorySeal})
        if (name.compare(history, Qt::CaseInsensitive) == 0) return true;
    return false;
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
    return found == kVersion ? Contents::Bank : Contents::Older;
}

bool lacksParts(Connection &connection) {
    const Dialect &dialect = connection.dialect();
    QStringList present = connection.tableNames();
    QStringList queries = {dialect.indexNamesSql(), dialect.triggerNamesSql()};
    if (const QString functions = dialect.functionNamesSql(); !functions.isEmpty())
        queries << functions;
    for (const QString &sql : queries) {
        RowBlock names;
        names.read(connection, sql, {});
        for (int r = 0; r < names.rowCount(); ++r)
            present << names.text(r, 0);
    }
    QStringList wanted = QStringList{kHistorySeal} + dialect.historyPartNames();
    for (const auto *list : {&kAddedTables, &kHistoryTables})
        for (const Table &t : *list)
            wanted << t.name;
    QStringList unwanted; // indexes the engine no longer keeps
    for (const Index &index : kIndexes)
        (made(index, dialect) ? wanted : unwanted) << QLatin1String(index.name);
    for (const Table *t : kRecordedTables)
        for (const char *operation : kOperations)
            wanted << triggerName(*t, QLatin1String(operation));
    if (std::any_of(
            wanted.begin(), wanted.end(),
            [&](const QString &name) { return !present.contains(name, Qt::CaseInsensitive); }) ||
        std::any_of(unwanted.begin(), unwanted.end(), [&](const QString &name) {
            return present.contains(name, Qt::CaseInsensitive);
        }))
        return true;
    if (std::any_of(std::begin(kGrownTables), std::end(kGrownTables),
                    [&](const Table *t) { return !missingColumns(connection, *t).empty(); }))
        return true;
    return dialect.othersRoutines(connection, historyTriggers(dialect));
}

void create(Connection &connection) {
    const Dialect &dialect = connection.dialect();
    Connection::WriteTransaction transaction(connection);
    // Programs opening an older database at once bring it up one after the other, each reading
    // what the one before it made.
    dialect.lockForUpgrade(connection);
    const QStringList present = connection.tableNames();
    const auto has = [&](const QString &name) {
        return present.contains(name, Qt::CaseInsensitive);
    };
    const bool linked = has(QLatin1String(kLedgerVouchers));
    const auto version =
        has(kVersionTable)
            ? connection.readRow(QStringLiteral("SELECT max(Version) FROM tblSchema"))
            : std::nullopt;
    const qint64 stored = version ? (*version)[0].toLongLong() : 0;
    for (const auto *list : {&kTables, &kAddedTables, &kHistoryTables})
        for (const Table &t : *list)
            connection.execute(dialect.tableSql(t));
    for (const QString &sql : dialect.historyTablesSql())
        connection.execute(sql);
    connection.execute(QLatin1String(kHistorySealSql));
    for (const Table *t : kGrownTables)
        for (const Column &c : missingColumns(connection, *t)) {
            connection.execute(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t->name, dialect.columnSql(c)));
            // A history sealed before the chain kept its places was sealed in Code order.
            if (c.name == QLatin1String("Sealed"))
                connection.execute(
                    QStringLiteral("UPDATE tblHistory SET Sealed = Code WHERE Hash IS NOT NULL"));
        }
    if (!connection.readRow(QStringLiteral("SELECT Id FROM tblHistorySeal")))
        connection.execute(QStringLiteral(
            "INSERT INTO tblHistorySeal (Id, Sealed, Hash) SELECT 1, coalesce(max(Sealed), 0), "
            "(SELECT Hash FROM tblHistory WHERE Sealed = (SELECT max(Sealed) FROM tblHistory)) "
            "FROM tblHistory"));
    for (const Index &index : kIndexes)
        if (made(index, dialect))
            connection.execute(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3")
                                   .arg(QLatin1String(index.unique ? "UNIQUE " : ""),
                                        QLatin1String(index.name), QLatin1String(index.on)));
        else // one an earlier version made there
            connection.execute(
                QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index.name)));
    // The ledger's update trigger of an earlier version recorded every running balance moved (a
    // file's triggers are made only where missing).
    if (stored < 3)
        connection.execute(dialect.dropTriggerSql(
            triggerName(table(QStringLiteral("tblTransactions")), QStringLiteral("UPDATE")),
            QStringLiteral("tblTransactions")));
    RowBlock triggers;
    triggers.read(connection, dialect.triggerNamesSql(), {});
    QStringList made;
    for (int r = 0; r < triggers.rowCount(); ++r)
        made << triggers.text(r, 0);
    for (const Table *t : kRecordedTables)
        if (!made.contains(triggerName(*t, QStringLiteral("insert")), Qt::CaseInsensitive))
            recordRowsFound(connection, *t);
    dialect.makeHistoryTriggers(connection, historyTriggers(dialect));
    // An older bank's postings are linked to their vouchers by their values, once.
    if (!linked) linkLedgerVouchers(connection);
    connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS tblSchema (Version INTEGER NOT "
                                      "NULL CHECK (Version > 0))"));
    if (!connection.readRow(QStringLiteral("SELECT Version FROM tblSchema")))
        connection.execute(QStringLiteral("INSERT INTO tblSchema (Version) VALUES (?)"),
                           {kVersion});
    else
        connection.execute(QStringLiteral("UPDATE tblSchema SET Version = ? WHERE Version < ?"),
                           {kVersion, kVersion});
    transaction.commit();
}

} // namespace schema
} // namespace data
