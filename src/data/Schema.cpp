#include "data/Schema.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/LedgerVouchers.h"
#include "data/RowBlock.h"

#include <QCryptographicHash>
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
// before the commit: the file's history triggers read it, and find it empty when another program
// writes. A server keeps it in the transaction's own settings (kServerContext) instead.
const QString kHistoryContext = QStringLiteral("tblHistoryContext");
const char *const kHistoryContextSql =
    "CREATE TABLE IF NOT EXISTS tblHistoryContext (Id INTEGER PRIMARY KEY CHECK (Id = 1), "
    "Who TEXT, WindowName TEXT, Action TEXT)";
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
    bool fileOnly = false; // not made on a server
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
    {"ixLedgerVouchersTransactionCode", "tblLedgerVouchers(TransactionCode)", true},
    {"ixLedgerVouchersVoucher", "tblLedgerVouchers(Kind, VoucherID)", true},
    {"ixHistoryCustomerID", "tblHistory(CustomerID)", false},
    {"ixHistoryAction", "tblHistory(WindowName, Action)", false},
    // Where a file's seal finds its unsealed rows. A server's seal reads them by rowid from its
    // low mark instead: there each seal would leave this index one more dead entry a row.
    {"ixHistoryUnsealed", "tblHistory(Code) WHERE Hash IS NULL", false, true},
    {"ixHistorySealed", "tblHistory(Sealed)", true},
    // The history list's columns (books::historyListColumns) in Code order, so that the list
    // is read without walking the values before and after. Not on a server, which reads the
    // list from the rows: a seal changes indexed columns, so there it writes a new entry in
    // every index of the row, and this one would cost each history row twice.
    {"ixHistoryList",
     "tblHistory(Code, At, Who, WindowName, Action, TableName, RowKey, CustomerID)", false, true},
};

bool made(const Index &index, bool server) {
    return !(server && index.fileOnly);
}

const QString kVersionTable = QStringLiteral("tblSchema");
// The server lock held while a database's tables are made or brought up: any number the program
// takes for nothing else.
constexpr qint64 kUpgradeLock = 7301;

const char *const kOperations[] = {"INSERT", "UPDATE", "DELETE"};

QString triggerName(const Table &t, const QString &operation) {
    return QStringLiteral("trg%1History%2").arg(t.name.mid(3), operation.toLower());
}

