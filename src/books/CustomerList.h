#pragma once

#include "data/Money.h"

#include <QString>
#include <memory>
#include <optional>

namespace data {
class Connection;
class RowBlock;
} // namespace data

namespace books {

// Every customer code in the order of the rows, for a window's list of customers.
std::shared_ptr<const data::RowBlock> customerCodes(data::Connection &connection);

// What a window shows beside a picked customer: name, account and current balance.
struct CustomerShown {
    QString name;
    QString accountNo;
    std::optional<data::Money> balance; // no value without a balance row
};
// The customer of that code; no value when there is none.
std::optional<CustomerShown> customerShown(data::Connection &connection, const QString &code);

} // namespace books
