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

// A section as it stands on a page.
struct PlacedSection {
    SectionKind kind;
    int top;        // twips from the paper's top edge
    int height;     // after growing
    int row = -1;   // the detail row, or the group's first row
    int group = -1; // the group, for group sections and grouped detail rows
};

struct Page {
    std::vector<PlacedSection> sections;
};

// An item as it stands on a page, with the lines of text it shows.
struct PageItem {
    const ReportItem *item;
    QRect rect; // twips, from the paper's top-left corner
    QString text;
    QStringList lines; // what is printed: the text wrapped to the box and cut to its height
    int font = -1;     // the report's font for the text
};

// The fields the layout's items print or total, each once.
QStringList boundFields(const ReportLayout &layout);

// A layout over its data, paginated: pages of placed sections, expanded into items on demand.
class Report : public toolkit::PagedDocument {
public:
    // Throws data::Error when the layout names a field the data lacks or a total overflows.
    // The pagination steps the progress, when given one.
    Report(ReportLayout layout, std::shared_ptr<const ReportData> data,
           QDate today = QDate::currentDate(), toolkit::Progress *progress = nullptr);
    ~Report() override;

    QString caption() const override { return m_layout.caption; }
    int pageCount() const override { return int(m_pages.size()); }
    QPageLayout pageLayout() const override { return m_pageLayout; }
    void setPageLayout(const QPageLayout &layout) override;
    using PagedDocument::paintPage;
    void paintPage(toolkit::PageCanvas &canvas, int index) const override;

    const ReportLayout &layout() const { return m_layout; }
    const ReportData &data() const { return *m_data; }
    const std::vector<Page> &pages() const { return m_pages; }
    std::vector<PageItem> pageItems(int index) const;
    // Every printed line of text on the page, in paint order.
    QStringList pageTexts(int index) const;

    // Landscape A4 without printer margins: the layouts keep their own.
    static QPageLayout defaultPageLayout();

private:
    struct Font {
        FontStyle style;
        QFont font;
        QRawFont raw;
        double lineSpacing;
        double ascent;
        std::vector<quint32> glyphs; // of the characters below CachedChars, looked up once
        std::vector<double> advances;

        static constexpr char16_t CachedChars = 0x250; // Latin, accents included
        double advance(QChar c) const;
        // The glyphs of the text and their advances; false when the text holds surrogates.
        bool shape(QStringView text, QList<quint32> &glyphs, QList<double> &advances) const;
    };
    struct Resolved {
        int column = -1; // the field's column in the data
        int font = -1;
        int total = -1;     // the slot of a sum in m_totals' rows
        bool wraps = false; // free text fields wrap; captions and values print on one line
    };

    void resolve();
    void computeTotals();
    void paginate(toolkit::Progress *progress = nullptr);
    int fontIndex(const FontStyle &style);
    template <typename OnLine>
    static void breakLines(const Font &font, const QString &text, int width, OnLine onLine);
    QStringList wrap(const Font &font, const QString &text, int width) const;
    QStringList linesOf(const Resolved &resolved, const QString &text, int width) const;
    int lineCount(const Resolved &resolved, const QString &text, int width) const;
    // The height of a can-grow box: its own, or its lines' when they need more.
    int grownHeight(const ReportItem &item, const Resolved &resolved, int lines) const;
    QString itemText(const ReportItem &item, const Resolved &resolved,
                     const PlacedSection &placed) const;
    const Resolved &resolved(SectionKind kind, size_t item) const {
        return m_resolved[size_t(kind)][item];
    }

    ReportLayout m_layout;
    std::shared_ptr<const ReportData> m_data;
    QString m_today;
    QPageLayout m_pageLayout;
    std::vector<Font> m_fonts;
    std::array<std::vector<Resolved>, SectionKindCount> m_resolved;
    int m_totalsPerGroup = 0;
    std::vector<QString> m_totals; // per group, then one row for the whole report
    std::vector<Page> m_pages;
};

} // namespace reports
