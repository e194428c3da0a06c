#include "data/pg/PgDialect.h"

#include "data/Connection.h"
#include "data/History.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "data/pg/ServerSchema.h"

#include <QCryptographicHash>
#include <algorithm>

namespace data {

namespace {

// Who the triggers record: the database role and the client's address.
const char *const kWho = "session_user || '@' || coalesce(host(inet_client_addr()), 'local')";

// The server lock held while a database's tables are made or brought up: any number the program
// takes for nothing else.
constexpr qint64 kUpgradeLock = 7301;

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

// The context setting as the program's writes give it (contextStatements): a JSON object of a
// window of the program (or none, outside any window) and an action of bounded length without
// quotes, backslashes or control characters. Anything else is taken for no context: "fora do
// Caixolo".
QString contextShape() {
    return QStringLiteral(R"re(^\{"window" : "(%1|)", "action" : "[^"\\[:cntrl:]]{0,%2}"\}$)re")
        .arg(QLatin1String(pg::kProgramWindows))
        .arg(pg::kLongestAction);
}

// A history trigger's function. It runs as its owner whatever role writes (a clerk's role may
// not write the history but through it), on the bank's own schema alone.
const char *const kTriggerFunctionSql = R"sql(
CREATE OR REPLACE FUNCTION {name}() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $$
DECLARE context text := current_setting('{setting}', true);
BEGIN
    IF context !~ '{shape}' THEN context := NULL; END IF;
    {insert};
    RETURN NULL;
END $$
)sql";

// The seal: the chain of data::history::chainHash, the same bytes ({fields}, of the columns
// {hashed}) hashed by the server's own sha256, so that the seal row is held only while the
// server works. The rows are read by one scan in Code (rowid) order from the seal's low mark on,
// and written back a slice at a time. The mark moves on to the last Code given out before an
// earlier seal began writing once every transaction writing then has ended: a writer takes its
// xid before its first Code.
const char *const kSealFunctionSql = R"sql(
CREATE OR REPLACE FUNCTION {seal}() RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER
SET search_path = {schema}, pg_temp AS $$
DECLARE
    r record; place bigint; first bigint; previous text; lowCode bigint;
    markedXid bigint; markedCode bigint; own bigint; given bigint; moves boolean;
    codes bigint[] := '{}'; hashes text[] := '{}'; places bigint[] := '{}';
BEGIN
    -- Read before this transaction takes its xid, at the seal row's lock.
    given := coalesce(pg_sequence_last_value(pg_get_serial_sequence('tblhistory',
        'rowid')::regclass), 0);
    -- Rows another seal committed need no lock, and no scan once it is taken.
    lowCode := coalesce((SELECT Low FROM tblHistorySeal WHERE Id = 1), 0);
    {nothingToSeal}
    SELECT Sealed, coalesce(Hash, ''), coalesce(Low, 0), MarkXid, MarkCode
        INTO place, previous, lowCode, markedXid, markedCode
        FROM tblHistorySeal WHERE Id = 1 FOR UPDATE;
    IF NOT FOUND THEN RAISE EXCEPTION 'O histórico não tem o seu selo.'; END IF;
    {nothingToSeal}
    own := pg_current_xact_id()::text::bigint;
    -- Seen before the scan: the rows of every transaction ended by now are in it.
    moves := markedXid IS NOT NULL AND markedXid < own
        AND pg_snapshot_xmin(pg_current_snapshot())::text::bigint > markedXid;
    first := place;
    FOR r IN SELECT {hashed} FROM tblHistory WHERE rowid > lowCode AND Hash IS NULL
            ORDER BY rowid LOOP
        previous := encode(sha256(convert_to(previous || {fields}, 'UTF8')), 'hex');
        place := place + 1;
        codes := codes || r.Code;
        hashes := hashes || previous;
        places := places || place;
        IF cardinality(codes) = 10000 THEN {flush} END IF;
    END LOOP;
    {flush}
    IF moves THEN lowCode := greatest(lowCode, markedCode); END IF;
    -- A first mark, or one made on another server (a restored copy), is made anew.
    IF moves OR markedXid IS NULL OR markedXid >= own THEN
        markedXid := own;
        markedCode := given;
    END IF;
    UPDATE tblHistorySeal SET Sealed = place, Hash = previous, Low = lowCode,
        MarkXid = markedXid, MarkCode = markedCode WHERE Id = 1;
    RETURN place - first;
END $$
)sql";

