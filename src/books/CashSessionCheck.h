#pragma once

#include "books/BalanceCheck.h"

#include <vector>

namespace data {
class Connection;
}

namespace books {

// The balance check's findings about the cash drawers: a closed session whose expected cash is
// not its opening plus the cash of its postings, a count whose total is not the sum of its
// pieces, a difference closed without a reason, a link to a ledger row or session that is not
// there; and, told without disagreeing, each difference a supervisor confirmed.
void checkCashSessions(data::Connection &connection, std::vector<Finding> &out);

} // namespace books
