#include "data/pg/PgConnection.h"

#include "data/Errors.h"
#include "data/History.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/WriteContext.h"

#include "data/Money.h"
#include <QDate>
#include <charconv>
#include <functional>
#include <libpq-fe.h>
#include <limits>

namespace data {

namespace {

// Rows of a table read at a time for their history rows.
constexpr int kSlice = 20000;

QString quotedName(const QString &name) {
    return QStringLiteral("\"%1\"").arg(QString(name).replace(u'"', QStringLiteral("\"\"")));
}

// A value in COPY's text form: as the statements' parameters are sent, its backslashes, tabs and
// line ends escaped; \N for a null.
void appendValue(QByteArray &rows, const QVariant &value) {
    if (value.isNull()) {
        rows.append("\\N", 2);
        return;
    }
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<qint64>() || type == QMetaType::fromType<int>()) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.toLongLong()).ptr;
        rows.append(digits, end - digits);
        return;
    }
    QByteArray text;
    if (type == QMetaType::fromType<Money>())
        text = QByteArray::number(value.value<Money>().tenThousandths());
    else if (type == QMetaType::fromType<QDate>())
        text = value.toDate().toString(Qt::ISODate).toLatin1();
    else if (type == QMetaType::fromType<double>())
        text = QByteArray::number(value.toDouble(), 'g', 17);
    else if (type == QMetaType::fromType<bool>())
        text = value.toBool() ? "1" : "0";
    else if (type == QMetaType::fromType<QByteArray>()) // UTF-8 already
        text = value.toByteArray();
    else
        text = value.toString().toUtf8();
    qsizetype plain = 0; // the bytes up to here that need no escape, not appended yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char *escaped = c == '\\'   ? "\\\\"
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                              : c == '\t' ? "\\t"
                                          : nullptr;
        if (!escaped) continue;
        rows.append(text.constData() + plain, i - plain).append(escaped, 2);
        plain = i + 1;
    }
    rows.append(text.constData() + plain, text.size() - plain);
}

// The COPY of the columns an INSERT INTO t (columns) VALUES (...) names.
QByteArray copyStatement(const QString &insert) {
    const qsizetype values = insert.lastIndexOf(QStringLiteral(" VALUES "));
    return (QStringLiteral("COPY ") + insert.left(values).mid(int(qstrlen("INSERT INTO "))) +
            QStringLiteral(" FROM STDIN"))
        .toUtf8();
}

// The rows sent a few megabytes to a COPY, each COPY whole before anything else runs.
class CopyWriter : public Connection::RowWriter {
public:
    explicit CopyWriter(std::function<void(const QByteArray &)> send) : m_send(std::move(send)) {}
    void add(const QVariantList &parameters) override {
        for (qsizetype i = 0; i < parameters.size(); ++i) {
            if (i > 0) m_rows.append('\t');
            appendValue(m_rows, parameters[i]);
        }
        m_rows.append('\n');
        if (m_rows.size() >= kBytes) send();
    }
    void finish() override { send(); }

private:
    static constexpr qsizetype kBytes = 4 << 20;
    void send() {
        if (m_rows.isEmpty()) return;
        m_send(m_rows);
        m_rows.clear();
    }
    std::function<void(const QByteArray &)> m_send;
    QByteArray m_rows;
};

using Answer = std::unique_ptr<PGresult, decltype(&PQclear)>;

} // namespace

std::unique_ptr<Connection::RowWriter> PgConnection::copyWriter(const QString &sql) {
    return std::make_unique<CopyWriter>(
        [this, copy = copyStatement(sql)](const QByteArray &rows) { copyIn(copy, rows); });
}

void PgConnection::copyIn(const QByteArray &sql, const QByteArray &rows) {
    const QString what = QStringLiteral("O banco de dados recusou a gravação");
    joinWrite();
    pg_conn *conn = handle();
    const Answer started(PQexec(conn, sql.constData()), &PQclear);
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) fail(started.get(), what);
    const bool sent = PQputCopyData(conn, rows.constData(), int(rows.size())) == 1 &&
                      PQputCopyEnd(conn, nullptr) == 1;
    Answer ended(PQgetResult(conn), &PQclear);
    while (PGresult *rest = PQgetResult(conn))
        PQclear(rest);
    if (!sent || PQresultStatus(ended.get()) != PGRES_COMMAND_OK) fail(ended.get(), what);
}

