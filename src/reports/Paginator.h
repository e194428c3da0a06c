#pragma once

#include "reports/ReportData.h"
#include "reports/ReportLayout.h"

#include <vector>

namespace reports {

// A section as it stands on a page: the whole of it, or the part of a grown section that fits
// the page (its growing boxes' lines split between pages, the other values on the first part).
struct PlacedSection {
    SectionKind kind;
    int top;                // twips from the paper's top edge
    int height;             // after growing: of the part on this page
    int row = -1;           // the detail row, or the group's first row
    int group = -1;         // the group, for group sections and grouped detail rows
    int offset = 0;         // where the part starts inside the grown section
    bool continued = false; // a group header repeated on a page its group goes on
};

struct Page {
    std::vector<PlacedSection> sections;
};

// Places a layout's sections over its data on pages, a run of rows at a time, as the rows come
// in: the report and page headers, each group's header (repeated on the pages it goes on) and
// footer, the detail rows, the page footers and the report footer after the last row.
class Paginator {
public:
    // What the paginator asks of a section it places.
    class Sections {
    public:
        // The section's height with its can-grow boxes grown to their texts.
        virtual int grownHeight(const PlacedSection &placed) const = 0;
        // The deepest place at or above `end` where the section can be split between pages;
        // `offset` when none.
        virtual int splitAt(const PlacedSection &placed, int offset, int end) const = 0;

    protected:
        ~Sections() = default;
    };

    // On paper that high (twips); the layout, the data and the sections outlive it.
    Paginator(const ReportLayout &layout, const ReportData &data, const Sections &sections,
              int paperHeight);

    // Places up to that many more detail rows, with the sections around them; the report
    // footer and the last page's footer after the last row.
    void paginate(int rows);
    bool isComplete() const { return m_complete; }
    // The next detail row to place.
    int row() const { return m_row; }
    // The last one still open until the pagination is complete.
    const std::vector<Page> &pages() const { return m_pages; }

private:
    void push(PlacedSection placed);
    void startPage();
    void finishPage();
    void header(SectionKind kind);
    // A group footer that does not fit takes the group's last row (and the header above it,
    // when that is all the page holds of the group) to the next page: it never stands alone.
    void keepWithLastRow();
    void place(SectionKind kind, int row, int group);

    const ReportLayout &m_layout;
    const ReportData &m_data;
    const Sections &m_sections;
    int m_bodyBottom; // where the page footer starts
    std::vector<Page> m_pages;
    // Where the pagination stands between two of its runs.
    int m_y = 0; // the top of the next section on the last page
    bool m_hasBody = false;
    bool m_pendingBreak = false;
    int m_openGroup = -1;   // the group whose header is printed and whose footer is not yet
    int m_group = 0;        // the group being placed, or the next one
    bool m_inGroup = false; // its header placed, its footer not yet
    int m_row = 0;          // the next detail row
    bool m_complete = false;
};

} // namespace reports
