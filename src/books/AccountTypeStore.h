#pragma once

#include "data/Cursor.h"
#include "data/Money.h"

#include <QString>
#include <optional>

namespace data {
class Connection;
}

namespace books {

// What the account-type window saves.
struct AccountTypeFields {
    QString accountId;
    QString accountName;
    QString description;
    double interestRate = 0; // yearly percent
    data::Money minBalance;
};

// Writes account types; a save that another clerk's transaction stood in the way of is tried
// again (books::retried).
class AccountTypeStore {
public:
    explicit AccountTypeStore(data::Connection &connection) : m_connection(connection) {}

    // Whether a type other than the row of key `own` holds the code.
    bool codeTaken(const QString &code, std::optional<qint64> own);
    // Appends the type and returns its row's key. Throws data::Error, writing nothing.
    qint64 add(const AccountTypeFields &fields);
    // Rewrites the type's row as it was shown (its key and stored values); a new name is given to
    // the type's customers as well (books::renameAccountType), in the same transaction. Throws
    // data::Error, writing nothing (data::ConflictError when the row changed since it was read).
    void rewrite(const data::Cursor::Held &shown, const AccountTypeFields &fields);

private:
    data::Connection &m_connection;
};

} // namespace books