void PgConnection::turnTriggers(bool on) {
    for (const Table *t : schema::recordedTables())
        execute(QStringLiteral("ALTER TABLE %1 %2 TRIGGER USER")
                    .arg(t->name, on ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE")));
    m_bulk->triggersOff = !on;
}

bool PgConnection::beginBulkWrite() {
    // Only the tables' owner may turn their triggers off, and write the history but through them.
    const auto owner =
        readRow(QStringLiteral("SELECT coalesce(bool_and(pg_has_role(current_user, c.relowner, "
                               "'USAGE')), false) FROM pg_class c WHERE c.relnamespace = "
                               "current_schema()::regnamespace AND c.relkind = 'r'"));
    if (!owner || (*owner)[0].toLongLong() == 0) return false;
    // The seal row is held to the commit, as a seal holds it; the time and who as the triggers
    // take them, once for the whole copy.
    const Dialect::HistoryContext &c = dialect().historyContext();
    const auto head = readRow(
        QStringLiteral("SELECT s.Sealed, coalesce(s.Hash, ''), %1, %2, greatest(coalesce((SELECT "
                       "max(rowid) FROM tblHistory), 0), coalesce(pg_sequence_last_value("
                       "pg_get_serial_sequence('tblhistory', 'rowid')::regclass), 0)) FROM "
                       "tblHistorySeal s WHERE s.Id = 1 FOR UPDATE")
            .arg(c.at, c.who));
    if (!head)
        throw DatabaseError(QStringLiteral("O histórico não tem o seu selo; nada foi gravado."));
    BulkHistory bulk;
    bulk.place = (*head)[0].toLongLong();
    bulk.previous = (*head)[1].toString().toLatin1();
    bulk.at = (*head)[2].toString();
    bulk.who = (*head)[3].toString();
    bulk.code = (*head)[4].toLongLong();
    const WriteContext &context = writeContext();
    bulk.window =
        context.window.isEmpty() ? QString::fromUtf8(schema::kOutsideWindow) : context.window;
    bulk.action = context.action;
    m_bulk = std::move(bulk);
    turnTriggers(false);
    // Every index but the keys' own, made again over the rows by finishBulkRows.
    RowBlock indexes;
    indexes.read(*this,
                 QStringLiteral("SELECT i.indexname, i.indexdef FROM pg_indexes i WHERE "
                                "i.schemaname = current_schema() AND NOT EXISTS (SELECT 1 FROM "
                                "pg_constraint k WHERE k.conindid = (quote_ident(i.schemaname) "
                                "|| '.' || quote_ident(i.indexname))::regclass)"),
                 {});
    for (int r = 0; r < indexes.rowCount(); ++r) {
        m_bulk->setAsideIndexes << indexes.text(r, 1);
        execute(QStringLiteral("DROP INDEX %1").arg(quotedName(indexes.text(r, 0))));
    }
    return true;
}

// The rows in rowid order, numbered on from the last Code given out, each chained on the one
// before as the seal would chain it.
void PgConnection::recordBulkRows(const Table &table) {
    BulkHistory &bulk = *m_bulk;
    const QString customer = table.indexOf(QLatin1String(schema::kCustomerCode)) >= 0
                                 ? QStringLiteral("CAST(r.CustomerID AS TEXT)")
                                 : QStringLiteral("NULL");
    const QString slice =
        QStringLiteral("SELECT r.rowid, CAST(r.%1 AS TEXT), %2, %3 FROM %4 r WHERE r.rowid > ? "
                       "ORDER BY r.rowid LIMIT %5")
            .arg(table.columns.front().name, customer,
                 dialect().rowJson(table, QStringLiteral("r")), table.name)
            .arg(kSlice);
    const std::unique_ptr<RowWriter> history = rowWriter(QStringLiteral(
        "INSERT INTO tblHistory (rowid, At, Who, WindowName, Action, TableName, RowKey, "
        "CustomerID, Before, After, Hash, Sealed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QByteArray at = bulk.at.toUtf8(), who = bulk.who.toUtf8(), window = bulk.window.toUtf8(),
                     action = bulk.action.toUtf8(), tableName = table.name.toUtf8();
    auto view = [](const QByteArray &b) {
        return std::string_view(b.constData(), size_t(b.size()));
    };
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        RowBlock rows;
        rows.read(*this, slice, {after});
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QByteArray code = QByteArray::number(++bulk.code);
            history::HashedFields fields = {
                view(code),      view(at),     view(who),    view(window), view(action),
                view(tableName), std::nullopt, std::nullopt, std::nullopt, rows.utf8(r, 3)};
            if (!rows.isNull(r, 1)) fields[6] = rows.utf8(r, 1);
            if (!rows.isNull(r, 2)) fields[7] = rows.utf8(r, 2);
            bulk.previous = history::chainHash(bulk.previous, fields);
            auto text = [&](int column) {
                if (rows.isNull(r, column)) return QVariant();
                const std::string_view utf8 = rows.utf8(r, column);
                return QVariant(QByteArray(utf8.data(), qsizetype(utf8.size())));
            };
            history->add({bulk.code, at, who, window, action, tableName, text(1), text(2),
                          QVariant(), text(3), bulk.previous, ++bulk.place});
        }
        if (rows.rowCount() < kSlice) break;
        after = rows.integer(rows.rowCount() - 1, 0);
    }
    history->finish();
}

void PgConnection::finishBulkRows() {
    for (const QString &sql : std::exchange(m_bulk->setAsideIndexes, {}))
        execute(sql);
    turnTriggers(true);
    execute(QStringLiteral("UPDATE tblHistorySeal SET Sealed = ?, Hash = ? WHERE Id = 1"),
            {m_bulk->place, QString::fromLatin1(m_bulk->previous)});
    rowidsTaken(QStringLiteral("tblHistory"));
}

// On every way out: a transaction that can still run statements gets its triggers back at once;
// one the server has already failed gets them back with its rollback.
void PgConnection::endBulkWrite() {
    if (m_bulk && m_bulk->triggersOff && m_conn && PQtransactionStatus(m_conn) == PQTRANS_INTRANS) {
        try {
            turnTriggers(true);
        } catch (const Error &) {
            // The rollback that follows undoes the copy, the triggers turned off included.
        }
    }
    m_bulk.reset();
}

} // namespace data
