/*
 * Turns a layout and its rows into pages, and expands a page into text and shapes when asked. The
 * constructor first resolves each item to its column, font, fit and total, then feeds the
 * paginator in batches of rows, to the end or just past the first page; later calls go on from
 * where it stopped. While placing sections the paginator calls back grownHeight() and splitAt(),
 * which wrap the same text that pageItems() wraps again for painting, so these must agree on line
 * positions. Only placed sections are kept, not their items.
 */
#include "reports/Report.h"

#include "toolkit/Progress.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace reports {

namespace {

constexpr int HairlineTwips = 15; // one pixel at 96 dpi
const QChar Ellipsis(0x2026);
constexpr int RowsPerStep = 4096;    // rows placed between two steps of the progress
constexpr int RowsPerBlock = 256;    // rows placed between two looks at the clock
constexpr int SliceMilliseconds = 4; // one layOutMore(): the event loop goes on in between
constexpr int FirstRows = 256;       // read before a report of many rows is made: more than a page
// Shared by all reports: it decides in the constructor how much is laid out at once, so a change
// reaches only reports made afterwards.
int backgroundRows = Report::DefaultBackgroundRows;

// The kinds that get a font and lines. The others are shapes, whose font stays -1.
bool isText(ItemKind kind) {
    return kind == ItemKind::Label || kind == ItemKind::Field || kind == ItemKind::Sum ||
           kind == ItemKind::CurrentDate || kind == ItemKind::PageNumber;
}

} // namespace

// Names are compared without case, and the first spelling met is kept: items bound to "Total" and
// "total" give one entry.
QStringList boundFields(const ReportLayout &layout) {
    QStringList fields;
    for (const Section &section : layout.sections)
        for (const ReportItem &item : section.items)
            if ((item.kind == ItemKind::Field || item.kind == ItemKind::Sum) &&
                !fields.contains(item.text, Qt::CaseInsensitive))
                fields << item.text;
    return fields;
}

// The paginator is built from the layout, the data and the page layout, so these members must be
// declared before it. The date is turned into text once, and every page prints that same text
// however long the layout takes.
Report::Report(ReportLayout layout, std::shared_ptr<ReportData> data, QDate today,
               toolkit::Progress *progress)
    : m_layout(std::move(layout)), m_data(std::move(data)),
      m_today(QLocale().toString(today, QLocale::LongFormat)), m_pageLayout(defaultPageLayout()),
      m_paginator(m_layout, *m_data, *this,
                  int(std::lround(toolkit::paperTwips(m_pageLayout).height()))) {
    // Has to come before any pagination: the paginator calls back into methods that read
    // m_resolved.
    resolve();
    // A table's expected rows are at least its rows.
    if ((m_data->isComplete() ? m_data->rowCount() : m_data->rowsExpected()) <= backgroundRows) {
        paginateAll(progress); // the rest of its rows read first, when they are still to come
        return;
    }
    // pageCount() leaves out the page still being filled, so this goes on until a second page is
    // begun or the whole report is placed.
    while (!isComplete() && pageCount() == 0)
        layOutRead(RowsPerBlock);
}

// The data is shared and may outlive the report, so the callback registered under this pointer
// must go with it.
Report::~Report() {
    m_data->setArrival(this, {});
}

void Report::setBackgroundRows(int rows) {
    backgroundRows = rows;
}

// One row above the threshold is enough to exceed it: a threshold of 10 reads 11 rows, the default
// stops at FirstRows. The largest int is tested first because adding 1 to it would overflow.
int Report::firstRowsToRead() {
    return backgroundRows < std::numeric_limits<int>::max()
               ? std::min(backgroundRows + 1, FirstRows)
               : 0;
}

// Until the report is complete the last page can still receive sections and is not counted: three
// pages begun give 2. No pages give 0, not -1.
int Report::pageCount() const {
    const auto &pages = m_paginator.pages();
    return int(pages.size()) - (isComplete() || pages.empty() ? 0 : 1);
}

// True only when every row held is placed and the read is still open. Once the read has ended it
// is false, even if closing footers remain to be placed.
bool Report::isWaiting() const {
    return !isComplete() && m_data->isReading() && m_paginator.row() >= m_data->rowCount();
}

void Report::paginate(int rows) {
    // Group footers and the report footer print their totals: every row read so far is in them.
    m_totals.addRows(*m_data);
    // A can-grow box may hold a sum, and measuring it during this call asks m_totals for its text.
    // That is why the rows are added first.
    m_paginator.paginate(rows);
}

