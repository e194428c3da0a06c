#pragma once

#include "data/Errors.h"
#include "data/Money.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace transfer {

// One value as a source holds it: nothing, a text, a whole number, an exact amount, a date and
// time, or a floating-point number.
using Value = std::variant<std::monostate, QString, qint64, data::Money, QDateTime, double>;

// The text of a value: digits for numbers ("." for decimals), ISO for dates ("yyyy-MM-dd
// HH:mm:ss"), "" for nothing.
QString textOf(const Value &value);

// A source refused as a whole: unreadable, damaged, or not of its kind. Nothing was changed.
class SourceError : public data::Error {
public:
    using data::Error::Error;
};

// Where old books come from: tables by name, each with its column names and its rows in order.
// Throws SourceError when the source cannot be read.
class RowSource {
public:
    virtual ~RowSource() = default;
    // What the source is, for messages: the file or folder.
    virtual QString description() const = 0;
    virtual QStringList tableNames() = 0;
    virtual QStringList columnNames(const QString &table) = 0;
    // Calls row with each row's values, in the order of columnNames.
    virtual void readRows(const QString &table,
                          const std::function<void(const std::vector<Value> &)> &row) = 0;
    // What the reading could not read whole, so far: one line each, by table, row and column.
    virtual QStringList warnings() const { return {}; }
};

// The source at the path: a folder of CSV files, a Jet/Access file or a Caixolo SQLite file.
// Throws SourceError for anything else.
std::unique_ptr<RowSource> openSource(const QString &path);

} // namespace transfer
