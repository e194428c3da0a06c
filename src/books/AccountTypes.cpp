/*
 * Matches account types by a folded form of their name, because customers store the name and may
 * spell it differently. Lookup and renaming both read the names from the database and compare
 * their keys here, not in SQL.
 */
#include "books/AccountTypes.h"

#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/RowBlock.h"

namespace books {

QString accountTypeKey(const QString &name) {
    // Form D splits "ç" into "c" and a combining cedilla; dropping such marks and folding case
    // turns " Poupança" into "poupanca". Spaces inside the name stay and count.
    const QString decomposed = name.trimmed().normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) key += c;
    return key.toCaseFolded();
}

AccountType findAccountType(data::Connection &connection, const QString &typed) {
    data::RowBlock types;
    types.read(connection, QStringLiteral("SELECT AccountName, MinBalance FROM tblAccTypes"), {});
    const QString key = accountTypeKey(typed);
    // The name as typed wins over another that only folds to it.
    int found = -1;
    // An exact match ends the search, while a folded one is only remembered, the first winning.
    // With "POUPANCA" in row 0 and "Poupança" in row 1, typing "Poupança" notes row 0 but settles
    // on row 1.
    for (int r = 0; r < types.rowCount(); ++r) {
        if (types.text(r, 0) == typed) {
            found = r;
            break;
        }
        if (found < 0 && accountTypeKey(types.text(r, 0)) == key) found = r;
    }
    if (found < 0)
        throw Refusal(QStringLiteral("AccountType"),
                      QStringLiteral("O tipo de conta \"%1\" não está cadastrado. Escolha um tipo "
                                     "da lista. Nada foi gravado.")
                          .arg(typed));
    AccountType type{types.text(found, 0), std::nullopt};
    // A minimum that is no amount (another program's) counts as none.
    if (types.isInteger(found, 1))
        type.minimum = data::Money::fromTenThousandths(types.integer(found, 1));
    return type;
}

int renameAccountType(data::Connection &connection, const QString &oldName,
                      const QString &newName) {
    // Compared exactly, not by key: a change of case or accent alone still has to reach the
    // customers.
    if (oldName == newName) return 0;
    data::RowBlock names;
    // Each spelling in use gets its own update by exact text: customers holding "Poupança" and
    // "POUPANCA" take two updates, and their counts are added. A spelling already equal to the new
    // name is counted too if its key matches.
    names.read(connection, QStringLiteral("SELECT DISTINCT AccountType FROM tblCustomers"), {});
    const QString key = accountTypeKey(oldName);
    int renamed = 0;
    for (int r = 0; r < names.rowCount(); ++r)
        if (!names.isNull(r, 0) && accountTypeKey(names.text(r, 0)) == key)
            renamed += connection.execute(
                QStringLiteral("UPDATE tblCustomers SET AccountType = ? WHERE AccountType = ?"),
                {newName, names.text(r, 0)});
    return renamed;
}

} // namespace books