// The SQL with each {name} of the values replaced by its text; the values are not read again.
QString filled(const char *sql, std::initializer_list<std::pair<const char *, QString>> values) {
    const QString text = QString::fromUtf8(sql).trimmed();
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'{') {
            const qsizetype end = text.indexOf(u'}', i);
            const QStringView key = QStringView(text).mid(i + 1, end - i - 1);
            const auto value = std::find_if(values.begin(), values.end(), [&](const auto &v) {
                return key == QLatin1String(v.first);
            });
            if (end > i && value != values.end()) {
                out += value->second;
                i = end;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The context setting as the program's writes give it (History.cpp): a JSON object of a window
// of the program (or none, outside any window) and an action of bounded length without quotes,
// backslashes or control characters. Anything else is taken for no context: "fora do Caixolo".
QString serverContextShape() {
    return QStringLiteral(R"re(^\{"window" : "(%1|)", "action" : "[^"\\[:cntrl:]]{0,%2}"\}$)re")
        .arg(QLatin1String(kProgramWindows))
        .arg(kLongestAction);
}

// A history trigger's function. It runs as its owner whatever role writes (a clerk's role may
// not write the history but through it), on the bank's own schema alone.
const char *const kServerTriggerFunctionSql = R"sql(
CREATE OR REPLACE FUNCTION {name}() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $$
DECLARE context text := current_setting('{setting}', true);
BEGIN
    IF context !~ '{shape}' THEN context := NULL; END IF;
    {insert};
    RETURN NULL;
END $$
)sql";

// How an engine's triggers write a history row: a file's read the context table the program
// fills, a server's the transaction's setting and the session's role.
struct TriggerDialect {
    bool server;
    QString at, who, window, action, from;
};

const TriggerDialect kFileTriggers{
    false,
    QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"),
    QStringLiteral("c.Who"),
    QStringLiteral("c.WindowName"),
    QStringLiteral("c.Action"),
    QStringLiteral(" FROM (SELECT 1) LEFT JOIN tblHistoryContext c")};

// The trigger function's context: the setting, once its shape is checked.
QString serverContext(const char *field) {
    return QStringLiteral("(context::json ->> '%1')").arg(QLatin1String(field));
}

const TriggerDialect kServerTriggers{
    true,
    QStringLiteral("to_char(statement_timestamp() AT TIME ZONE 'UTC', "
                   "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"),
    QLatin1String(kServerWho),
    serverContext("window"),
    serverContext("action"),
    {}};

// The trigger's OLD or NEW row as a JSON object of its columns, in their order, written as
// SQLite's json_object writes it on both engines: no spaces, reals with a decimal point.
QString rowJson(const Table &t, const QString &row, const TriggerDialect &d) {
    QStringList parts;
    for (const Column &c : t.columns) {
        const QString v = QStringLiteral("%1.%2").arg(row, c.name);
        if (!d.server) {
            parts << QStringLiteral("'%1', %2").arg(c.name, v);
            continue;
        }
        const QString json =
            c.type == ColumnType::Number
                ? QStringLiteral("CASE WHEN %1 = trunc(%1) AND abs(%1) < 1e15 THEN "
                                 "trunc(%1)::bigint || '.0' ELSE to_json(%1)::text END")
                      .arg(v)
                : QStringLiteral("to_json(%1)::text").arg(v);
        parts << QStringLiteral("'%1\"%2\":' || coalesce(%3, 'null')")
                     .arg(QLatin1String(parts.isEmpty() ? "{" : ","), c.name, json);
    }
    if (!d.server) return QStringLiteral("json_object(%1)").arg(parts.join(QStringLiteral(", ")));
    return parts.join(QStringLiteral(" || ")) + QStringLiteral(" || '}'");
}

// A history row for every row the operation changes, in the same statement: a write whose
// history row cannot be written is not made. The statements that make the trigger.
QStringList historyTrigger(const Table &t, const QString &operation, const TriggerDialect &d,
                           const QString &schema) {
    const QString row =
        operation == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    const QString customer = t.indexOf(QStringLiteral("CustomerID")) >= 0
                                 ? QStringLiteral("CAST(%1.CustomerID AS TEXT)").arg(row)
                                 : QStringLiteral("NULL");
    const QString before =
        operation == QLatin1String("INSERT") ? QStringLiteral("NULL") : rowJson(t, "OLD", d);
    const QString after =
        operation == QLatin1String("DELETE") ? QStringLiteral("NULL") : rowJson(t, "NEW", d);
    // An update that leaves the row as it was changes nothing to record.
    QStringList changed;
    for (const Column &c : t.columns)
        changed << QString::fromLatin1(d.server ? "OLD.%1 IS DISTINCT FROM NEW.%1"
                                                : "OLD.%1 IS NOT NEW.%1")
                       .arg(c.name);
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
            .arg(d.at, d.who, d.window, QLatin1String(kOutsideWindow), d.action, t.name, row,
                 t.columns.front().name, customer, before, after, d.from);
    const QString name = triggerName(t, operation);
    if (!d.server)
        return {QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER %2 ON %3%4 BEGIN %5; END")
                    .arg(name, event, t.name,
                         when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + when, insert)};
    return {filled(kServerTriggerFunctionSql, {{"name", name},
                                               {"schema", schema},
                                               {"setting", QLatin1String(kServerContext)},
                                               {"shape", serverContextShape()},
                                               {"insert", insert}}),
            QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4 EXECUTE "
                           "FUNCTION %1()")
                .arg(name, event, t.name,
                     when.isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(when))};
}