// The seal's slice of rows written back.
const char *const kSealFlushSql = R"sql(
UPDATE tblHistory h SET Hash = v.hash, Sealed = v.place
    FROM unnest(codes, hashes, places) AS v(code, hash, place) WHERE h.rowid = v.code;
codes := '{}'; hashes := '{}'; places := '{}';
)sql";

const char *const kNothingToSealSql = R"sql(
IF NOT EXISTS (SELECT 1 FROM tblHistory WHERE rowid > lowCode AND Hash IS NULL) THEN
    RETURN 0;
END IF;
)sql";

// The fields of a history row r as chainHash reads them: each by its length.
QString hashedFields() {
    QStringList fields;
    for (const QString &column : QString::fromLatin1(history::kHashedColumns).split(u',')) {
        const QString v = QStringLiteral("r.%1::text").arg(column.trimmed());
        fields << QStringLiteral("CASE WHEN %1 IS NULL THEN '|-' ELSE '|' || "
                                 "octet_length(convert_to(%1, 'UTF8')) || ':' || %1 END")
                      .arg(v);
    }
    return fields.join(QStringLiteral(" || "));
}

// What a server's database is given beside its tables: the history triggers and their
// functions, and the seal, for the schema named (quoted).
QStringList routines(const std::vector<Dialect::Trigger> &triggers, const QString &schema) {
    QStringList statements;
    for (const Dialect::Trigger &t : triggers)
        statements << filled(kTriggerFunctionSql, {{"name", t.name},
                                                   {"schema", schema},
                                                   {"setting", QLatin1String(pg::kServerContext)},
                                                   {"shape", contextShape()},
                                                   {"insert", t.insert}})
                   << QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4 "
                                     "EXECUTE FUNCTION %1()")
                          .arg(t.name, t.event, t.table,
                               t.when.isEmpty() ? QString()
                                                : QStringLiteral(" WHEN (%1)").arg(t.when));
    statements << filled(kSealFunctionSql, {{"seal", QLatin1String(pg::kServerSeal)},
                                            {"schema", schema},
                                            {"hashed", QLatin1String(history::kHashedColumns)},
                                            {"fields", hashedFields()},
                                            {"flush", filled(kSealFlushSql, {})},
                                            {"nothingToSeal", filled(kNothingToSealSql, {})}});
    return statements;
}

// Kept as the seal function's comment, so that an open tells routines of another build of the
// program without reading them: the hash of what routines() makes.
QString routinesMark(const std::vector<Dialect::Trigger> &triggers, const QString &schema) {
    return QStringLiteral("caixolo ") +
           QString::fromLatin1(
               QCryptographicHash::hash(routines(triggers, schema).join(u'\n').toUtf8(),
                                        QCryptographicHash::Sha256)
                   .toHex());
}

// The trigger function's context: the setting, once its shape is checked.
QString fromContext(const char *field) {
    return QStringLiteral("(context::json ->> '%1')").arg(QLatin1String(field));
}

} // namespace

QString PgDialect::rowidSql() const {
    return QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

QString PgDialect::columnSql(const Column &c) const {
    const QString n = c.name;
    switch (c.type) {
    case ColumnType::Text:
    case ColumnType::Code:
        if (c.maxLength == 0) return QStringLiteral("%1 text COLLATE \"C\"").arg(n);
        return QStringLiteral("%1 text COLLATE \"C\" CHECK (length(%1) <= %2)")
            .arg(n)
            .arg(c.maxLength);
    case ColumnType::Money:
    case ColumnType::Whole:
        return QStringLiteral("%1 bigint").arg(n);
    case ColumnType::Date:
        return QStringLiteral("%1 date").arg(n);
    case ColumnType::Number:
        return QStringLiteral("%1 double precision").arg(n);
    case ColumnType::AutoNumber:
        // The rowid, as on SQLite, where the automatic number is the rowid itself.
        return QStringLiteral("%1 bigint GENERATED ALWAYS AS (rowid) STORED").arg(n);
    }
    return {};
}

QString PgDialect::tableNamesSql() const {
    return QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                          "current_schema()");
}

QString PgDialect::indexNamesSql() const {
    return QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()");
}

