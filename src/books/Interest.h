#pragma once

#include "books/InterestRun.h"
#include "data/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace data {
class Connection;
}

// Interest runs: what each account type's yearly rate promises over a period, credited to every
// customer as a deposit, and reversed as a whole by withdrawals.
namespace books {

// One customer's line of a run, as the window lists it.
struct InterestProposal {
    QString customerId;
    QString name;
    QString accountNo;
    QString accountType;
    double yearlyRate = 0; // percent
    InterestLine line;
    // The period of a run that already credited this customer over part of this one; the
    // customer is left out of this run.
    QString alreadyCredited;
    QDate lastMovement; // the customer's latest ledger row, of any date
};

// Every customer's interest over the period, computed in one pass over the ledger, on balances
// without the interest that was reversed (its credit and its withdrawal, as they stand now).
// Changes nothing. Throws data::Error (books::Refusal on InterestRate for a type's negative rate,
// naming the type).
// With `asBefore`, a run's credits are left out as well: the books as that run found them.
std::vector<InterestProposal> computeInterest(data::Connection &connection, QDate from, QDate to,
                                              const QString &asBefore = QString());

struct InterestPosted {
    QString run;   // the run's number, for a later reversal
    int count = 0; // customers credited (or debited back)
    data::Money total;
    QStringList refused; // "2004001 (já creditado de 01/06/2025 a 30/06/2025)"
};

// Posts each non-zero interest of the period as a deposit dated `dated` (Mode "JUROS", Narration
// "JUROS dd/MM/yyyy A dd/MM/yyyy") as the deposit window's posting routine writes each, and
// records the run. Computed first, then written a batch of customers at a time, each batch in a
// short write transaction of its own (tried again from its start when another clerk's
// transaction stood in its way, books::retried, a voucher code taken meanwhile included), so that
// no clerk's posting waits for the whole run. The run holds a row of tblOpenInterestRuns from its
// first batch to its last: all customers or none, a run cut short being completed by
// completeInterestRuns (the next start, or the next run) or undone by its reversal. Customers
// already credited for an overlapping period are left out and named. A run cut short by a failure
// after its first batch says so. Throws books::Refusal, writing nothing, for a period that is not
// a period or ends after today, a posting date before the period's end or before the latest
// movement of a customer the run credits (naming the first such customer), a negative rate; a
// customer's voucher that is refused names the customer.
InterestPosted postInterest(data::Connection &connection, QDate from, QDate to, QDate dated);

// Completes every run left open by a program that ended before its last batch: credits each
// customer its interest for the run's period as the books stand now, unless a run (that one
// included) credited it already, and closes the run. Throws data::Error, the run left open.
void completeInterestRuns(data::Connection &connection);

// Takes a run back as a whole: one withdrawal per credited customer of what the credit's voucher
// holds now (Narration "ESTORNO JUROS dd/MM/yyyy A dd/MM/yyyy"), dated `dated`, and the run
// marked reversed, in one transaction; a credit corrected to nothing is marked only. A run still
// open is closed: the customers it did not credit yet are not credited.
// Nothing is deleted. Throws books::Refusal for a run that does not exist or was reversed.
InterestPosted reverseInterest(data::Connection &connection, const QString &run, QDate dated);

// A run as the window lists it.
struct InterestRunSummary {
    QString run;
    QDate from;
    QDate to;
    int customers = 0;
    data::Money total;
    bool reversed = false;
};
// Every run made, newest first.
std::vector<InterestRunSummary> interestRuns(data::Connection &connection);

// A run's list as a report shows it: each customer credited (or, for a list not posted, to be
// credited) with the interest, the rate of each account type, who made the run and when.
struct InterestListing {
    QDate from;
    QDate to;
    QString run; // empty for a list calculated and not posted
    bool reversed = false;
    QString madeBy;
    QDateTime madeAt;
    std::vector<std::pair<QString, double>> rates; // account type, yearly percent
    std::vector<InterestProposal> lines;
    data::Money total;
};
// A calculated list, by whoever calculates it now; the customers it would credit.
InterestListing calculatedListing(data::Connection &connection, QDate from, QDate to,
                                  const std::vector<InterestProposal> &proposals);
// A past run's list from tblInterestRuns: each customer's interest as credited, the average
// balance and days on the books as the run found them, the rates as they are now, who posted it
// and when as its first credit's history tells. Throws books::Refusal for a run that does not
// exist.
InterestListing pastListing(data::Connection &connection, const QString &run);

// An amount to the cent with the regional separators, as the interest lists show it: 1.234,50.
QString centsText(data::Money amount);

} // namespace books
