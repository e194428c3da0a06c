#pragma once

#include "data/Money.h"

#include <QString>
#include <optional>

namespace data {
class Connection;
}

// Account types as the other books find them: by name, typed in any case and with or without
// accents.
namespace books {

// The name folded for matching: "Poupança", "POUPANCA" and "poupança" give the same key.
QString accountTypeKey(const QString &name);

struct AccountType {
    QString name;                       // as registered
    std::optional<data::Money> minimum; // no value when the type has none
};

// The registered type a typed name matches, its minimum balance read now. A name that matches no
// registered type is refused (books::Refusal on AccountType).
AccountType findAccountType(data::Connection &connection, const QString &typed);

// Inside the caller's write transaction: every customer whose type matches `oldName` takes
// `newName`. Returns the number of customers renamed.
int renameAccountType(data::Connection &connection, const QString &oldName, const QString &newName);

} // namespace books
