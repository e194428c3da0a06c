#pragma once

#include "data/Money.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace data {
class Connection;
} // namespace data

namespace books {

// Customer codes in code order, read from the index a page at a time for a window's list of
// customers: up to `count` codes that begin with `prefix`, those after `after` when it is given
// (else from the first).
QStringList customerCodes(data::Connection &connection, const QString &prefix,
                          const std::optional<QString> &after, int count);

// What a window shows beside a picked customer: name, account and current balance.
struct CustomerShown {
    QString name;
    QString accountNo;
    std::optional<data::Money> balance; // no value without a balance row
};
// The customer of that code; no value when there is none.
std::optional<CustomerShown> customerShown(data::Connection &connection, const QString &code);

} // namespace books