// The server's seal: the chain of data::history::chainHash, the same bytes hashed by the server's
// own sha256, so that the seal row is held only while the server works. The rows are read by one
// scan in Code (rowid) order from the seal's low mark on, and written back a slice at a time. The
// mark moves on to the last Code given out before an earlier seal began writing once every
// transaction writing then has ended: a writer takes its xid before its first Code.
QString serverSealSql(const QString &schema) {
    QStringList fields;
    for (const QString &column : QString::fromLatin1(history::kHashedColumns).split(u',')) {
        const QString v = QStringLiteral("r.%1::text").arg(column.trimmed());
        fields << QStringLiteral("CASE WHEN %1 IS NULL THEN '|-' ELSE '|' || "
                                 "octet_length(convert_to(%1, 'UTF8')) || ':' || %1 END")
                      .arg(v);
    }
    const QString flush =
        QStringLiteral("UPDATE tblHistory h SET Hash = v.hash, Sealed = v.place FROM "
                       "unnest(codes, hashes, places) AS v(code, hash, place) WHERE h.rowid = "
                       "v.code; codes := '{}'; hashes := '{}'; places := '{}';");
    const QString nothingToSeal =
        QStringLiteral("IF NOT EXISTS (SELECT 1 FROM tblHistory WHERE rowid > lowCode AND "
                       "Hash IS NULL) THEN RETURN 0; END IF;");
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION %1() RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER "
               "SET search_path = %6, pg_temp AS $$ DECLARE "
               "r record; place bigint; first bigint; previous text; lowCode bigint; "
               "markedXid bigint; markedCode bigint; own bigint; given bigint; moves boolean; "
               "codes bigint[] := '{}'; hashes text[] := '{}'; places bigint[] := '{}'; BEGIN "
               // Read before this transaction takes its xid, at the seal row's lock.
               "given := coalesce(pg_sequence_last_value(pg_get_serial_sequence('tblhistory', "
               "'rowid')::regclass), 0); "
               // Rows another seal committed need no lock, and no scan once it is taken.
               "lowCode := coalesce((SELECT Low FROM tblHistorySeal WHERE Id = 1), 0); %5 "
               "SELECT Sealed, coalesce(Hash, ''), coalesce(Low, 0), MarkXid, MarkCode INTO "
               "place, previous, lowCode, markedXid, markedCode FROM tblHistorySeal WHERE "
               "Id = 1 FOR UPDATE; "
               "IF NOT FOUND THEN RAISE EXCEPTION 'O histórico não tem o seu selo.'; END IF; %5 "
               "own := pg_current_xact_id()::text::bigint; "
               // Seen before the scan: the rows of every transaction ended by now are in it.
               "moves := markedXid IS NOT NULL AND markedXid < own AND "
               "pg_snapshot_xmin(pg_current_snapshot())::text::bigint > markedXid; "
               "first := place; "
               "FOR r IN SELECT %2 FROM tblHistory WHERE rowid > lowCode AND Hash IS NULL "
               "ORDER BY rowid LOOP "
               "previous := encode(sha256(convert_to(previous || %3, 'UTF8')), 'hex'); "
               "place := place + 1; codes := codes || r.Code; hashes := hashes || previous; "
               "places := places || place; "
               "IF cardinality(codes) = 10000 THEN %4 END IF; END LOOP; %4 "
               "IF moves THEN lowCode := greatest(lowCode, markedCode); END IF; "
               // A first mark, or one made on another server (a restored copy), is made anew.
               "IF moves OR markedXid IS NULL OR markedXid >= own THEN markedXid := own; "
               "markedCode := given; END IF; "
               "UPDATE tblHistorySeal SET Sealed = place, Hash = previous, Low = lowCode, "
               "MarkXid = markedXid, MarkCode = markedCode WHERE Id = 1; "
               "RETURN place - first; END $$")
        .arg(QLatin1String(kServerSeal), QLatin1String(history::kHashedColumns),
             fields.join(QStringLiteral(" || ")), flush, nothingToSeal)
        .arg(schema);
}

// The statements that make every history trigger (on a server, for the schema named, quoted).
QStringList historyTriggers(const TriggerDialect &d, const QString &schema) {
    QStringList statements;
    for (const Table *t : kRecordedTables)
        for (const char *operation : kOperations)
            statements << historyTrigger(*t, QLatin1String(operation), d, schema);
    return statements;
}

// What a server's database is given beside its tables: the history triggers and their
// functions, and the seal, for the schema named (quoted).
QStringList serverRoutines(const QString &schema) {
    return historyTriggers(kServerTriggers, schema) << serverSealSql(schema);
}

