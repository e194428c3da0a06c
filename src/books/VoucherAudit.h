#pragma once

#include "books/BalanceCheck.h"

#include <vector>

namespace data {
class Connection;
}

namespace books {

// The vouchers against the ledger, through the link of each ledger row to its voucher: a ledger
// row without a link (books written before the link whose row matched no voucher or several),
// one whose voucher is gone or disagrees with it (customer, date, amount on the side of its
// kind), and a voucher linked to no ledger row. Changes nothing. Throws data::DatabaseError.
std::vector<Finding> auditVouchers(data::Connection &connection);

} // namespace books
