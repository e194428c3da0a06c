/*
 * Keeps a customer's row, balance row and code in step. Adding and rewriting run in a write
 * transaction inside retried, so the code check and the writes belong together and are repeated
 * together on a new attempt. A rewrite first moves the balances under the old code and only then
 * carries a new code to the other tables. Whether a code is free is asked of every table that
 * carries customer codes, not of the customer table alone.
 */
#include "books/CustomerStore.h"

#include "books/Ledger.h"
#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/NextCode.h"
#include "data/RowWrite.h"
#include "data/Schema.h"

#include <limits>

namespace books {

namespace {

constexpr qint32 kCustomerSeed = 2004000;

const QString kCode = QString::fromLatin1(data::schema::kCustomerCode);

// The customer's own rows, which a save writes itself.
bool ownRows(const QString &table) {
    // A rewrite uses this to skip the two tables it has already updated when it carries a new code
    // to the rest.
    return table == QLatin1String("tblCustomers") || table == QLatin1String("tblBalances");
}

// The customer row's stored values as the save writes them.
data::Assignments customerRow(const CustomerFields &f, const QString &code) {
    // Shared by add and rewrite. The code comes in separately because the one to store is the
    // checked code, not the text in the fields.
    return data::assignments(
        data::schema::table(QStringLiteral("tblCustomers")),
        {{kCode, code},
         {QStringLiteral("FirstName"), f.firstName},
         {QStringLiteral("LastName"), f.lastName},
         {QStringLiteral("ContactTitle"), f.contactTitle},
         {QStringLiteral("IDNO"), f.idNo},
         {QStringLiteral("AccountNo"), f.accountNo},
         {QStringLiteral("Address"), f.address},
         {QStringLiteral("PostalCode"), f.postalCode},
         {QStringLiteral("Location"), f.location},
         {QStringLiteral("PhoneNo"), f.phoneNo},
         {QStringLiteral("MobileNo"), f.mobileNo},
         {QStringLiteral("Email"), f.email},
         {QStringLiteral("DateJoined"), f.dateJoined},
         {QStringLiteral("OpeningBalance"), QVariant::fromValue(f.openingBalance)},
         {QStringLiteral("AccountType"), f.accountType}});
}

} // namespace

bool CustomerStore::codeInUse(const QString &code) {
    // Builds a single query with one EXISTS for each table, joined by OR. The numbered parameter
    // lets every part share the one bound code; table names cannot be bound, so they are put into
    // the text from the schema.
    QStringList used;
    for (const QString &table : data::schema::customerCodeTables())
        used << QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE CustomerID = ?1)").arg(table);
    return m_connection
               .readRow(QStringLiteral("SELECT ") + used.join(QStringLiteral(" OR ")), {code})
               ->front()
               .toInt() != 0;
}

std::optional<qint32> CustomerStore::nextFreeCode() {
    std::optional<qint32> code =
        data::nextCode(m_connection, QStringLiteral("tblCustomers"), kCode, kCustomerSeed);
    // The code after the last customer row may still be held by rows left in other tables: if
    // 2004007 is in use there, 2004008 is tried next. At the 32-bit maximum the search ends
    // without a value instead of overflowing.
    while (code && codeInUse(QString::number(*code)))
        code = *code < std::numeric_limits<qint32>::max() ? std::optional<qint32>(*code + 1)
                                                          : std::nullopt;
    return code;
}

