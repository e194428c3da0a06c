#pragma once

#include "data/Errors.h"

#include <QString>

class QSqlError;

namespace data {

// SQLite's failure (its extended result code and its own words) as the clerk reads it: one
// Portuguese sentence naming the file and what to do, SQLite's words after it in parentheses.
QString failureText(int code, const QString &path, const QString &engineText);
// A failed Qt SQL statement or connection on the file, after what was being done.
DatabaseError failure(const QString &what, const QString &path, const QSqlError &error);

} // namespace data
