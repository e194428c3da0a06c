#pragma once

#include "data/Money.h"
#include "reports/ReportData.h"
#include "reports/ReportLayout.h"

#include <QString>
#include <vector>

namespace reports {

// The sums a report prints, a slot each: per group and over the whole report, kept up with the
// rows as they are read.
class Totals {
public:
    // A slot for the sum of the column, printed by the named item. Throws data::Error when the
    // column is not Money.
    int add(const ReportData &rows, int column, const QString &name);
    // Adds the rows not yet summed to their group's sums and the report's. Throws data::Error
    // when a sum overflows.
    void addRows(const ReportData &rows);
    // The slot's sum as a section of the kind prints it: the group's in a group section (of a
    // group, -1 for none), else the report's.
    const data::Money &value(int slot, SectionKind kind, int group) const;

private:
    struct Slot {
        int column;
        QString name;
    };

    std::vector<Slot> m_slots;
    std::vector<data::Money> m_groupSums;  // per group, a slot each
    std::vector<data::Money> m_reportSums; // the whole report's, a slot each
    int m_summed = 0;                      // rows in the sums so far
    size_t m_summedGroup = 0;              // the group of the next row to sum
};

} // namespace reports
