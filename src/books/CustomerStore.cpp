#include "books/CustomerStore.h"

#include "books/Ledger.h"
#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/NextCode.h"
#include "data/Schema.h"

#include <limits>

namespace books {

namespace {

constexpr qint32 kCustomerSeed = 2004000;

const QString kCode = QString::fromLatin1(data::schema::kCustomerCode);

// The customer's own rows, which a save writes itself.
bool ownRows(const QString &table) {
    return table == QLatin1String("tblCustomers") || table == QLatin1String("tblBalances");
}

} // namespace

CustomerStore::CustomerStore(std::shared_ptr<data::Cursor> customers)
    : m_customers(std::move(customers)), m_connection(m_customers->connection()) {}

bool CustomerStore::codeInUse(const QString &code) {
    QStringList used;
    for (const QString &table : data::schema::customerCodeTables())
        used << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE CustomerID = ?1)").arg(table);
    return m_connection
               ->readRow(QStringLiteral("SELECT ") + used.join(QStringLiteral(" OR ")), {code})
               ->front()
               .toInt() != 0;
}

std::optional<qint32> CustomerStore::nextFreeCode() {
    std::optional<qint32> code = data::nextCode(*m_customers, kCode, kCustomerSeed);
    while (code && codeInUse(QString::number(*code)))
        code = *code < std::numeric_limits<qint32>::max() ? std::optional<qint32>(*code + 1)
                                                          : std::nullopt;
    return code;
}

QString CustomerStore::freeCode(const QString &typed) {
    const auto code = wholeCode(typed);
    if (!code)
        throw Refusal(kCode, QStringLiteral("O código do cliente \"%1\" não é válido: informe um "
                                            "número inteiro de 0 a %2, sem espaços. Nada foi "
                                            "gravado.")
                                 .arg(typed)
                                 .arg(std::numeric_limits<qint32>::max()));
    if (codeInUse(*code))
        throw Refusal(kCode, QStringLiteral("O código %1 já pertence a outro cliente ou a uma "
                                            "conta existente. Nada foi gravado.")
                                 .arg(*code));
    return *code;
}

std::shared_ptr<data::Cursor> CustomerStore::balanceRow(const QString &customerId) {
    return data::Cursor::open(m_connection,
                              QStringLiteral("SELECT * FROM tblBalances WHERE CustomerID = ?"),
                              {customerId});
}

void CustomerStore::assign(const CustomerFields &f, const QString &code) {
    data::Cursor &c = *m_customers;
    c.setValue(kCode, code);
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
    retried(*m_customers, [&] {
        data::Connection::WriteTransaction transaction(*m_connection);
        const QString code = freeCode(fields.customerId);
        const auto balance = balanceRow(code);

        try {
            m_customers->addNew();
            assign(fields, code);
            m_customers->update();

            balance->addNew();
            balance->setValue(kCode, code);
            balance->setValue(QStringLiteral("AccountNo"), fields.accountNo);
            balance->setValue(QStringLiteral("Balance"),
                              QVariant::fromValue(fields.openingBalance));
            balance->update();
        } catch (const data::DuplicateError &) {
            throw CodeTaken(kCode, QStringLiteral("O código %1 acabou de ser dado a outro cliente "
                                                  "por outro caixa. Nada foi gravado: confira o "
                                                  "novo código proposto e salve de novo.")
                                       .arg(code));
        }
        transaction.commit();
    });
}

void CustomerStore::rewrite(const CustomerFields &fields) {
    retried(*m_customers, [&] {
        data::Connection::WriteTransaction transaction(*m_connection);
        const QString oldCode = m_customers->text(kCode);
        const QString code = fields.customerId == oldCode ? oldCode : freeCode(fields.customerId);
        if (balanceRow(oldCode)->recordCount() == 0)
            throw data::Error(QStringLiteral("A conta do cliente %1 não foi encontrada em "
                                             "tblBalances. Nada foi gravado.")
                                  .arg(oldCode));
        const auto stored = m_connection->readRow(
            QStringLiteral("SELECT OpeningBalance FROM tblCustomers WHERE rowid = ?"),
            {m_customers->bookmark()});
        const data::Money oldOpening =
            (stored ? storedMoney(stored->front(), oldCode, QStringLiteral("OpeningBalance"))
                    : std::nullopt)
                .value_or(data::Money());
        const auto change = fields.openingBalance.minus(oldOpening);
        if (!change)
            throw data::Error(
                QStringLiteral("O novo saldo da conta passa do limite. Nada foi gravado."));

        assign(fields, code);
        m_customers->update();
        moveBalances(*m_connection, oldCode, *change);
        m_connection->execute(
            QStringLiteral(
                "UPDATE tblBalances SET CustomerID = ?, AccountNo = ? WHERE CustomerID = ?"),
            {code, fields.accountNo, oldCode});
        if (code != oldCode)
            for (const QString &table : data::schema::customerCodeTables())
                if (!ownRows(table))
                    m_connection->execute(
                        QStringLiteral("UPDATE %1 SET CustomerID = ? WHERE CustomerID = ?")
                            .arg(table),
                        {code, oldCode});
        transaction.commit();
    });
}

void CustomerStore::remove() {
    retried(*m_customers, [&] { m_customers->deleteCurrent(); });
}

} // namespace books
