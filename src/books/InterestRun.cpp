/*
 * Computes simple interest from daily closing balances. Accounts come first, as the number each is
 * given indexes both m_accounts and m_before; movements then go into the starting balance or a
 * total per day, and the lines are worked out by walking stretches of unchanged balance. Sums are
 * kept in 128-bit whole numbers, and money is rounded only at the end.
 */
#include "books/InterestRun.h"

#include <algorithm>
#include <cmath>

namespace books {

namespace {

using Wide = __int128;

// a / b rounded half away from zero; b > 0.
Wide roundedQuotient(Wide a, Wide b) {
    // Division cuts toward zero, so a negative a is negated first: 250 / 100 gives 3 and -250 /
    // 100 gives -3.
    const Wide half = b / 2;
    return a >= 0 ? (a + half) / b : -((-a + half) / b);
}

// Days from first to last inclusive that fall in leap years, and those that do not.
std::pair<qint64, qint64> daysByYearKind(QDate first, QDate last) {
    // Goes year by year: 30/12/2024 to 02/01/2025 gives two leap days and two common ones.
    qint64 leap = 0, common = 0;
    for (QDate d = first; d <= last;) {
        const QDate yearEnd(d.year(), 12, 31);
        const QDate end = std::min(yearEnd, last);
        const qint64 n = d.daysTo(end) + 1;
        (QDate::isLeapYear(d.year()) ? leap : common) += n;
        d = end.addDays(1);
    }
    return {leap, common};
}

} // namespace

InterestRun::InterestRun(QDate from, QDate to) : m_from(from), m_to(to) {}

int InterestRun::addAccount(const QString &customerId, QDate opened, data::Money opening,
                            double yearlyRatePercent) {
    m_accounts.push_back({customerId, opened, std::llround(yearlyRatePercent * 1e6), {}});
    m_before.push_back(opening.tenThousandths());
    return int(m_accounts.size()) - 1;
}

void InterestRun::addMovement(int account, QDate dated, data::Money debit, data::Money credit) {
    // A debit raises the customer's balance and a credit lowers it. Movements after the period are
    // dropped.
    const qint64 delta = debit.tenThousandths() - credit.tenThousandths();
    if (!dated.isValid() || dated < m_from)
        m_before[size_t(account)] += delta;
    else if (dated <= m_to)
        m_accounts[size_t(account)].moves[dated] += delta;
}

std::vector<InterestLine> InterestRun::lines() const {
    std::vector<InterestLine> out;
    out.reserve(m_accounts.size());
    for (size_t a = 0; a < m_accounts.size(); ++a)
        out.push_back(lineOf(a));
    return out;
}

InterestLine InterestRun::lineOf(size_t index) const {
    const Account &account = m_accounts[index];
    InterestLine line;
    line.customerId = account.customerId;
    // Without a valid opening date the account counts as open for the whole period.
    const QDate start = account.opened.isValid() ? std::max(m_from, account.opened) : m_from;
    if (start > m_to) return line;
    // Sums of the positive closing balances over the days of leap and of common years.
    Wide leapSum = 0, commonSum = 0, allSum = 0;
    qint64 balance = m_before[index];
    auto move = account.moves.begin();
    for (; move != account.moves.end() && move->first < start; ++move)
        balance += move->second; // made before the account opened
    QDate day = start;
    while (day <= m_to) {
        if (move != account.moves.end() && move->first == day) balance += (move++)->second;
        // The stretch ends the day before the next movement, so each day is counted with its
        // closing balance.
        const QDate last = move == account.moves.end() ? m_to : move->first.addDays(-1);
        if (balance > 0) {
            const auto [leap, common] = daysByYearKind(day, last);
            leapSum += Wide(balance) * leap;
            commonSum += Wide(balance) * common;
            allSum += Wide(balance) * (leap + common);
        }
        day = last.addDays(1);
    }
    // Days with a balance of zero or less count here too, which lowers the average.
    line.days = int(start.daysTo(m_to) + 1);
    constexpr qint64 cent = data::Money::Scale / 100;
    line.basis = data::Money::fromTenThousandths(
        qint64(roundedQuotient(allSum, Wide(line.days) * cent) * cent));
    // rate% / 100 per year, in millionths of a percent: interest = rate × (S366/366 + S365/365).
    const Wide numerator = Wide(account.rateMillionths) * (leapSum * 365 + commonSum * 366);
    // 1000.00 at 12% over 30 days of a common year: 1000 × 0.12 × 30 / 365 = 9.863, rounded to
    // 9.86.
    const Wide denominator = Wide(365) * 366 * 100 * 1'000'000;
    line.interest = data::Money::fromTenThousandths(
        qint64(roundedQuotient(numerator, denominator * cent) * cent));
    return line;
}

} // namespace books
