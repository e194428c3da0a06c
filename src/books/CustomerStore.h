#pragma once

#include "data/Cursor.h"
#include "data/Money.h"

#include <QDate>
#include <QString>
#include <optional>

namespace data {
class Connection;
}

namespace books {

// What the customer window saves: the texts of its boxes, the picker's date and the opening
// balance already read as an amount.
struct CustomerFields {
    QString customerId;
    QString firstName;
    QString lastName;
    QString contactTitle;
    QString idNo;
    QString accountNo;
    QString address;
    QString postalCode;
    QString location;
    QString phoneNo;
    QString mobileNo;
    QString email;
    QDate dateJoined;
    data::Money openingBalance;
    QString accountType;
};

// Writes a customer and the balance row of the customer's account, both or neither; a save that
// another clerk's transaction stood in the way of is tried again from its checks on
// (books::retried). A code is in use while any row of a table that carries customer codes holds
// it (data::schema::customerCodeTables): a code once used keeps its history and is never given to
// another customer.
class CustomerStore {
public:
    explicit CustomerStore(data::Connection &connection) : m_connection(connection) {}

    bool codeInUse(const QString &code);
    // The next customer code after the last customer row (seed 2004000), passing over codes in
    // use; no value when none fits in 32 bits.
    std::optional<qint32> nextFreeCode();

    // Appends the customer row and a balance row holding the opening balance, and returns the
    // customer row's key. Throws data::Error, writing nothing (books::Refusal on CustomerID for a
    // code that is not a whole number or is in use).
    qint64 add(const CustomerFields &fields);
    // Rewrites the customer row as it was shown (its key and stored values), and its balance
    // row: the account number as given, the balance and the running balances of the customer's
    // ledger rows moved by the change of the opening balance. A new code carries every row that
    // names the customer with it (the balance row, the ledger rows, the vouchers, the interest
    // runs: every table of data::schema::customerCodeTables). Throws data::Error, writing nothing
    // (books::Refusal on CustomerID for a code that is not a whole number or is in use, on
    // OpeningBalance for a wrong-typed stored amount; data::ConflictError when the row changed
    // since it was read).
    void rewrite(const data::Cursor::Held &shown, const CustomerFields &fields);
    // Deletes the customer row of that key, that row only: the customer's other rows keep the
    // code, which stays in use. Throws data::Error (data::ConflictError when someone else deleted
    // it first).
    void remove(qint64 key);

private:
    // The code as it is stored, refused when it is not a whole number or is in use.
    QString freeCode(const QString &code);

    data::Connection &m_connection;
};

} // namespace books
