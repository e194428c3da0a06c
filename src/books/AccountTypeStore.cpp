/*
 * Writes account types to tblAccTypes, each save in a transaction opened inside the lambda given
 * to retried. The lambda can run more than once, so every attempt begins its own transaction and
 * commits last. A rewrite also updates the customers before that commit, so type and customers
 * change together.
 */
#include "books/AccountTypeStore.h"

#include "books/AccountTypes.h"
#include "books/Ledger.h"
#include "data/Connection.h"
#include "data/RowWrite.h"
#include "data/Schema.h"

namespace books {

namespace {

const data::Table &accountTypes() {
    return data::schema::table(QStringLiteral("tblAccTypes"));
}

// Shared by add and rewrite, so both write the same columns.
data::Assignments typeRow(const AccountTypeFields &f) {
    return data::assignments(accountTypes(),
                             {{QStringLiteral("AccountID"), f.accountId},
                              {QStringLiteral("AccountName"), f.accountName},
                              {QStringLiteral("Description"), f.description},
                              {QStringLiteral("InterestRate"), f.interestRate},
                              {QStringLiteral("MinBalance"), QVariant::fromValue(f.minBalance)}});
}

} // namespace

// Without `own`, as for a new type, -1 takes its place and the row with key 7 counts as a holder;
// with `own` 7 that row is passed over and may keep its code. EXISTS gives one row whatever it
// finds, so the result is read without a test.
bool AccountTypeStore::codeTaken(const QString &code, std::optional<qint64> own) {
    return m_connection
               .readRow(QStringLiteral("SELECT EXISTS (SELECT 1 FROM tblAccTypes WHERE AccountID "
                                       "= ? AND rowid <> ?)"),
                        {code, own.value_or(-1)})
               ->front()
               .toInt() != 0;
}

qint64 AccountTypeStore::add(const AccountTypeFields &fields) {
    return retried(m_connection, [&] {
        data::Connection::WriteTransaction transaction(m_connection);
        const qint64 key = data::insertRow(m_connection, accountTypes(), typeRow(fields));
        transaction.commit();
        return key;
    });
}

void AccountTypeStore::rewrite(const data::Cursor::Held &shown, const AccountTypeFields &fields) {
    if (!shown.key || !shown.row)
        throw data::Error(QStringLiteral("Não há tipo de conta a regravar. Nada foi gravado."));
    // Customers refer to a type by name, so the name as shown is kept to find them once the row
    // holds the new one.
    const QString oldName =
        (*shown.row)[size_t(data::columnIndex(accountTypes(), QStringLiteral("AccountName")))]
            .toString();
    retried(m_connection, [&] {
        data::Connection::WriteTransaction transaction(m_connection);
        data::updateRow(m_connection, accountTypes(), *shown.key, *shown.row, typeRow(fields));
        renameAccountType(m_connection, oldName, fields.accountName);
        transaction.commit();
    });
}

} // namespace books
