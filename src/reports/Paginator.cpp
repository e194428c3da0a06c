/*
 * Turns a layout and its rows into pages of placed sections, keeping its position in members so
 * that rows can arrive in several runs. paginate() walks groups and rows and hands each section to
 * place(), which breaks pages, splits tall sections and records them through push(). startPage()
 * closes the page before it and puts the headers on the new one. m_hasBody tells whether a page
 * holds more than such headers; page breaks depend on it, so an empty page is not left behind.
 */
#include "reports/Paginator.h"

#include <algorithm>

namespace reports {

Paginator::Paginator(const ReportLayout &layout, const ReportData &data, const Sections &sections,
                     int paperHeight)
    : m_layout(layout), m_data(data), m_sections(sections),
      m_bodyBottom(paperHeight - layout.margin - layout.section(SectionKind::PageFooter).height) {}

void Paginator::push(PlacedSection placed) {
    placed.top = m_y;
    m_y += placed.height;
    m_pages.back().sections.push_back(placed);
}

void Paginator::finishPage() {
    const Section &footer = m_layout.section(SectionKind::PageFooter);
    // Added directly and not through push(), since the footer has a fixed place and must not move
    // m_y.
    if (footer.printable())
        m_pages.back().sections.push_back({SectionKind::PageFooter, m_bodyBottom, footer.height});
}

void Paginator::header(SectionKind kind) {
    const Section &s = m_layout.section(kind);
    if (s.printable()) push({kind, 0, s.height});
}

void Paginator::startPage() {
    if (!m_pages.empty()) finishPage();
    m_pages.emplace_back();
    m_y = m_layout.margin;
    // Headers, the repeated one included, do not count as body. Otherwise a section too tall for a
    // page would keep asking for a new one.
    m_hasBody = false;
    if (m_pages.size() == 1) header(SectionKind::ReportHeader);
    header(SectionKind::PageHeader);
    const Section &groupHeader = m_layout.section(SectionKind::GroupHeader);
    if (m_openGroup >= 0 && groupHeader.repeatOnNewPage && groupHeader.printable()) {
        PlacedSection again{SectionKind::GroupHeader, 0, groupHeader.height,
                            m_data.groups()[size_t(m_openGroup)].first, m_openGroup};
        again.continued = true;
        push(again);
    }
}

void Paginator::keepWithLastRow() {
    auto &sections = m_pages.back().sections;
    auto last = sections.end();
    // Only a whole row is moved; the last part of a split row stays where it is.
    if (last == sections.begin() || (last - 1)->kind != SectionKind::Detail ||
        (last - 1)->offset != 0)
        return;
    --last;
    if (last != sections.begin() && (last - 1)->kind == SectionKind::GroupHeader) --last;
    const bool bodyLeft = std::any_of(sections.begin(), last, [](const PlacedSection &p) {
        return p.kind != SectionKind::ReportHeader && p.kind != SectionKind::PageHeader &&
               !p.continued;
    });
    // With nothing else on the page, moving the row would leave just headers behind and gain no
    // room.
    if (!bodyLeft) return;
    // Copied out first, because startPage() adds to m_pages and may invalidate the reference to
    // this page's sections.
    std::vector<PlacedSection> moved(last, sections.end());
    sections.erase(last, sections.end());
    if (moved.front().continued) moved.erase(moved.begin()); // the next page repeats it
    const int group = m_openGroup;
    // The real header is moving along, so the group is closed for a moment to keep startPage()
    // from repeating it.
    if (moved.front().kind == SectionKind::GroupHeader) m_openGroup = -1;
    startPage();
    m_openGroup = group;
    for (const PlacedSection &p : moved)
        push(p);
    m_hasBody = true;
}

void Paginator::place(SectionKind kind, int row, int group) {
    const Section &s = m_layout.section(kind);
    if (!s.printable()) return;
    PlacedSection placed{kind, 0, 0, row, group};
    const int height = m_sections.grownHeight(placed);
    if (s.items.empty() && m_y + height > m_bodyBottom) return; // blank: no page of its own
    if ((s.breakBefore || m_pendingBreak) && m_hasBody) startPage();
    m_pendingBreak = false;
    if (kind == SectionKind::GroupFooter && m_y + height > m_bodyBottom && m_hasBody)
        keepWithLastRow();
    // Part by part: what fits the page, the rest on the next ones.
    while (placed.offset < height) {
        int end = height;
        if (m_y + height - placed.offset > m_bodyBottom) {
            end = m_sections.splitAt(placed, placed.offset, placed.offset + m_bodyBottom - m_y);
            if (end == placed.offset) {
                if (m_hasBody) {
                    startPage();
                    continue;
                }
                end = height; // taller than any page and not to be split: as it is
            }
        }
        placed.height = end - placed.offset;
        push(placed);
        m_hasBody = true;
        placed.offset = end;
        if (placed.offset < height) startPage();
    }
    m_pendingBreak = s.breakAfter;
    // Set only after placing, so that a page started for the header itself does not repeat it.
    if (kind == SectionKind::GroupHeader) m_openGroup = group;
    if (kind == SectionKind::GroupFooter) m_openGroup = -1;
}

// With groups of 3 and 4 rows, paginate(5) finishes the first, places two rows of the second and
// returns; m_inGroup lets the next call go on without a second header. Call it until isComplete(),
// not after, as the end places the report footer. Complete data with no rows still gives one page.
void Paginator::paginate(int rows) {
    const auto &groups = m_data.groups();
    const bool allRows = m_data.isComplete();
    if (m_pages.empty()) startPage();
    const int last = m_row + rows;
    if (m_data.isGrouped()) {
        for (; m_group < int(groups.size()) && m_row < last; ++m_group) {
            const ReportData::Group &g = groups[size_t(m_group)];
            if (!m_inGroup) {
                place(SectionKind::GroupHeader, g.first, m_group);
                m_inGroup = true;
                m_row = g.first;
            }
            for (; m_row < g.first + g.count && m_row < last; ++m_row)
                place(SectionKind::Detail, m_row, m_group);
            if (m_row < g.first + g.count) return;
            if (!allRows && m_group + 1 == int(groups.size())) return; // rows to come may join it
            place(SectionKind::GroupFooter, g.first, m_group);
            m_inGroup = false;
        }
        if (m_group < int(groups.size()) || !allRows) return;
    } else {
        for (; m_row < m_data.rowCount() && m_row < last; ++m_row)
            place(SectionKind::Detail, m_row, -1);
        if (m_row < m_data.rowCount() || !allRows) return;
    }
    place(SectionKind::ReportFooter, -1, -1);
    finishPage();
    m_complete = true;
}

} // namespace reports
