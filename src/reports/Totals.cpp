/*
 * Keeps running sums of Money columns, per group and for the whole report. Slots are registered
 * first with add, addRows then takes in each row once as rows arrive, and value looks a sum up.
 */
#include "reports/Totals.h"

#include "data/Errors.h"

namespace reports {

namespace {

bool isGroupSection(SectionKind kind) {
    return kind == SectionKind::GroupHeader || kind == SectionKind::GroupFooter;
}

} // namespace

int Totals::add(const ReportData &rows, int column, const QString &name) {
    if (rows.type(column) != data::ColumnType::Money)
        throw data::Error(QStringLiteral("The total %1 needs a Money field.").arg(name));
    m_slots.push_back({column, name});
    return int(m_slots.size()) - 1;
}

// The slot count is the stride of m_groupSums, so the slots must all be added before the first
// call; new groups then append without moving older sums.
void Totals::addRows(const ReportData &rows) {
    const size_t count = m_slots.size();
    if (count == 0) return;
    const auto &groups = rows.groups();
    m_reportSums.resize(count);
    m_groupSums.resize(groups.size() * count);
    auto add = [&](data::Money &sum, const data::Money &value, const Slot &slot) {
        const auto next = sum.plus(value);
        if (!next)
            throw data::Error(QStringLiteral("The total %1 is too large to print.").arg(slot.name));
        sum = *next;
    };
    for (; m_summed < rows.rowCount(); ++m_summed) {
        // With groups starting at rows 0 and 3, row 3 moves on to group 1; with 2 slots, that
        // group's slot 1 is at index 3.
        while (m_summedGroup + 1 < groups.size() && groups[m_summedGroup + 1].first <= m_summed)
            ++m_summedGroup;
        for (size_t t = 0; t < count; ++t) {
            const data::Money value = rows.money(m_summed, m_slots[t].column);
            add(m_reportSums[t], value, m_slots[t]);
            if (rows.isGrouped()) add(m_groupSums[m_summedGroup * count + t], value, m_slots[t]);
        }
    }
}

const data::Money &Totals::value(int slot, SectionKind kind, int group) const {
    return isGroupSection(kind) && group >= 0
               ? m_groupSums[size_t(group) * m_slots.size() + size_t(slot)]
               : m_reportSums[size_t(slot)];
}

} // namespace reports
