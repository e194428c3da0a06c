/*
 * Reads the change history and prepares it for display. A filter becomes both a line of text and
 * the conditions of a query; the rows read are then turned into HistoryRow values, and the JSON
 * texts of a row before and after a change are compared field by field. Times are matched in UTC
 * and shown in local time. One function writes: it records the reason for acknowledging a change
 * made outside the program.
 */
#include "books/HistoryRows.h"

#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/Money.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace books {

namespace {

// The moment the local day begins, as UTC text: in a zone three hours behind UTC it reads
// 03:00:00.000Z of that day. The fixed width makes the order of such texts the order in time,
// which the comparisons with At rely on.
QString utcStart(QDate day) {
    return day.startOfDay().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"));
}

// A stored value as the windows show it; one of a type its column does not take, as stored.
QString shown(const QJsonValue &v, data::ColumnType type) {
    const QLocale locale;
    if (v.isNull() || v.isUndefined()) return {};
    switch (type) {
    // The stored whole number counts ten-thousandths, so 123400 is shown as 12.34 in the locale's
    // style. For 12.5 the two defaults come back as -1 and 0, which differ, and the value is shown
    // as stored.
    case data::ColumnType::Money:
        // toInteger gives its default for a value that is not a whole number.
        if (v.toInteger(-1) == v.toInteger(0))
            return data::Money::fromTenThousandths(v.toInteger()).toString(locale);
        break;
    // Text that is not an ISO date falls through to the plain form at the end, so a malformed
    // value stays visible.
    case data::ColumnType::Date:
        if (const QDate d = QDate::fromString(v.toString(), Qt::ISODate); d.isValid())
            return locale.toString(d, QLocale::ShortFormat);
        break;
    case data::ColumnType::Number:
        // Without group separators a code such as 2004000 keeps its plain digits; 15 significant
        // digits are as many as a double holds reliably.
        if (v.isDouble()) {
            QLocale plain = locale;
            plain.setNumberOptions(QLocale::OmitGroupSeparator);
            return plain.toString(v.toDouble(), 'g', 15);
        }
        break;
    default:
        break;
    }
    // Reached by the other column types and by values that did not fit their column's type.
    return v.isString() ? v.toString() : v.toVariant().toString();
}

} // namespace

QString filterText(const HistoryFilter &filter) {
    const QLocale locale;
    QStringList parts;
    parts << (filter.customerId.isEmpty() ? QStringLiteral("todos os clientes")
                                          : QStringLiteral("cliente %1").arg(filter.customerId));
    if (filter.from.isValid() && filter.to.isValid())
        parts << QStringLiteral("de %1 a %2")
                     .arg(locale.toString(filter.from, QLocale::ShortFormat),
                          locale.toString(filter.to, QLocale::ShortFormat));
    else
        parts << QStringLiteral("todo o período");
    parts << (filter.byAction ? placeText(filter.window, filter.action)
                              : QStringLiteral("todas as janelas e ações"));
    return parts.join(QStringLiteral(", "));
}

namespace {

// Every column of a history row that a list reads, by historyColumn.
const char *const kColumnNames[] = {"Code",      "At",     "Who",        "WindowName", "Action",
                                    "TableName", "RowKey", "CustomerID", "Before",     "After"};
// Stops the build when a column is added to the names or to historyColumn but not to both. It
// checks the number only: the order must match too, since names are looked up by position.
static_assert(std::size(kColumnNames) == historyColumn::After + 1);

// Both ends are included.
QStringList columnNames(int from, int to) {
    QStringList names;
    for (int c = from; c <= to; ++c)
        names << QString::fromLatin1(kColumnNames[c]);
    return names;
}

} // namespace

// The same columns, in the same order, as readHistory selects when it is asked for no values.
const QStringList &historyListColumns() {
    static const QStringList columns = columnNames(historyColumn::Code, historyColumn::CustomerID);
    return columns;
}

data::RowBlock readHistory(data::Connection &connection, const HistoryFilter &filter,
                           bool withValues) {
    // Each condition is added together with its parameters, so the question marks and the bound
    // values stay in the same order. A filter with nothing set reads the whole history.
    QStringList where;
    QVariantList parameters;
    if (!filter.customerId.isEmpty()) {
        where << QStringLiteral("CustomerID = ?");
        parameters << filter.customerId;
    }
    if (filter.from.isValid()) {
        where << QStringLiteral("At >= ?");
        parameters << utcStart(filter.from);
    }
    // The bound is the start of the following day, left out by the strict comparison, so the whole
    // last day is included up to its final millisecond.
    if (filter.to.isValid()) {
        where << QStringLiteral("At < ?");
        parameters << utcStart(filter.to.addDays(1));
    }
    // A row stored without an action is matched by an empty action in the filter; a plain
    // comparison with NULL would never match.
    if (filter.byAction) {
        where << QStringLiteral("WindowName = ? AND coalesce(Action, '') = ?");
        parameters << filter.window << filter.action;
    }
    data::RowBlock rows;
    // The columns are selected from the first of historyColumn on, without gaps, so a
    // historyColumn value is also the column's number in the block. Higher codes come first.
    rows.read(connection,
              QStringLiteral("SELECT %1 FROM tblHistory%2 ORDER BY Code DESC")
                  .arg(columnNames(historyColumn::Code,
                                   withValues ? historyColumn::After : historyColumn::CustomerID)
                           .join(QStringLiteral(", ")),
                       where.isEmpty()
                           ? QString()
                           : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))),
              parameters);
    return rows;
}