// Kept as the seal function's comment, so that an open tells routines of another build of the
// program without reading them: the hash of what serverRoutines makes.
QString serverRoutinesMark(const QString &schema) {
    return QStringLiteral("caixolo ") +
           QString::fromLatin1(QCryptographicHash::hash(serverRoutines(schema).join(u'\n').toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

// The server's current schema, quoted as a name.
QString quotedSchema(Connection &connection) {
    return connection.readRow(QStringLiteral("SELECT quote_ident(current_schema())"))
        ->front()
        .toString();
}

const TriggerDialect &triggerDialect(Connection &connection) {
    return Connection::isServer(connection.location()) ? kServerTriggers : kFileTriggers;
}

// A table given its triggers whose history holds none of its rows (one that an older version
// kept no history of, or whose rows went in without the triggers) gets a history row for each
// row it holds, as added by the program as it opens the database.
void recordRowsFound(Connection &connection, const Table &t, const TriggerDialect &d) {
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
            .arg(d.at, d.who, t.columns.front().name, customer, rowJson(t, QStringLiteral("r"), d),
                 t.name,
                 d.server ? QString() : QStringLiteral(" LEFT JOIN tblHistoryContext c ON 1 = 1")),
        {QString::fromUtf8(kProgramWindow), QString::fromUtf8(kRowsFoundAction), t.name});
}

// The declared columns of the program's own table that the database's table lacks.
std::vector<Column> missingColumns(Connection &connection, const Table &t) {
    RowBlock names;
    names.read(connection, connection.columnNamesSql(), {t.name});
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
    return rowJson(table, row, triggerDialect(connection));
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
    const bool server = Connection::isServer(connection.location());
    QStringList present = connection.tableNames();
    QStringList queries = {connection.indexNamesSql(), connection.triggerNamesSql()};
    if (server)
        queries << QStringLiteral("SELECT proname FROM pg_proc WHERE pronamespace = "
                                  "current_schema()::regnamespace");
    for (const QString &sql : queries) {
        RowBlock names;
        names.read(connection, sql, {});
        for (int r = 0; r < names.rowCount(); ++r)
            present << names.text(r, 0);
    }
    QStringList wanted = {kHistorySeal};
    wanted << (server ? QString::fromLatin1(kServerSeal) : kHistoryContext);
    for (const auto *list : {&kAddedTables, &kHistoryTables})
        for (const Table &t : *list)
            wanted << t.name;
    QStringList unwanted; // indexes a server no longer keeps
    for (const Index &index : kIndexes)
        (made(index, server) ? wanted : unwanted) << QLatin1String(index.name);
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
    if (!server) return false;
    const auto mark = connection.readRow(
        QStringLiteral("SELECT obj_description(oid, 'pg_proc'), quote_ident(current_schema()) "
                       "FROM pg_proc WHERE proname = lower(?) AND pronamespace = "
                       "current_schema()::regnamespace"),
        {QLatin1String(kServerSeal)});
    return !mark || (*mark)[0].toString() != serverRoutinesMark((*mark)[1].toString());
}

void create(Connection &connection) {
    const TriggerDialect &dialect = triggerDialect(connection);
    Connection::WriteTransaction transaction(connection);
    // Programs opening an older database at once bring it up one after the other, each reading
    // what the one before it made (a file's writer holds the whole file already).
    if (dialect.server)
        connection.readRow(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kUpgradeLock});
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
            connection.execute(connection.tableSql(t));
    if (!dialect.server) connection.execute(QLatin1String(kHistoryContextSql));
    connection.execute(QLatin1String(kHistorySealSql));
    for (const Table *t : kGrownTables)
        for (const Column &c : missingColumns(connection, *t)) {
            connection.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                   .arg(t->name, connection.columnSql(c)));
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
        if (made(index, dialect.server))
            connection.execute(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3")
                                   .arg(QLatin1String(index.unique ? "UNIQUE " : ""),
                                        QLatin1String(index.name), QLatin1String(index.on)));
        else // one an earlier version made there
            connection.execute(
                QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(index.name)));
    // A file's ledger update trigger of an earlier version recorded every running balance moved.
    if (!dialect.server && stored < 3)
        connection.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1")
                               .arg(triggerName(table(QStringLiteral("tblTransactions")),
                                                QStringLiteral("UPDATE"))));
    RowBlock triggers;
    triggers.read(connection, connection.triggerNamesSql(), {});
    QStringList made;
    for (int r = 0; r < triggers.rowCount(); ++r)
        made << triggers.text(r, 0);
    for (const Table *t : kRecordedTables)
        if (!made.contains(triggerName(*t, QStringLiteral("insert")), Qt::CaseInsensitive))
            recordRowsFound(connection, *t, dialect);
    if (dialect.server) {
        const QString schema = quotedSchema(connection);
        for (const QString &sql : serverRoutines(schema))
            connection.execute(sql);
        connection.execute(QStringLiteral("COMMENT ON FUNCTION %1() IS '%2'")
                               .arg(QLatin1String(kServerSeal), serverRoutinesMark(schema)));
    } else {
        for (const QString &sql : historyTriggers(dialect, {}))
            connection.execute(sql);
    }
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
