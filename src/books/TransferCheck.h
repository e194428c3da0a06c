#pragma once

#include "books/BalanceCheck.h"

#include <vector>

namespace data {
class Connection;
}

namespace books {

// The balance check's findings about transfers: a transfer whose two sides do not agree (a
// voucher missing or without its ledger row, amounts or dates that differ, one customer on both
// sides) or that reverses a transfer that is not there.
void checkTransfers(data::Connection &connection, std::vector<Finding> &out);

} // namespace books