QString CustomerStore::freeCode(const QString &typed) {
    // What is returned for storing is the result of wholeCode, not the typed text.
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

qint64 CustomerStore::add(const CustomerFields &fields) {
    const data::Table &balances = data::schema::table(QStringLiteral("tblBalances"));
    return retried(m_connection, [&] {
        data::Connection::WriteTransaction transaction(m_connection);
        // The code is checked inside the transaction and again on each attempt, since it may have
        // been taken in between.
        const QString code = freeCode(fields.customerId);
        qint64 key = 0;
        // A duplicate met by either insert, after the code had passed the check, becomes CodeTaken
        // on the code's column. The exception leaves before the commit, so a customer row is never
        // kept without its balance row.
        try {
            key = data::insertRow(m_connection, data::schema::table(QStringLiteral("tblCustomers")),
                                  customerRow(fields, code));
            data::insertRow(
                m_connection, balances,
                data::assignments(balances, {{kCode, code},
                                             {QStringLiteral("AccountNo"), fields.accountNo},
                                             {QStringLiteral("Balance"),
                                              QVariant::fromValue(fields.openingBalance)}}));
        } catch (const data::DuplicateError &) {
            throw CodeTaken(kCode, QStringLiteral("O código %1 acabou de ser dado a outro cliente "
                                                  "por outro caixa. Nada foi gravado: confira o "
                                                  "novo código proposto e salve de novo.")
                                       .arg(code));
        }
        transaction.commit();
        return key;
    });
}

void CustomerStore::rewrite(const data::Cursor::Held &shown, const CustomerFields &fields) {
    const data::Table &customers = data::schema::table(QStringLiteral("tblCustomers"));
    if (!shown.key || !shown.row)
        throw data::Error(QStringLiteral("Não há cliente a regravar. Nada foi gravado."));
    retried(m_connection, [&] {
        data::Connection::WriteTransaction transaction(m_connection);
        const QString oldCode =
            (*shown.row)[size_t(data::columnIndex(customers, kCode))].toString();
        // An unchanged code must not go through freeCode: the customer's own rows hold it, so it
        // would be refused as in use.
        const QString code = fields.customerId == oldCode ? oldCode : freeCode(fields.customerId);
        // Without this check the balance update further down would match no row and the save would
        // still go through.
        if (!m_connection.readRow(QStringLiteral("SELECT 1 FROM tblBalances WHERE CustomerID = ?"),
                                  {oldCode}))
            throw data::Error(QStringLiteral("A conta do cliente %1 não foi encontrada em "
                                             "tblBalances. Nada foi gravado.")
                                  .arg(oldCode));
        // The opening balance is read anew from the stored row, by its key; an empty one counts as
        // zero.
        const auto stored = m_connection.readRow(
            QStringLiteral("SELECT OpeningBalance FROM tblCustomers WHERE rowid = ?"),
            {*shown.key});
        const data::Money oldOpening =
            (stored ? storedMoney(stored->front(), oldCode, QStringLiteral("OpeningBalance"))
                    : std::nullopt)
                .value_or(data::Money());
        // Raising the opening balance from 100 to 150 gives a change of 50, which is then added to
        // the balances.
        const auto change = fields.openingBalance.minus(oldOpening);
        if (!change)
            throw data::Error(
                QStringLiteral("O novo saldo da conta passa do limite. Nada foi gravado."));

        data::updateRow(m_connection, customers, *shown.key, *shown.row, customerRow(fields, code));
        // Must come before the code is changed below: the balance row and the ledger rows still
        // carry the old code here, and it is by that code that they are found.
        moveBalances(m_connection, oldCode, *change);
        // Runs even when the code stays the same, because the account number may have changed.
        m_connection.execute(
            QStringLiteral(
                "UPDATE tblBalances SET CustomerID = ?, AccountNo = ? WHERE CustomerID = ?"),
            {code, fields.accountNo, oldCode});
        // The remaining tables only have their code replaced; all of them change in this
        // transaction or none does.
        if (code != oldCode)
            for (const QString &table : data::schema::customerCodeTables())
                if (!ownRows(table))
                    m_connection.execute(
                        QStringLiteral("UPDATE %1 SET CustomerID = ? WHERE CustomerID = ?")
                            .arg(table),
                        {code, oldCode});
        transaction.commit();
    });
}

// A single deleteRow is all that is written, so no transaction is opened here as add and rewrite
// do.
void CustomerStore::remove(qint64 key) {
    retried(m_connection, [&] {
        data::deleteRow(m_connection, data::schema::table(QStringLiteral("tblCustomers")), key);
    });
}

} // namespace books
