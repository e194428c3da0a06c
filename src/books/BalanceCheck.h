#pragma once

#include "data/History.h"
#include "data/Money.h"

#include <QDate>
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
    // What it is about, the findings that matter first: the books' figures, the history's
    // record of them, changes another program made, and those changes once acknowledged (told,
    // but no longer a disagreement).
    enum class Weight { Books, History, Outside, Acknowledged };

    QString customerId;                  // empty for a finding in the history
    QString what;                        // in the clerk's words
    QString row;                         // the ledger row's Code where one row is meant
    std::optional<data::Money> stored;   // the figure the file holds
    std::optional<data::Money> expected; // the figure the movements give
    Weight weight = Weight::Books;

    // False for an acknowledged change, which is told but does not disagree.
    bool disagrees() const { return weight != Weight::Acknowledged; }
    // One line for a report or a nightly job's mail, amounts and dates in the regional format.
    QString toLine() const;
};

// A finding's figure as the windows show amounts; "" for none.
QString figureText(const std::optional<data::Money> &figure);

// An amount and a stored day (yyyy-MM-dd) as the findings' lines tell them: in the regional
// format; under the C locale (a nightly job's) a day stays as stored, as does a text that is no
// day.
QString amountText(const data::Money &amount);
QString dayText(const QString &stored);

// Where the history's chain stood at a moment: the place and hash of its last sealed row, and
// the day.
using ChainHead = data::history::Anchor;

// The head as the report's foot and the anchor file tell it: "Cabeça do histórico em 31/12/2026:
// registro selado nº 1234, hash 3fa9...".
QString headText(const ChainHead &head);

// What a check found, and where the chain it read ends.
struct CheckResult {
    std::vector<Finding> findings; // the findings that matter first
    ChainHead head;
    int anchors = 0;       // the anchors the chain was compared with
    int anchorsBroken = 0; // those it does not agree with
    // True when some finding disagrees.
    bool disagrees() const;
};

// What the comparison with the anchors found, as the report's foot tells it: "O histórico
// confere com as 3 âncora(s) encontradas."
QString anchorsText(const CheckResult &result);

// Reads the books as of one moment (one read transaction, or inside the caller's write
// transaction) and lists what does not add up, changing nothing; memory does not grow with the
// ledger. The figures: every customer's stored balance against the opening balance plus the
// ledger's movements; customers without exactly one balance row and balance rows without their
// customer; the vouchers against the ledger through the link of each ledger row to its voucher
// (auditVouchers); ledger rows of customers that do not exist; the first running balance
// of each customer that does not follow from the row before it (by Code). The history: every
// recorded table's rows against the newest history row of each (the ledger's running balance
// left out) and each history row against the one before it for the same row; the chain of
// hashes in the order its rows were sealed, naming the first row of each break; deleted and
// cut-off rows (on a file by the codes the file gave out, on a server by the places); the seal
// row; rows without a seal; every change another program made, until a supervisor acknowledges
// it, and then who did and when; windows the program does not have; and the chain against each
// anchor given (ChainHead written earlier). Inside a write transaction, whose history is not
// sealed yet, the history is left out. Throws data::DatabaseError.
CheckResult checkBooks(data::Connection &connection, const std::vector<ChainHead> &anchors);
// The same without anchors: its findings.
std::vector<Finding> checkBooks(data::Connection &connection);

} // namespace books