// One call either waits or places, not both, so callers loop. When the data is complete and its
// last row is placed, it still paginates, since the sections after the last row may remain.
void Report::layOutRead(int rows) {
    if (m_paginator.row() >= m_data->rowCount() && !m_data->isComplete())
        m_data->wait();
    else
        paginate(rows);
}

// Keyed by this report, so that several reports over the same data keep their own callbacks. An
// empty function removes this one's.
void Report::setArrival(std::function<void()> arrival) {
    m_data->setArrival(this, std::move(arrival));
}

// Rows that have come in are taken first, so it blocks only if there is still nothing to place.
// The clock starts after that wait, which therefore does not use up the slice. It is read between
// batches, so a call can overrun the slice by one batch.
void Report::layOutMore(bool wait) {
    m_data->take();
    if (wait && isWaiting()) m_data->wait();
    QElapsedTimer clock;
    clock.start();
    while (!isComplete() && !isWaiting() && clock.elapsed() < SliceMilliseconds)
        paginate(RowsPerBlock);
}

void Report::layOutAll(toolkit::Progress &progress) {
    paginateAll(&progress);
}

// Runs in two stages: first reading, with layout in step, then laying out what is left. Either
// loop ends early when the progress is cancelled; with no progress given it runs to the end.
void Report::paginateAll(toolkit::Progress *progress) {
    auto cancelled = [&] { return progress && progress->cancelled(); };
    if (!m_data->isComplete()) {
        m_data->take();
        if (progress)
            progress->stage(
                QStringLiteral("Lendo os dados do relatório..."),
                int(std::min<qint64>(m_data->rowsExpected(), std::numeric_limits<int>::max())));
        // What has come in is laid out while the rest is read.
        for (;;) {
            // Row counts are 64-bit here and the progress takes an int, so they are capped instead
            // of wrapping to a negative number.
            if (progress)
                progress->advance(
                    int(std::min<qint64>(m_data->rowsRead(), std::numeric_limits<int>::max())));
            if (m_data->isComplete() || cancelled()) break;
            layOutRead(RowsPerStep);
        }
        // Cancelled while rows were still to come: the pages laid out so far stay, and a later
        // call goes on from them.
        if (!m_data->isComplete()) return;
    }
    if (progress) progress->stage(QStringLiteral("Paginando o relatório..."), m_data->rowCount());
    // Counts rows placed, not read. It starts from the paginator's present row, so work done
    // during the reading stage is not repeated.
    while (!isComplete() && !cancelled()) {
        paginate(RowsPerStep);
        if (progress) progress->advance(m_paginator.row());
    }
}

QPageLayout Report::defaultPageLayout() {
    // Any system other than metric, so both the US and the UK imperial ones, gives Letter.
    const bool inches = QLocale::system().measurementSystem() != QLocale::MetricSystem;
    return QPageLayout(QPageSize(inches ? QPageSize::Letter : QPageSize::A4),
                       QPageLayout::Landscape, QMarginsF());
}

// The column matters only for a field, whose type picks the fit; for other kinds it may be -1.
// Shapes get the default too, but pageItems() does not use it for them.
Fit Report::fitOf(const ReportItem &item, int column) const {
    using T = data::ColumnType;
    switch (item.kind) {
    case ItemKind::Field:
        switch (m_data->type(column)) {
        case T::Text:
            return Fit::Wrap;
        case T::Money:
            return Fit::Shrink;
        case T::Date:
            return Fit::ShrinkThenCut;
        default:
            return Fit::Cut;
        }
    case ItemKind::Sum:
    case ItemKind::CurrentDate:
        return Fit::Shrink;
    default: // captions
        return Fit::ShrinkThenCut;
    }
}

// Fills m_resolved in parallel with the items of each section: resolved(kind, i) is valid only
// while the layout keeps the same items in the same order.
void Report::resolve() {
    for (int k = 0; k < SectionKindCount; ++k) {
        const auto kind = SectionKind(k);
        const Section &section = m_layout.section(kind);
        auto &resolved = m_resolved[size_t(k)];
        resolved.resize(section.items.size());
        for (size_t i = 0; i < section.items.size(); ++i) {
            const ReportItem &item = section.items[i];
            if (isText(item.kind)) resolved[i].font = m_fitter.fontIndex(item.font);
            // Throws when the data has no such field, so a wrong name fails when the report is
            // made, not when a page is painted.
            if (item.kind == ItemKind::Field || item.kind == ItemKind::Sum)
                resolved[i].column = m_data->column(item.text);
            // Needs the column found just above, because a field's fit depends on the column's
            // type.
            resolved[i].fit = fitOf(item, resolved[i].column);
            if (isText(item.kind) &&
                (resolved[i].fit == Fit::Shrink || resolved[i].fit == Fit::ShrinkThenCut))
                m_fitter.addSmallerSizes(resolved[i].font);
            if (item.kind == ItemKind::Sum)
                resolved[i].total = m_totals.add(*m_data, resolved[i].column, item.name);
        }
    }
}

