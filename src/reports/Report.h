#pragma once

#include "reports/Paginator.h"
#include "reports/ReportData.h"
#include "reports/ReportLayout.h"
#include "reports/TextFitter.h"
#include "reports/Totals.h"
#include "toolkit/PageCanvas.h"

#include <QDate>
#include <QPageLayout>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace reports {

// An item as it stands on a page, with the lines of text it shows.
struct PageItem {
    const ReportItem *item;
    QRect rect; // twips, from the paper's top-left corner
    QString text;
    QStringList lines; // what is printed: the text fitted to its box (wrapped, cut, shrunk)
    int font = -1;     // the report's font for the text, in the size it prints
};

// The fields the layout's items print or total, each once.
QStringList boundFields(const ReportLayout &layout);

// A layout over its data, paginated: pages of placed sections, expanded into items on demand.
// A report of many rows is made with its first page laid out and the rest left to layOutMore()
// and layOutAll(), which follow its rows as they are read; its page footers read "Página N de …"
// until the last page is laid out, and its totals print once every row is in.
class Report : public toolkit::PagedDocument, private Paginator::Sections {
public:
    // Throws data::Error when the layout names a field the data lacks or a total overflows.
    // The pagination steps the progress, when given one.
    Report(ReportLayout layout, std::shared_ptr<ReportData> data,
           QDate today = QDate::currentDate(), toolkit::Progress *progress = nullptr);
    ~Report() override;
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    QString caption() const override { return m_layout.caption; }
    int pageCount() const override;
    bool isComplete() const override { return m_paginator.isComplete(); }
    bool isWaiting() const override;
    void setArrival(std::function<void()> arrival) override;
    void layOutMore(bool wait) override;
    void layOutAll(toolkit::Progress &progress) override;
    QPageLayout pageLayout() const override { return m_pageLayout; }
    using PagedDocument::paintPage;
    void paintPage(toolkit::PageCanvas &canvas, int index) const override;

    const ReportLayout &layout() const { return m_layout; }
    const ReportData &data() const { return *m_data; }
    const std::vector<Page> &pages() const { return m_paginator.pages(); }
    std::vector<PageItem> pageItems(int index) const;
    // Every printed line of text on the page, in paint order.
    QStringList pageTexts(int index) const;

    // Landscape A4, or Letter where the system's locale measures in inches, without printer
    // margins: the layouts keep their own.
    static QPageLayout defaultPageLayout();
    // Reports of more detail rows than this are made with only their first page laid out (from
    // rows still being read, once more are expected than this).
    static constexpr int DefaultBackgroundRows = 20000;
    static void setBackgroundRows(int rows);
    // How many rows to read before a report is made: a screenful's worth, or all of them.
    static int firstRowsToRead();

private:
    struct Resolved {
        int column = -1; // the field's column in the data
        int font = -1;
        int total = -1; // the slot of a sum in m_totals
        Fit fit = Fit::Cut;
    };

    Fit fitOf(const ReportItem &item, int column) const;
    void resolve();
    // Places up to that many more detail rows, with the sections around them, their totals
    // summed first.
    void paginate(int rows);
    void paginateAll(toolkit::Progress *progress);
    // Places up to that many more rows, or, when every row read so far is placed, waits for more
    // to be read.
    void layOutRead(int rows);
    // The height of a can-grow box: its own, or its lines' when they need more.
    int grownHeight(const ReportItem &item, const Resolved &resolved, int lines) const;
    // Where the line of a can-grow box starts, from the top of its section.
    int lineTop(const ReportItem &item, const Resolved &resolved, int line) const;
    int lineCount(const ReportItem &item, const Resolved &resolved,
                  const PlacedSection &placed) const;
    QString itemText(const ReportItem &item, const Resolved &resolved,
                     const PlacedSection &placed) const;
    // The lines of a wrapping text on this part of its section: cut with "…" past a fixed box's
    // height, or a can-grow box's lines that start on this part. False when none do.
    bool wrapLines(PageItem &out, const Resolved &resolved, const PlacedSection &placed) const;
    int grownHeight(const PlacedSection &placed) const override;
    // Under a line of each can-grow box and above each fixed box it would cut.
    int splitAt(const PlacedSection &placed, int offset, int end) const override;
    const Resolved &resolved(SectionKind kind, size_t item) const {
        return m_resolved[size_t(kind)][item];
    }

    ReportLayout m_layout;
    std::shared_ptr<ReportData> m_data;
    QString m_today;
    QPageLayout m_pageLayout;
    TextFitter m_fitter;
    std::array<std::vector<Resolved>, SectionKindCount> m_resolved;
    Totals m_totals;
    Paginator m_paginator;
};

} // namespace reports
