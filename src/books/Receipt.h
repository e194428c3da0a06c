#pragma once

#include "books/Posting.h"
#include "data/Money.h"

#include <QDateTime>
#include <QString>

namespace data {
class Connection;
}

namespace books {

// What a posting's receipt prints, read back from the books once the posting is committed: the
// voucher, its customer, the balance its ledger row carries and, from the voucher's history row,
// when and by whom it was written and where it stands in the history's chain.
struct Receipt {
    Kind kind = Kind::Deposit;
    QString transactionId;
    QString customerId;
    QString customerName;
    QString accountNo;
    QString narration;
    data::Money amount;
    QString mode;    // deposits only
    QString checkNo; // deposits only
    QDate dated;
    data::Money balance; // after the posting
    QDateTime writtenAt; // local time
    QString clerk;
    qint64 chainPlace = 0;
    QString verification; // the first characters of the history row's hash, in groups
};

// The receipt of the voucher of that kind and code, its history sealed first (a server seals
// just after the commit). Throws data::Error when the voucher or its history row is missing.
Receipt receiptOf(data::Connection &connection, Kind kind, const QString &transactionId);

// A hash written as the receipt shows it: its first twelve hex digits, upper case, in groups of
// four ("3F9A-12C4-0B7E").
QString verificationCode(const QString &hash);

} // namespace books
