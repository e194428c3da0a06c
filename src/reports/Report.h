#pragma once

#include "reports/ReportData.h"
#include "reports/ReportLayout.h"
#include "toolkit/ReportPreview.h"

#include <QDate>
#include <QFont>
#include <QPageLayout>
#include <QRawFont>
#include <QStringList>
#include <memory>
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
class Report : public toolkit::PagedDocument {
public:
    // Throws data::Error when the layout names a field the data lacks or a total overflows.
    // The pagination steps the progress, when given one.
    Report(ReportLayout layout, std::shared_ptr<ReportData> data,
           QDate today = QDate::currentDate(), toolkit::Progress *progress = nullptr);
    ~Report() override;

    QString caption() const override { return m_layout.caption; }
    int pageCount() const override;
    bool isComplete() const override { return m_pagination.complete; }
    bool isWaiting() const override;
    void setArrival(std::function<void()> arrival) override;
    void layOutMore(bool wait) override;
    void layOutAll(toolkit::Progress &progress) override;
    QPageLayout pageLayout() const override { return m_pageLayout; }
    using PagedDocument::paintPage;
    void paintPage(toolkit::PageCanvas &canvas, int index) const override;

    const ReportLayout &layout() const { return m_layout; }
    const ReportData &data() const { return *m_data; }
    const std::vector<Page> &pages() const { return m_pages; }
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
    struct Font {
        FontStyle style;
        QFont font;
        QRawFont raw;
        double lineSpacing;
        double ascent;
        std::vector<quint32> glyphs; // of the characters below CachedChars, looked up once
        std::vector<double> advances;
        std::vector<int> smaller; // the font in smaller sizes a quarter point apart, largest first

        static constexpr char16_t CachedChars = 0x250; // Latin, accents included
        double advance(QChar c) const;
        // The font that prints the character: this one, or an installed one when this lacks it;
        // with its glyph and advance.
        const QRawFont *glyphFor(QChar c, quint32 &glyph, double &advance) const;
        double width(QStringView text) const;
        // The font at another size: the same glyphs, every measure scaled.
        Font resized(double points) const;
        // The glyphs of the text, their advances and the fonts they are from; false when the
        // text holds surrogates.
        bool shape(QStringView text, QList<quint32> &glyphs, QList<double> &advances,
                   QList<const QRawFont *> &fonts) const;
    };
    // How a text meets its box when it is wider.
    enum class Fit {
        Wrap,          // free text: wrapped; lines past a fixed box's height cut with "…"
        Shrink,        // money, totals and today's date: smaller until it fits, never cut
        ShrinkThenCut, // dates and captions: smaller down to 6 pt, then cut with "…"
        Cut,           // codes: cut with "…"
    };
    struct Resolved {
        int column = -1; // the field's column in the data
        int font = -1;
        int total = -1; // the slot of a sum in m_totals
        Fit fit = Fit::Cut;
    };
    struct Total {
        int column;
        QString name;
    };
    using Span = std::pair<qsizetype, qsizetype>; // a line's start and end in its text
    // Where the pagination stands between two of its runs.
    struct Pagination {
        int y = 0; // the top of the next section on the last page
        bool hasBody = false;
        bool pendingBreak = false;
        int openGroup = -1;   // the group whose header is printed and whose footer is not yet
        int group = 0;        // the group being placed, or the next one
        bool inGroup = false; // its header placed, its footer not yet
        int row = 0;          // the next detail row
        bool complete = false;
    };

    Fit fitOf(const ReportItem &item, int column) const;
    void resolve();
    // Adds the rows not yet summed to their group's totals and the report's. Throws data::Error
    // when a total overflows.
    void addToTotals();
    // Places up to that many more detail rows, with the sections around them; the report
    // footer and the last page's footer after the last row.
    void paginate(int rows);
    void paginateAll(toolkit::Progress *progress);
    // Places up to that many more rows, or, when every row read so far is placed, waits for more
    // to be read.
    void layOutRead(int rows);
    int fontIndex(const FontStyle &style);
    void addSmallerSizes(int font);
    template <typename OnLine>
    static void breakLines(const Font &font, const QString &text, int width, OnLine onLine);
    static std::vector<Span> spans(const Font &font, const QString &text, int width);
    static QString elided(const Font &font, QStringView text, double width);
    int lineCount(const Resolved &resolved, const QString &text, int width) const;
    // The height of a can-grow box: its own, or its lines' when they need more.
    int grownHeight(const ReportItem &item, const Resolved &resolved, int lines) const;
    // Where the line of a can-grow box starts, from the top of its section.
    int lineTop(const ReportItem &item, const Resolved &resolved, int line) const;
    QString itemText(const ReportItem &item, const Resolved &resolved,
                     const PlacedSection &placed) const;
    // The text on one line of the box, shrunk or cut as its fit says.
    void fitLine(PageItem &out, const Resolved &resolved) const;
    // The lines of a wrapping text on this part of its section: cut with "…" past a fixed box's
    // height, or a can-grow box's lines that start on this part. False when none do.
    bool wrapLines(PageItem &out, const Resolved &resolved, const PlacedSection &placed) const;
    // The section's height with its can-grow boxes grown to their texts.
    int grownHeight(const PlacedSection &placed) const;
    // The deepest place at or above `end` where the section can be split between pages: under a
    // line of each can-grow box and above each fixed box it would cut; `offset` when none.
    int splitAt(const PlacedSection &placed, int offset, int end) const;
    const Resolved &resolved(SectionKind kind, size_t item) const {
        return m_resolved[size_t(kind)][item];
    }

    ReportLayout m_layout;
    std::shared_ptr<ReportData> m_data;
    QString m_today;
    QPageLayout m_pageLayout;
    std::vector<Font> m_fonts;
    std::array<std::vector<Resolved>, SectionKindCount> m_resolved;
    std::vector<Total> m_totals;           // the sums printed, a slot each
    std::vector<data::Money> m_groupSums;  // per group, a slot each
    std::vector<data::Money> m_reportSums; // the whole report's, a slot each
    int m_summed = 0;                      // rows in the sums so far
    size_t m_summedGroup = 0;              // the group of the next row to sum
    std::vector<Page> m_pages; // the last one still open until the pagination is complete
    Pagination m_pagination;
};

} // namespace reports
