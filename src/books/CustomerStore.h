#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

namespace data {
class Connection;
class Cursor;
} // namespace data

namespace customers {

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

// Writes a customer and the balance row of the customer's account, both or neither, on the
// connection of the customers cursor. A code is in use while a customer row or a balance row
// carries it: balance rows outlive deleted customers and keep their history under that code.
class CustomerStore {
public:
    explicit CustomerStore(std::shared_ptr<data::Cursor> customers);

    bool codeInUse(const QString &code);
    // The next customer code after the cursor's last row (seed 2004000), passing over codes in
    // use; no value when none fits in 32 bits. Leaves the cursor on its last row.
    std::optional<qint32> nextFreeCode();

    // Appends the customer row and a balance row holding the opening balance. The cursor then
    // stands on the new customer. Throws data::Error, writing nothing.
    void add(const CustomerFields &fields);
    // Rewrites the customer row the cursor stands on, and its balance row: the code and account
    // number as given, the balance moved by the change of the opening balance. Throws
    // data::Error, writing nothing.
    void rewrite(const CustomerFields &fields);

private:
    std::shared_ptr<data::Cursor> balanceRow(const QString &customerId);
    void refuseCodeInUse(const QString &code);
    void assign(const CustomerFields &fields);

    std::shared_ptr<data::Cursor> m_customers;
    std::shared_ptr<data::Connection> m_connection;
};

} // namespace customers
