#pragma once

#include "data/RowBlock.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace data {
class Connection;
}

namespace books {

// Which history rows to list; an empty or invalid member does not narrow the list.
struct HistoryFilter {
    QString customerId;
    QDate from, to; // local dates, both included
    QString window, action;
    bool byAction = false;
};

// What the filter chooses, as a printed list states it.
QString filterText(const HistoryFilter &filter);

// Where each column of a history row stands in the rows read for a history list (and in the
// list's own columns): the list's columns up to CustomerID, then Before and After when asked for.
namespace historyColumn {
enum : int { Code, At, Who, WindowName, Action, TableName, RowKey, CustomerID, Before, After };
}

// The columns a history list shows, Code to CustomerID (a file's index ixHistoryList holds them,
// to be read in Code order).
const QStringList &historyListColumns();

// The history rows the filter lets through, newest first, with the list's columns and, when
// asked, Before and After. Throws data::DatabaseError.
data::RowBlock readHistory(data::Connection &connection, const HistoryFilter &filter,
                           bool withValues = false);

// One row read by readHistory, field by field.
struct HistoryRow {
    QString code, at, who, window, action, table, rowKey, customerId;
    QString before, after; // empty unless read with the values
};
HistoryRow historyRow(const data::RowBlock &rows, int row);

// Where a change was made, as the history shows it: "frmDeposits: cmdSave", or the window alone
// when there is no action ("fora do Caixolo").
QString placeText(const QString &window, const QString &action);

// The windows and actions that history rows were recorded in, each pair once, in order.
std::vector<std::pair<QString, QString>> recordedActions(data::Connection &connection);

// One field of a history row's table, before and after, as the windows show values.
struct FieldChange {
    QString field;
    QString before;
    QString after;
    bool changed;
};
// The fields of the table in its column order, from the row's Before and After JSON (either may
// be empty: an added or a deleted row).
std::vector<FieldChange> fieldChanges(const QString &table, const QString &before,
                                      const QString &after);
// The changes of the history row of that code; none when there is no such row.
std::vector<FieldChange> fieldChanges(data::Connection &connection, qint64 code);

// Records that a supervisor has seen another program's change, the history row of that code, and
// accepts it, and why: the balance check then tells it as acknowledged, by whom and when (the
// acknowledgement's own history row). Refused (Refusal), nothing written, for an empty or too
// long reason, a row that is not another program's, or one acknowledged already. Throws
// data::DatabaseError.
void acknowledgeChange(data::Connection &connection, qint64 code, const QString &reason);

// A history timestamp (UTC, ISO) in local time, the regional short date and the time.
QString localTime(const QString &utc);

} // namespace books
