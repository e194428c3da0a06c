#pragma once

#include "transfer/Import.h"

namespace data {
class Connection;
}

namespace transfer {

// How the files are written.
enum class CsvStyle {
    // For programs, read back by --copy-from: UTF-8, fields separated by ",", amounts as plain
    // decimals with "." and up to four places, numbers the same, dates ISO.
    Machine,
    // For a spreadsheet in the user's regional settings (QLocale()): UTF-8 with a byte-order
    // mark, fields separated by ";" where the decimal separator is a comma (else ","), amounts
    // with the regional decimal separator and two places (four where the value has them), numbers
    // with that separator, no grouping, dates in the regional short form.
    Spreadsheet,
};

// Writes the tables of the bank (see bankTables) as <folder>/<table>.csv (made when missing; files
// of those names replaced whole, each only once it is written out) in the style: RFC 4180 with
// CRLF, a header row with the column names, texts and codes in quotes, no value as an empty
// unquoted field. Rows in stored order, so --copy-from reads the same bank back from the machine
// style. Throws data::Error when the bank cannot be read or a file cannot be written.
std::vector<TableCount> exportCsv(data::Connection &bank, const QString &folder,
                                  CsvStyle style = CsvStyle::Machine);

} // namespace transfer
