#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <vector>

namespace data {
class Connection;
}

namespace books {

// A customer's statement for a period: the balance carried into it and the period's ledger rows
// in date order, each with the running balance that follows from the carried one.
struct PeriodStatement {
    struct Line {
        QString narration;
        QDate dated;
        data::Money debit;
        data::Money credit;
        QString mode;
        QString checkNo;
        data::Money balance;
    };
    QString customerId;
    QString accountNo, accountType, address, firstName, lastName, postalCode, location;
    data::Money openingBalance;
    QDate from, to;
    data::Money carried; // the opening balance moved by every ledger row dated before `from`
    std::vector<Line> lines;
};

// Reads the statement from one moment of the books. Throws books::Refusal for an unknown
// customer ("CustomerID") or a period that ends before it starts ("PeriodTo"), data::Error when
// a stored amount is not one.
PeriodStatement periodStatement(data::Connection &connection, const QString &customerId,
                                const QDate &from, const QDate &to);

} // namespace books