// The text before any fitting. A page number comes back empty, since it depends on the page index,
// which only pageItems() knows.
QString Report::itemText(const ReportItem &item, const Resolved &r,
                         const PlacedSection &placed) const {
    switch (item.kind) {
    case ItemKind::Label:
        return item.text;
    case ItemKind::CurrentDate:
        return m_today;
    case ItemKind::Field: {
        // A group-level field prints the first row of its group, whatever row the section was
        // placed at: for a group starting at row 40 it reads row 40. Without a row, as for a
        // negative placed.row, the text is empty.
        const int row = item.level == Level::Group && placed.group >= 0
                            ? m_data->groups()[size_t(placed.group)].first
                            : placed.row;
        return row < 0 ? QString() : m_data->text(row, r.column);
    }
    case ItemKind::Sum:
        return m_totals.value(r.total, placed.kind, placed.group).toString();
    default:
        return {};
    }
}

// Rounded up so the last line is not short of room: 3 lines spaced 230.4 need 691.2, so a box 300
// high becomes 692, while one 800 high stays 800.
int Report::grownHeight(const ReportItem &item, const Resolved &r, int lines) const {
    return std::max(item.rect.height(), int(std::ceil(lines * m_fitter.font(r.font).lineSpacing)));
}

int Report::lineTop(const ReportItem &item, const Resolved &r, int line) const {
    return item.rect.top() + int(std::lround(line * m_fitter.font(r.font).lineSpacing));
}

int Report::lineCount(const ReportItem &item, const Resolved &r,
                      const PlacedSection &placed) const {
    return m_fitter.lineCount(r.font, r.fit, itemText(item, r, placed), item.rect.width());
}

// The section grows by the largest growth among its boxes, not by their sum, since boxes do not
// push each other down. A section of 600 whose box grows from 300 to 692 becomes 992.
int Report::grownHeight(const PlacedSection &placed) const {
    const Section &s = m_layout.section(placed.kind);
    int height = s.height;
    for (size_t i = 0; i < s.items.size(); ++i) {
        const ReportItem &item = s.items[i];
        if (!item.canGrow) continue;
        const Resolved &r = resolved(placed.kind, i);
        height = std::max(height, s.height + grownHeight(item, r, lineCount(item, r, placed)) -
                                      item.rect.height());
    }
    return height;
}

// Takes a wished cut and returns one at or above it, both measured from the section's top.
// Returning offset means that no part fits before the cut, which is also the answer for a section
// with no can-grow box.
int Report::splitAt(const PlacedSection &placed, int offset, int end) const {
    const Section &s = m_layout.section(placed.kind);
    if (std::none_of(s.items.begin(), s.items.end(), [](const auto &i) { return i.canGrow; }))
        return offset;
    // Each box that the split would cut moves it up; until none does.
    for (bool moved = true; moved && end > offset;) {
        moved = false;
        for (size_t i = 0; i < s.items.size(); ++i) {
            const ReportItem &item = s.items[i];
            const int top = item.rect.top();
            if (top >= end) continue;
            int bottom = top + item.rect.height();
            // A fixed box cannot be divided, so its cut is its top and it moves whole to the next
            // part.
            int cut = top;
            if (item.canGrow) {
                const Resolved &r = resolved(placed.kind, i);
                const int lines = lineCount(item, r, placed);
                bottom = top + grownHeight(item, r, lines);
                // Finds the last line boundary at or above the cut. A box at 100 with 5 lines
                // spaced 240 has boundaries at 340, 580 and 820, so a cut at 700 moves to 580,
                // after two lines. If not even one line fits, the cut stays at the box's top.
                for (int line = 1; line <= lines && lineTop(item, r, line) <= end; ++line)
                    cut = lineTop(item, r, line);
            }
            // A cut already on a boundary is left alone. Each move strictly lowers end, so the
            // outer loop terminates.
            if (end < bottom && cut < end) {
                end = cut;
                moved = true;
            }
        }
    }
    // Moving up may pass the start of this part; the result is held at offset.
    return std::max(end, offset);
}

