#pragma once

#include "transfer/Import.h"

namespace data {
class Connection;
}

namespace transfer {

// Writes the tables of the bank (see bankTables) as <folder>/<table>.csv (made when missing; files
// of those names replaced whole, each only once it is written out): UTF-8, RFC 4180 with CRLF, a
// header row with the column names, texts and codes in quotes, amounts as plain decimals with "."
// and up to four places, dates ISO, no value as an empty unquoted field. Rows in stored order, so
// --copy-from reads the same bank back. Throws data::Error when the bank cannot be read or a
// file cannot be written.
std::vector<TableCount> exportCsv(data::Connection &bank, const QString &folder);

} // namespace transfer
