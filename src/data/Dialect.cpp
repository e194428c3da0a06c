/*
 * Builds one CREATE TABLE statement: the engine's rowid definition first, when it has one, then
 * each column in declared order, joined by commas.
 */
#include "data/Dialect.h"

#include "data/Schema.h"

namespace data {

Dialect::~Dialect() = default;

QString Dialect::tableSql(const Table &table) const {
    QStringList defs;
    if (const QString rowid = rowidSql(); !rowid.isEmpty()) defs << rowid;
    for (const Column &c : table.columns)
        defs << columnSql(c);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)")
        .arg(table.name, defs.join(QStringLiteral(", ")));
}

} // namespace data