bool Report::wrapLines(PageItem &out, const Resolved &r, const PlacedSection &placed) const {
    const ReportItem &item = *out.item;
    if (!item.canGrow) {
        out.lines = m_fitter.lines(r.font, out.text, item.rect.width(), item.rect.height());
        return true;
    }
    // The whole text is wrapped for each part, so that all parts choose from the same lines.
    const QStringList lines = m_fitter.lines(r.font, out.text, item.rect.width());
    // The lines that start on this part of the section; the box as tall as they are, or as its
    // own height where it is whole.
    const int end = placed.offset + placed.height;
    int first = -1;
    for (int l = 0; l < int(lines.size()); ++l) {
        const int top = lineTop(item, r, l);
        // The range is half open: a line that starts exactly at the cut belongs to the next part,
        // and so is printed once.
        if (top < placed.offset || top >= end) continue;
        if (first < 0) first = l;
        out.lines << lines[l];
    }
    // An empty text also counts as whole when its box starts on the first part: the item is kept,
    // with no lines.
    const bool whole = placed.offset == 0 && lineTop(item, r, int(lines.size())) <= end;
    if (whole) {
        out.rect.setHeight(grownHeight(item, r, int(lines.size())));
        return true;
    }
    if (first < 0) return false;
    // Puts the box at its first line on this part. With the part starting at 580 in the section
    // and placed at 1000 on the page, a line at 580 lands at 1000.
    out.rect.moveTop(placed.top + lineTop(item, r, first) - placed.offset);
    out.rect.setHeight(int(std::ceil(out.lines.size() * m_fitter.font(r.font).lineSpacing)));
    return true;
}

// An index out of range, including that of the page still being filled, gives no items. Each
// result points into m_layout and must not outlive the report.
std::vector<PageItem> Report::pageItems(int index) const {
    std::vector<PageItem> items;
    if (index < 0 || index >= pageCount()) return items;
    for (const PlacedSection &placed : pages()[size_t(index)].sections) {
        const Section &section = m_layout.section(placed.kind);
        const int end = placed.offset + placed.height;
        for (size_t i = 0; i < section.items.size(); ++i) {
            const ReportItem &item = section.items[i];
            if (item.continuedOnly && !placed.continued) continue;
            // A part of a split section holds the boxes that start on it.
            if (!item.canGrow && placed.height > 0 &&
                (item.rect.top() < placed.offset || item.rect.top() >= end))
                continue;
            // From section to page coordinates: the margin is added across, and the part's offset
            // is taken off down the page.
            PageItem out{
                &item, item.rect.translated(m_layout.margin, placed.top - placed.offset), {}, {}};
            if (isText(item.kind)) {
                const Resolved &r = resolved(placed.kind, i);
                out.font = r.font;
                // The number of pages is known only when the last one is laid out; an ellipsis
                // stands in for it until then.
                out.text =
                    item.kind == ItemKind::PageNumber
                        ? QStringLiteral("Página %1 de %2")
                              .arg(index + 1)
                              .arg(isComplete() ? QString::number(pageCount()) : QString(Ellipsis))
                        : itemText(item, r, placed);
                if (r.fit != Fit::Wrap) {
                    out.text.replace(u'\r', u' ').replace(u'\n', u' '); // one line: a blank
                    if (!out.text.isEmpty()) {
                        // The fitted line may come back in another font, so the font it names
                        // replaces the item's, and its shift moves the box vertically to match.
                        TextFitter::Line line =
                            m_fitter.fitLine(r.font, r.fit, out.text, item.rect.width());
                        out.lines = QStringList{std::move(line.text)};
                        out.font = line.font;
                        out.rect.translate(0, line.shift);
                    }
                } else if (!wrapLines(out, r, placed)) {
                    continue; // its lines are all on other parts
                }
            }
            items.push_back(std::move(out));
        }
    }
    return items;
}

QStringList Report::pageTexts(int index) const {
    QStringList texts;
    for (const PageItem &item : pageItems(index))
        texts << item.lines;
    return texts;
}