HistoryRow historyRow(const data::RowBlock &rows, int row) {
    using namespace historyColumn;
    // A block read without values has no Before and After columns; they come out as empty text
    // instead of being read past the end.
    const auto text = [&](int column) {
        return column < rows.columnCount() ? rows.text(row, column) : QString();
    };
    // The values are given by position, so their order must follow the fields of HistoryRow.
    return {text(Code),      text(At),     text(Who),        text(WindowName), text(Action),
            text(TableName), text(RowKey), text(CustomerID), text(Before),     text(After)};
}

QString placeText(const QString &window, const QString &action) {
    return action.isEmpty() ? window : QStringLiteral("%1: %2").arg(window, action);
}

std::vector<std::pair<QString, QString>> recordedActions(data::Connection &connection) {
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT DISTINCT WindowName, Action FROM tblHistory ORDER BY "
                             "WindowName, Action"),
              {});
    std::vector<std::pair<QString, QString>> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.emplace_back(rows.text(r, 0), rows.text(r, 1));
    return out;
}

std::vector<FieldChange> fieldChanges(const QString &table, const QString &before,
                                      const QString &after) {
    // An empty text, or one that does not parse, gives an empty object, so every field on that
    // side is missing.
    const QJsonObject old = QJsonDocument::fromJson(before.toUtf8()).object();
    const QJsonObject now = QJsonDocument::fromJson(after.toUtf8()).object();
    std::vector<std::pair<QString, data::ColumnType>> fields;
    const auto known = std::find_if(data::schema::tables().begin(), data::schema::tables().end(),
                                    [&](const data::Table &t) { return t.name == table; });
    if (known != data::schema::tables().end()) {
        // All columns of a known table are listed, in schema order, whether they changed or not;
        // their types decide how the values are shown.
        for (const data::Column &c : known->columns)
            fields.emplace_back(c.name, c.type);
    } else {
        // A table the program does not know: its fields as the JSON holds them.
        for (const QString &key : (old.isEmpty() ? now : old).keys())
            fields.emplace_back(key, data::ColumnType::Text);
    }
    std::vector<FieldChange> out;
    for (const auto &[name, type] : fields) {
        const QString b = before.isEmpty() ? QString() : shown(old.value(name), type);
        const QString a = after.isEmpty() ? QString() : shown(now.value(name), type);
        // The changed mark compares the stored JSON values, not the texts shown: a number 5
        // replaced by the text "5" looks the same on both sides but is marked, and so is a null in
        // place of a missing field.
        out.push_back({name, b, a, old.value(name) != now.value(name)});
    }
    return out;
}

std::vector<FieldChange> fieldChanges(data::Connection &connection, qint64 code) {
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT TableName, Before, After FROM tblHistory WHERE rowid = ?"),
              {code});
    // A code with no history row gives an empty list.
    if (rows.rowCount() == 0) return {};
    return fieldChanges(rows.text(0, 0), rows.text(0, 1), rows.text(0, 2));
}

void acknowledgeChange(data::Connection &connection, qint64 code, const QString &reason) {
    // The reason is stored trimmed, so one made only of blanks counts as missing. This and the
    // length are checked before the transaction is opened.
    const QString why = reason.trimmed();
    const QString field = QStringLiteral("Reason");
    if (why.isEmpty())
        throw Refusal(field, QStringLiteral("Diga por que a alteração é reconhecida."));
    const data::Table &acks = data::schema::table(QStringLiteral("tblHistoryAcks"));
    acks.columns[size_t(acks.indexOf(field))].checkLength(why);
    // Both checks and the insert share one write transaction, so a second acknowledgement cannot
    // slip in between looking for one and adding it. A refusal leaves without a commit.
    data::Connection::WriteTransaction write(connection);
    const auto row = connection.readRow(
        QStringLiteral("SELECT WindowName FROM tblHistory WHERE rowid = ?"), {code});
    // A code that is not found is refused with the same message as a change made in one of the
    // program's windows. The column is left empty because no field is at fault.
    if (!row || (*row)[0].toString() != QLatin1String(data::schema::kOutsideWindow))
        throw Refusal({}, QStringLiteral("Só uma alteração feita fora do Caixolo pode ser "
                                         "reconhecida."));
    if (connection.readRow(QStringLiteral("SELECT 1 FROM tblHistoryAcks WHERE HistoryCode = ?"),
                           {code}))
        throw Refusal({}, QStringLiteral("Essa alteração já foi reconhecida."));
    connection.insert(
        QStringLiteral("INSERT INTO tblHistoryAcks (HistoryCode, Reason) VALUES (?, ?)"),
        {code, why});
    write.commit();
}

QString localTime(const QString &utc) {
    // The zone mark in the text makes this a UTC time, which is then shifted to the local zone;
    // milliseconds are dropped from the display. Text that cannot be read as a time is returned as
    // it stands.
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODateWithMs);
    if (!at.isValid()) return utc;
    const QDateTime local = at.toLocalTime();
    return QLocale().toString(local.date(), QLocale::ShortFormat) +
           local.toString(QStringLiteral(" HH:mm:ss"));
}

} // namespace books