QString PgDialect::triggerNamesSql() const {
    return QStringLiteral("SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                          "WHERE NOT t.tgisinternal AND c.relnamespace = (SELECT oid FROM "
                          "pg_namespace WHERE nspname = current_schema())");
}

QString PgDialect::functionNamesSql() const {
    return QStringLiteral("SELECT proname FROM pg_proc WHERE pronamespace = "
                          "current_schema()::regnamespace");
}

QString PgDialect::columnNamesSql() const {
    return QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema "
                          "= current_schema() AND table_name = lower(?)");
}

QString PgDialect::dropTriggerSql(const QString &name, const QString &table) const {
    return QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table);
}

QString PgDialect::sameValue(const QString &column) const {
    return QStringLiteral("%1 IS NOT DISTINCT FROM ?").arg(column);
}

QString PgDialect::differs() const {
    return QStringLiteral("IS DISTINCT FROM");
}

QString PgDialect::lastRowid(const QString &table) const {
    return QStringLiteral("currval(pg_get_serial_sequence('%1', 'rowid'))").arg(table.toLower());
}

QString PgDialect::notWhole(const QString &) const {
    return QStringLiteral("false"); // its amount columns are bigint
}

QString PgDialect::digitsOnly(const QString &column) const {
    return QStringLiteral("%1 ~ '^[0-9]+$'").arg(column);
}

QString PgDialect::lockingClause() const {
    return QStringLiteral(" FOR UPDATE");
}

const Dialect::HistoryContext &PgDialect::historyContext() const {
    static const HistoryContext context{
        QStringLiteral("to_char(statement_timestamp() AT TIME ZONE 'UTC', "
                       "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"),
        QLatin1String(kWho),
        fromContext("window"),
        fromContext("action"),
        {},
        {}};
    return context;
}

QString PgDialect::rowJson(const Table &t, const QString &row) const {
    QStringList parts;
    for (const Column &c : t.columns) {
        const QString v = QStringLiteral("%1.%2").arg(row, c.name);
        const QString json =
            c.type == ColumnType::Number
                ? QStringLiteral("CASE WHEN %1 = trunc(%1) AND abs(%1) < 1e15 THEN "
                                 "trunc(%1)::bigint || '.0' ELSE to_json(%1)::text END")
                      .arg(v)
                : QStringLiteral("to_json(%1)::text").arg(v);
        parts << QStringLiteral("'%1\"%2\":' || coalesce(%3, 'null')")
                     .arg(QLatin1String(parts.isEmpty() ? "{" : ","), c.name, json);
    }
    return parts.join(QStringLiteral(" || ")) + QStringLiteral(" || '}'");
}

QStringList PgDialect::historyPartNames() const {
    return {QLatin1String(pg::kServerSeal)};
}

namespace {

// The server's current schema, quoted as a name.
QString quotedSchema(Connection &connection) {
    return connection.readRow(QStringLiteral("SELECT quote_ident(current_schema())"))
        ->front()
        .toString();
}

} // namespace

void PgDialect::makeHistoryTriggers(Connection &connection,
                                    const std::vector<Trigger> &triggers) const {
    const QString schema = quotedSchema(connection);
    for (const QString &sql : routines(triggers, schema))
        connection.execute(sql);
    connection.execute(QStringLiteral("COMMENT ON FUNCTION %1() IS '%2'")
                           .arg(QLatin1String(pg::kServerSeal), routinesMark(triggers, schema)));
}

bool PgDialect::othersRoutines(Connection &connection, const std::vector<Trigger> &triggers) const {
    const auto mark = connection.readRow(
        QStringLiteral("SELECT obj_description(oid, 'pg_proc'), quote_ident(current_schema()) "
                       "FROM pg_proc WHERE proname = lower(?) AND pronamespace = "
                       "current_schema()::regnamespace"),
        {QLatin1String(pg::kServerSeal)});
    return !mark || (*mark)[0].toString() != routinesMark(triggers, (*mark)[1].toString());
}

void PgDialect::lockForUpgrade(Connection &connection) const {
    connection.readRow(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kUpgradeLock});
}

QString PgDialect::who(Connection &connection) const {
    return (*connection.readRow(QStringLiteral("SELECT ") + QLatin1String(kWho)))[0].toString();
}

std::vector<std::pair<QString, QVariantList>>
PgDialect::contextStatements(const WriteContext &context) const {
    return {{QStringLiteral("SELECT set_config('%1', json_build_object('window', CAST(? AS text), "
                            "'action', CAST(? AS text))::text, true)")
                 .arg(QLatin1String(pg::kServerContext)),
             {context.window, context.action}}};
}

} // namespace data