void Report::paintPage(toolkit::PageCanvas &canvas, int index) const {
    // Shapes first, then rules (and underlines), then text: text always stands above the shapes
    // behind it. Rules of one colour go out as one batch.
    const std::vector<PageItem> items = pageItems(index);
    std::vector<std::pair<QRgb, QList<QLineF>>> rules;
    // The reference holds only until another colour is added, so it is used at once and not kept.
    auto rulesOf = [&](const QColor &color) -> QList<QLineF> & {
        auto batch = std::find_if(rules.begin(), rules.end(),
                                  [&](const auto &b) { return b.first == color.rgba(); });
        if (batch == rules.end()) batch = rules.insert(rules.end(), {color.rgba(), {}});
        return batch->second;
    };
    // Refilled by forEachLine() for each line and read by the callback beside its arguments: they
    // describe the current line only.
    QList<quint32> glyphs;
    QList<double> advances;
    QList<const QRawFont *> fonts;
    // Each printed line of a text item, shaped, with its baseline origin and width.
    auto forEachLine = [&](const PageItem &placed, auto onLine) {
        const TextFitter::Font &font = m_fitter.font(placed.font);
        const QRect &r = placed.rect;
        for (qsizetype i = 0; i < placed.lines.size(); ++i) {
            // When shape() declines, the glyphs and advances come straight from the font itself,
            // and every glyph is marked with that font so that the run splitting below works the
            // same way.
            if (!font.shape(placed.lines[i], glyphs, advances, fonts)) {
                glyphs = font.raw.glyphIndexesForString(placed.lines[i]);
                advances.clear();
                for (const QPointF &a : font.raw.advancesForGlyphIndexes(glyphs))
                    advances << a.x();
                fonts = QList<const QRawFont *>(glyphs.size(), &font.raw);
            }
            const double width = std::accumulate(advances.begin(), advances.end(), 0.0);
            // Left is the default. The width is the sum of the advances actually drawn, so right
            // and centred lines match their glyphs.
            double x = r.left();
            if (placed.item->align & Qt::AlignRight)
                x += r.width() - width;
            else if (placed.item->align & Qt::AlignHCenter)
                x += (r.width() - width) / 2;
            onLine(font, placed.lines[i], QPointF(x, r.top() + font.ascent + i * font.lineSpacing),
                   width);
        }
    };
    for (const PageItem &placed : items) {
        const ReportItem &item = *placed.item;
        const QRect &r = placed.rect;
        if (item.kind == ItemKind::Rectangle) {
            if (item.fill.isValid()) canvas.fillRect(r, item.fill);
            if (item.color.isValid()) canvas.strokeRect(r, item.color, HairlineTwips);
        } else if (item.kind == ItemKind::Line) {
            // The end is written as left plus width because QRect::right() is one less than that.
            rulesOf(item.color) << QLineF(r.left(), r.top(), r.left() + r.width(),
                                          r.top() + r.height());
        } else if (placed.font >= 0 && m_fitter.font(placed.font).style.underline) {
            // An underline is a rule as wide as its line of text, so it is batched with the others
            // and drawn before the text.
            forEachLine(placed, [&](const TextFitter::Font &font, const QString &, QPointF at,
                                    double width) {
                const double y = at.y() + font.raw.underlinePosition();
                rulesOf(item.color) << QLineF(at.x(), y, at.x() + width, y);
            });
        }
    }
    for (const auto &[color, lines] : rules)
        canvas.drawLines(lines, QColor::fromRgba(color), HairlineTwips);
    for (const PageItem &placed : items)
        if (!placed.lines.isEmpty())
            forEachLine(placed, [&](const TextFitter::Font &, const QString &line, QPointF at,
                                    double) {
                // One run per font: the report's, or an installed one for what it lacks.
                for (qsizetype start = 0, end; start < glyphs.size(); start = end) {
                    for (end = start + 1; end < glyphs.size() && fonts[end] == fonts[start];)
                        ++end;
                    // One font for the whole line: the lists are passed as they are, without
                    // slicing.
                    if (start == 0 && end == glyphs.size()) {
                        canvas.drawText(*fonts[0], placed.item->color, at, line, glyphs, advances);
                        break;
                    }
                    const QList<double> runAdvances = advances.mid(start, end - start);
                    canvas.drawText(*fonts[start], placed.item->color, at,
                                    line.mid(start, end - start), glyphs.mid(start, end - start),
                                    runAdvances);
                    // The next run starts where this one ends; at is this callback's own copy.
                    at.rx() += std::accumulate(runAdvances.begin(), runAdvances.end(), 0.0);
                }
            });
}

} // namespace reports
