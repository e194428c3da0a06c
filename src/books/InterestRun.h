#pragma once

#include "data/Money.h"

#include <QDate>
#include <QString>
#include <map>
#include <vector>

namespace books {

// What one customer earns over a period.
struct InterestLine {
    QString customerId;
    int days = 0;         // days of the period the account was open
    data::Money basis;    // the average closing balance of those days, to the cent
    data::Money interest; // rounded once to the cent, half away from zero
};

// Simple interest on each day's closing balance: the customer's opening balance plus the ledger's
// movements up to and including that day, at a yearly rate (a percentage) over 365 days, or 366
// in a leap year. A negative balance earns nothing; an account opened during the period earns
// from its opening date. Fed the accounts, then the ledger's movements in one pass, in any order.
class InterestRun {
public:
    InterestRun(QDate from, QDate to);

    // Returns the account's number, for its movements.
    int addAccount(const QString &customerId, QDate opened, data::Money opening,
                   double yearlyRatePercent);
    // A movement without a date counts as made before the period.
    void addMovement(int account, QDate dated, data::Money debit, data::Money credit);

    // Every account, in the order added.
    std::vector<InterestLine> lines() const;

private:
    struct Account {
        QString customerId;
        QDate opened;
        qint64 rateMillionths = 0;     // of a percent
        std::map<QDate, qint64> moves; // movements inside the period, by day
    };
    InterestLine lineOf(size_t account) const;

    QDate m_from;
    QDate m_to;
    std::vector<Account> m_accounts;
    // Each account's balance when the period starts, in ten-thousandths: apart and compact, as
    // nearly every ledger row adds to one of them.
    std::vector<qint64> m_before;
};

} // namespace books
