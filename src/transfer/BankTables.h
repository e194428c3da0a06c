#pragma once

#include "data/Schema.h"

#include <vector>

namespace transfer {

// The tables a copy carries: the six of the bank, which every source must have, then the
// program's own beside them (the interest runs), which a source may lack (an old file never has
// them); in that order.
struct BankTable {
    const data::Table &table;
    bool required;
};
std::vector<BankTable> bankTables();

// The table of that name (compared without case), or nullptr.
const data::Table *bankTable(const QString &name);

} // namespace transfer
