/*
 * Joins the schema's two table lists, required ones first, and searches them by name.
 */
#include "transfer/BankTables.h"

namespace transfer {

std::vector<BankTable> bankTables() {
    std::vector<BankTable> all;
    for (const data::Table &t : data::schema::tables())
        all.push_back({t, true});
    for (const data::Table &t : data::schema::addedTables())
        all.push_back({t, false});
    return all;
}

const data::Table *bankTable(const QString &name) {
    // The result points to the table an entry refers to, not into this temporary list.
    for (const BankTable &b : bankTables())
        if (b.table.name.compare(name, Qt::CaseInsensitive) == 0) return &b.table;
    return nullptr;
}

} // namespace transfer
