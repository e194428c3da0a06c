#pragma once

#include "data/Money.h"

#include <QString>
#include <optional>
#include <vector>

namespace data {
class Connection;
}

namespace books {

// What the check says when it finds nothing.
inline const QString kBooksAgree = QStringLiteral("Os saldos conferem: nada a apontar.");

// One thing in the books that does not add up.
struct Finding {
    QString customerId;                  // empty for a finding in the history
    QString what;                        // in the clerk's words
    QString row;                         // the ledger row's Code where one row is meant
    std::optional<data::Money> stored;   // the figure the file holds
    std::optional<data::Money> expected; // the figure the movements give

    // One line for a report or a nightly job's mail.
    QString toLine() const;
};

// A finding's figure as the windows show amounts; "" for none.
QString figureText(const std::optional<data::Money> &figure);

// Reads the books once and lists what does not add up, changing nothing: every customer's stored
// balance against the opening balance plus the ledger's movements; customers without exactly one
// balance row and balance rows without their customer; the vouchers against the ledger through
// the link of each ledger row to its voucher (books::auditVouchers); ledger rows of customers that
// do not exist; running balances that do not follow from the rows before them (by Code); the
// history's chain of hashes in the order its rows were sealed, naming the first row of each break
// (edited or reordered rows), the places of deleted rows (the last ones too), the rows without a
// seal (another program's that no commit of Caixolo has sealed yet, or a seal taken off), and on
// a file a write context another program left. Inside a write transaction, whose history is not
// sealed yet, the history is left out. Throws data::DatabaseError.
std::vector<Finding> checkBooks(data::Connection &connection);

} // namespace books
