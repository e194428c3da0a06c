#include "forms/customers/CustomerStore.h"

#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/NextCode.h"

#include <limits>

namespace customers {

namespace {

constexpr qint32 kCustomerSeed = 2004000;

bool hasRowWithCode(const std::shared_ptr<data::Connection> &connection, const QString &table,
                    const QString &code) {
    return data::Cursor::open(connection,
                              QStringLiteral("SELECT * FROM %1 WHERE CustomerID = ?").arg(table),
                              {code})
               ->recordCount() > 0;
}

} // namespace

CustomerStore::CustomerStore(std::shared_ptr<data::Cursor> customers)
    : m_customers(std::move(customers)), m_connection(m_customers->connection()) {}

bool CustomerStore::codeInUse(const QString &code) {
    return hasRowWithCode(m_connection, QStringLiteral("tblCustomers"), code) ||
           hasRowWithCode(m_connection, QStringLiteral("tblBalances"), code);
}

std::optional<qint32> CustomerStore::nextFreeCode() {
    std::optional<qint32> code =
        data::nextCode(*m_customers, QStringLiteral("CustomerID"), kCustomerSeed);
    while (code && codeInUse(QString::number(*code)))
        code = *code < std::numeric_limits<qint32>::max() ? std::optional<qint32>(*code + 1)
                                                          : std::nullopt;
    return code;
}

void CustomerStore::refuseCodeInUse(const QString &code) {
    if (codeInUse(code))
        throw data::Error(QStringLiteral("O código %1 já pertence a outro cliente ou a uma conta "
                                         "existente. Nada foi gravado.")
                              .arg(code));
}

std::shared_ptr<data::Cursor> CustomerStore::balanceRow(const QString &customerId) {
    return data::Cursor::open(m_connection,
                              QStringLiteral("SELECT * FROM tblBalances WHERE CustomerID = ?"),
                              {customerId});
}

void CustomerStore::assign(const CustomerFields &f) {
    data::Cursor &c = *m_customers;
    c.setValue(QStringLiteral("CustomerID"), f.customerId);
    c.setValue(QStringLiteral("FirstName"), f.firstName);
    c.setValue(QStringLiteral("LastName"), f.lastName);
    c.setValue(QStringLiteral("ContactTitle"), f.contactTitle);
    c.setValue(QStringLiteral("IDNO"), f.idNo);
    c.setValue(QStringLiteral("AccountNo"), f.accountNo);
    c.setValue(QStringLiteral("Address"), f.address);
    c.setValue(QStringLiteral("PostalCode"), f.postalCode);
    c.setValue(QStringLiteral("Location"), f.location);
    c.setValue(QStringLiteral("PhoneNo"), f.phoneNo);
    c.setValue(QStringLiteral("MobileNo"), f.mobileNo);
    c.setValue(QStringLiteral("Email"), f.email);
    c.setValue(QStringLiteral("DateJoined"), f.dateJoined);
    c.setValue(QStringLiteral("OpeningBalance"), QVariant::fromValue(f.openingBalance));
    c.setValue(QStringLiteral("AccountType"), f.accountType);
}

void CustomerStore::add(const CustomerFields &fields) {
    data::Connection::WriteTransaction transaction(*m_connection);
    refuseCodeInUse(fields.customerId);
    const auto balance = balanceRow(fields.customerId);

    m_customers->addNew();
    assign(fields);
    m_customers->update();

    balance->addNew();
    balance->setValue(QStringLiteral("CustomerID"), fields.customerId);
    balance->setValue(QStringLiteral("AccountNo"), fields.accountNo);
    balance->setValue(QStringLiteral("Balance"), QVariant::fromValue(fields.openingBalance));
    balance->update();
    transaction.commit();
}

void CustomerStore::rewrite(const CustomerFields &fields) {
    data::Connection::WriteTransaction transaction(*m_connection);
    const QString oldCode = m_customers->text(QStringLiteral("CustomerID"));
    if (fields.customerId != oldCode) refuseCodeInUse(fields.customerId);
    const auto balance = balanceRow(oldCode);
    if (balance->recordCount() == 0)
        throw data::Error(QStringLiteral("A conta do cliente %1 não foi encontrada em "
                                         "tblBalances. Nada foi gravado.")
                              .arg(oldCode));

    const auto stored = [](data::Cursor &c, const QString &column) {
        const QVariant v = c.value(column);
        return v.isNull() ? data::Money() : v.value<data::Money>();
    };
    const data::Money oldOpening = stored(*m_customers, QStringLiteral("OpeningBalance"));
    const auto change = fields.openingBalance.minus(oldOpening);
    const auto newBalance =
        change ? stored(*balance, QStringLiteral("Balance")).plus(*change) : std::nullopt;
    if (!newBalance)
        throw data::Error(
            QStringLiteral("O novo saldo da conta passa do limite. Nada foi gravado."));

    assign(fields);
    m_customers->update();

    balance->setValue(QStringLiteral("CustomerID"), fields.customerId);
    balance->setValue(QStringLiteral("AccountNo"), fields.accountNo);
    balance->setValue(QStringLiteral("Balance"), QVariant::fromValue(*newBalance));
    balance->update();
    transaction.commit();
}

} // namespace customers
