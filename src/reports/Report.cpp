/*
 * Turns a ReportLayout and the rows of a ReportData into pages and draws them. The constructor
 * looks up fonts and columns once, then paginate() places bands; layOutMore() and layOutAll()
 * carry on from m_pagination, which keeps the position between calls. A page stores its bands with
 * row, group and offset but no texts: pageItems() fetches, wraps and shrinks those when a page is
 * wanted, and paintPage() draws the result. Placing and drawing share breakLines() and lineTop(),
 * so a grown box has the height its lines need. Lengths are in twips, and fonts are sized at 20
 * units a point to match.
 */
#include "reports/Report.h"

#include "data/Errors.h"
#include "reports/ReportFonts.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace reports {

namespace {

constexpr int HairlineTwips = 15;       // one pixel at 96 dpi
constexpr double SmallestPoints = 2;    // the smallest size a money value shrinks to
constexpr double SmallestCutPoints = 6; // a text that may be cut shrinks no further
// An 8.25 point font gets 25 smaller sizes, from 8 down to 2; a text that may be cut stops at the
// ninth of them, 6.
constexpr double PointStep = 0.25;
const QChar Ellipsis(0x2026);
constexpr int RowsPerStep = 4096;    // rows placed between two steps of the progress
constexpr int RowsPerBlock = 256;    // rows placed between two looks at the clock
constexpr int SliceMilliseconds = 4; // one layOutMore(): the event loop goes on in between
constexpr int FirstRows = 256;       // read before a report of many rows is made: more than a page
int backgroundRows = Report::DefaultBackgroundRows;

bool isText(ItemKind kind) {
    return kind == ItemKind::Label || kind == ItemKind::Field || kind == ItemKind::Sum ||
           kind == ItemKind::CurrentDate || kind == ItemKind::PageNumber;
}

bool isGroupSection(SectionKind kind) {
    return kind == SectionKind::GroupHeader || kind == SectionKind::GroupFooter;
}

// Lines of a box that fit its height; the first always shows.
int linesThatFit(double lineSpacing, int height) {
    // The added twip forgives rounding: three lines of 240.2 in a box of 720 give 721 / 240.2 =
    // 3.002, where 720 would give two lines.
    return std::max(1, int(std::floor((height + 1) / lineSpacing)));
}

} // namespace

QStringList boundFields(const ReportLayout &layout) {
    QStringList fields;
    for (const Section &section : layout.sections)
        for (const ReportItem &item : section.items)
            if ((item.kind == ItemKind::Field || item.kind == ItemKind::Sum) &&
                !fields.contains(item.text, Qt::CaseInsensitive))
                fields << item.text;
    return fields;
}

Report::Report(ReportLayout layout, std::shared_ptr<ReportData> data, QDate today,
               toolkit::Progress *progress)
    : m_layout(std::move(layout)), m_data(std::move(data)),
      m_today(QLocale().toString(today, QLocale::LongFormat)), m_pageLayout(defaultPageLayout()) {
    // Comes before any layout, because the heights of growing boxes need the fonts and column
    // numbers it finds. It throws when a total is not on a Money column.
    resolve();
    // A table's expected rows are at least its rows.
    if ((m_data->isComplete() ? m_data->rowCount() : m_data->rowsExpected()) <= backgroundRows) {
        paginateAll(progress); // the rest of its rows read first, when they are still to come
        return;
    }
    // pageCount() leaves out the page being filled, so this stops once a second page has begun or
    // everything is placed. The caller then has a finished page to show.
    while (!isComplete() && pageCount() == 0)
        layOutRead(RowsPerBlock);
}

Report::~Report() {
    // The data is shared and may outlive the report, so the callback filed under this report is
    // replaced by an empty one.
    m_data->setArrival(this, {});
}

void Report::setBackgroundRows(int rows) {
    backgroundRows = rows;
}

int Report::firstRowsToRead() {
    // One row above the limit is enough to show that a report is large, and FirstRows caps the
    // number: a limit of 100 gives 101, one of 1000 gives 256. The largest int gives 0, which also
    // keeps the + 1 from overflowing.
    return backgroundRows < std::numeric_limits<int>::max()
               ? std::min(backgroundRows + 1, FirstRows)
               : 0;
}

int Report::pageCount() const {
    // The last page is not counted while rows are still being placed: it has no footer yet, and a
    // group footer may still take its last row to the next page.
    return int(m_pages.size()) - (isComplete() || m_pages.empty() ? 0 : 1);
}

bool Report::isWaiting() const {
    return !isComplete() && m_data->isReading() && m_pagination.row >= m_data->rowCount();
}

// Places rows that are there, or waits when all of them are placed. Once the data is complete it
// calls paginate() even with no row left, since the last footers and the complete flag are still
// to come.
void Report::layOutRead(int rows) {
    if (m_pagination.row >= m_data->rowCount() && !m_data->isComplete())
        m_data->wait();
    else
        paginate(rows);
}

void Report::setArrival(std::function<void()> arrival) {
    m_data->setArrival(this, std::move(arrival));
}

// The clock is read between blocks, so a call may run past the slice by the time that 256 rows
// take. It leaves early when the rows read so far are all placed.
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

// Runs in two stages, reading and paginating, each with its own progress count. Rows laid out
// during the first are not placed again, as paginate() goes on from m_pagination. A cancel leaves
// the report incomplete, and a later call continues from there.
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
            if (progress)
                progress->advance(
                    int(std::min<qint64>(m_data->rowsRead(), std::numeric_limits<int>::max())));
            if (m_data->isComplete() || cancelled()) break;
            layOutRead(RowsPerStep);
        }
        if (!m_data->isComplete()) return;
    }
    if (progress) progress->stage(QStringLiteral("Paginando o relatório..."), m_data->rowCount());
    while (!isComplete() && !cancelled()) {
        paginate(RowsPerStep);
        if (progress) progress->advance(m_pagination.row);
    }
}

QPageLayout Report::defaultPageLayout() {
    const bool inches = QLocale::system().measurementSystem() != QLocale::MetricSystem;
    // Qt's margins are zero because the layout brings its own, which paginate() and pageItems()
    // add.
    return QPageLayout(QPageSize(inches ? QPageSize::Letter : QPageSize::A4),
                       QPageLayout::Landscape, QMarginsF());
}

// Returns an index and not a pointer, since the elements of m_fonts may move when it grows. A new
// font also gets the glyphs and widths of its first CachedChars characters at once, so measuring
// common text needs no further call to QRawFont.
int Report::fontIndex(const FontStyle &style) {
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].style == style) return int(i);
    const QFont font = reportFont(style);
    const QFontMetricsF metrics(font);
    Font f{style, font, QRawFont::fromFont(font), metrics.lineSpacing(), metrics.ascent(), {},
           {},    {}};
    QString chars(Font::CachedChars, Qt::Uninitialized);
    for (char16_t c = 0; c < Font::CachedChars; ++c)
        chars[c] = QChar(c);
    const QList<quint32> glyphs = f.raw.glyphIndexesForString(chars);
    const QList<QPointF> advances = f.raw.advancesForGlyphIndexes(glyphs);
    f.glyphs.assign(glyphs.begin(), glyphs.end());
    for (const QPointF &a : advances)
        f.advances.push_back(a.x());
    m_fonts.push_back(std::move(f));
    return int(m_fonts.size()) - 1;
}

void Report::addSmallerSizes(int index) {
    if (!m_fonts[size_t(index)].smaller.empty()) return;
    std::vector<int> smaller;
    for (double points = m_fonts[size_t(index)].style.points - PointStep;
         points >= SmallestPoints - 1e-9; points -= PointStep) {
        // The font is reached by index each time: push_back may move the vector's elements, and a
        // reference taken before the loop would dangle.
        m_fonts.push_back(m_fonts[size_t(index)].resized(points));
        smaller.push_back(int(m_fonts.size()) - 1);
    }
    m_fonts[size_t(index)].smaller = std::move(smaller);
}

Report::Font Report::Font::resized(double points) const {
    const double ratio = points / style.points;
    Font f = *this;
    f.style.points = points;
    f.font.setPixelSize(qRound(points * 20));
    f.raw.setPixelSize(points * 20);
    f.lineSpacing *= ratio;
    f.ascent *= ratio;
    for (double &a : f.advances)
        a *= ratio;
    f.smaller.clear();
    return f;
}

double Report::Font::width(QStringView text) const {
    double used = 0;
    for (const QChar c : text)
        used += advance(c);
    return used;
}

// Finds the glyph, its width and the font that has it. Glyph 0 marks a missing character; a
// printable one is then looked for in an installed font, while others stay with this font. The
// returned pointer may refer to raw inside m_fonts, so it holds as long as m_fonts does not grow;
// resolve() has finished adding fonts before any text is measured.
const QRawFont *Report::Font::glyphFor(QChar c, quint32 &glyph, double &advance) const {
    if (c.unicode() < CachedChars) {
        glyph = glyphs[c.unicode()];
        advance = advances[c.unicode()];
    } else {
        const QList<quint32> one = raw.glyphIndexesForString(QString(c));
        glyph = one.value(0);
        advance = raw.advancesForGlyphIndexes(one).value(0).x();
    }
    if (glyph != 0 || !c.isPrint()) return &raw;
    const QRawFont *other = fallbackFont(raw, c);
    if (!other) return &raw; // no installed font has it
    const QList<quint32> one = other->glyphIndexesForString(QString(c));
    glyph = one.value(0);
    advance = other->advancesForGlyphIndexes(one).value(0).x();
    return other;
}

// Goes through glyphFor(), so a character taken from another font is measured with the font that
// will draw it.
double Report::Font::advance(QChar c) const {
    quint32 glyph;
    double advance;
    glyphFor(c, glyph, advance);
    return advance;
}

// Gives one glyph per UTF-16 unit, set side by side without kerning, so the printed width equals
// the one width() measured. A surrogate returns false with the lists half filled; paintPage() then
// fills them anew.
bool Report::Font::shape(QStringView text, QList<quint32> &glyphs, QList<double> &out,
                         QList<const QRawFont *> &fonts) const {
    glyphs.resize(text.size());
    out.resize(text.size());
    fonts.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSurrogate()) return false;
        fonts[i] = glyphFor(text[i], glyphs[i], out[i]);
    }
    return true;
}

// Chooses what happens to a text too wide for its box. Text columns wrap; money, totals and
// today's date shrink but are not cut, since an amount with digits missing would mislead; date
// columns and captions shrink to 6 points and are then cut; other column types are cut at full
// size.
Report::Fit Report::fitOf(const ReportItem &item, int column) const {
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

void Report::resolve() {
    for (int k = 0; k < SectionKindCount; ++k) {
        const auto kind = SectionKind(k);
        const Section &section = m_layout.section(kind);
        auto &resolved = m_resolved[size_t(k)];
        resolved.resize(section.items.size());
        for (size_t i = 0; i < section.items.size(); ++i) {
            const ReportItem &item = section.items[i];
            if (isText(item.kind)) resolved[i].font = fontIndex(item.font);
            if (item.kind == ItemKind::Field || item.kind == ItemKind::Sum)
                resolved[i].column = m_data->column(item.text);
            resolved[i].fit = fitOf(item, resolved[i].column);
            if (isText(item.kind) &&
                (resolved[i].fit == Fit::Shrink || resolved[i].fit == Fit::ShrinkThenCut))
                addSmallerSizes(resolved[i].font);
            if (item.kind == ItemKind::Sum) {
                if (m_data->type(resolved[i].column) != data::ColumnType::Money)
                    throw data::Error(
                        QStringLiteral("The total %1 needs a Money field.").arg(item.name));
                resolved[i].total = int(m_totals.size());
                m_totals.push_back({resolved[i].column, item.name});
            }
        }
    }
}

// Adds the rows read since the last call, so a row is counted once however often paginate() runs.
// m_groupSums holds the totals group by group: with two totals, the second one of group 3 is at 3
// * 2 + 1 = 7. The resize keeps the sums already there.
void Report::addToTotals() {
    const size_t totals = m_totals.size();
    if (totals == 0) return;
    const auto &groups = m_data->groups();
    m_reportSums.resize(totals);
    m_groupSums.resize(groups.size() * totals);
    auto add = [&](data::Money &sum, const data::Money &value, const Total &total) {
        // plus() gives nothing when the sum does not fit; throwing here keeps a wrong total off
        // the page.
        const auto next = sum.plus(value);
        if (!next)
            throw data::Error(
                QStringLiteral("The total %1 is too large to print.").arg(total.name));
        sum = *next;
    };
    for (; m_summed < m_data->rowCount(); ++m_summed) {
        while (m_summedGroup + 1 < groups.size() && groups[m_summedGroup + 1].first <= m_summed)
            ++m_summedGroup;
        for (size_t t = 0; t < totals; ++t) {
            const data::Money value = m_data->money(m_summed, m_totals[t].column);
            add(m_reportSums[t], value, m_totals[t]);
            if (m_data->isGrouped())
                add(m_groupSums[m_summedGroup * totals + t], value, m_totals[t]);
        }
    }
}

QString Report::itemText(const ReportItem &item, const Resolved &r,
                         const PlacedSection &placed) const {
    switch (item.kind) {
    case ItemKind::Label:
        return item.text;
    case ItemKind::CurrentDate:
        return m_today;
    case ItemKind::Field: {
        const int row = item.level == Level::Group && placed.group >= 0
                            ? m_data->groups()[size_t(placed.group)].first
                            : placed.row;
        return row < 0 ? QString() : m_data->text(row, r.column);
    }
    case ItemKind::Sum:
        return (isGroupSection(placed.kind) && placed.group >= 0
                    ? m_groupSums[size_t(placed.group) * m_totals.size() + size_t(r.total)]
                    : m_reportSums[size_t(r.total)])
            .toString();
    default:
        return {};
    }
}

// Breaks the text into lines that fit the width, at a line break of its own or at the last space
// before the edge (or inside a word longer than the width), calling onLine(start, end) for each;
// a text with surrogate pairs is one line, cut by its box.
template <typename OnLine>
void Report::breakLines(const Font &font, const QString &text, int width, OnLine onLine) {
    if (text.isEmpty()) return;
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); })) {
        onLine(0, text.size());
        return;
    }
    qsizetype start = 0;
    qsizetype lastSpace = -1;
    double used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            // A line ending in CR LF loses both characters. An empty line is reported with start
            // equal to end, so it keeps its height.
            onLine(start, i > start && text[i - 1] == QLatin1Char('\r') ? i - 1 : i);
            start = i + 1;
            used = 0;
            lastSpace = -1;
            continue;
        }
        if (text[i] == QLatin1Char(' ')) lastSpace = i;
        used += font.advance(text[i]);
        // The first character of a line is accepted even when it is wider than the box, or an
        // empty line would be reported before it.
        if (used <= width || i == start) continue;
        const qsizetype end = lastSpace > start ? lastSpace : i;
        onLine(start, end);
        start = lastSpace > start ? lastSpace + 1 : i;
        used = 0;
        // The characters from the break up to i now belong to the new line, so their widths are
        // counted again. None of them is a space, hence the reset of lastSpace.
        for (qsizetype j = start; j <= i; ++j)
            used += font.advance(text[j]);
        lastSpace = -1;
    }
    if (start < text.size()) onLine(start, text.size());
}

std::vector<Report::Span> Report::spans(const Font &font, const QString &text, int width) {
    std::vector<Span> lines;
    breakLines(font, text, width,
               [&](qsizetype start, qsizetype end) { lines.emplace_back(start, end); });
    return lines;
}

// Takes as many characters as fit beside the ellipsis, whose width is set aside first. It adds the
// ellipsis even to a text that would fit, so callers check that first.
QString Report::elided(const Font &font, QStringView text, double width) {
    double used = font.advance(Ellipsis);
    qsizetype end = 0;
    for (; end < text.size(); ++end) {
        used += font.advance(text[end]);
        if (used > width) break;
    }
    if (end > 0 && end < text.size() && text[end].isLowSurrogate()) --end;
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.left(end).toString() + Ellipsis;
}

int Report::lineCount(const Resolved &r, const QString &text, int width) const {
    if (r.fit != Fit::Wrap) return text.isEmpty() ? 0 : 1;
    int count = 0;
    breakLines(m_fonts[size_t(r.font)], text, width, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

int Report::grownHeight(const ReportItem &item, const Resolved &r, int lines) const {
    return std::max(item.rect.height(),
                    int(std::ceil(lines * m_fonts[size_t(r.font)].lineSpacing)));
}

int Report::lineTop(const ReportItem &item, const Resolved &r, int line) const {
    return item.rect.top() + int(std::lround(line * m_fonts[size_t(r.font)].lineSpacing));
}

// The band grows by as much as its most grown box and keeps the space below it: a band of 300 with
// a box of 240 grown to 570 becomes 630.
int Report::grownHeight(const PlacedSection &placed) const {
    const Section &s = m_layout.section(placed.kind);
    int height = s.height;
    for (size_t i = 0; i < s.items.size(); ++i) {
        const ReportItem &item = s.items[i];
        if (!item.canGrow) continue;
        const Resolved &r = resolved(placed.kind, i);
        const int lines = lineCount(r, itemText(item, r, placed), item.rect.width());
        height = std::max(height, s.height + grownHeight(item, r, lines) - item.rect.height());
    }
    return height;
}

// Finds where a band may be divided between offset and end, both counted from the top of the
// undivided band. Returns offset itself when no place is left or when no item can grow.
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
            int cut = top;
            if (item.canGrow) {
                const Resolved &r = resolved(placed.kind, i);
                const int lines = lineCount(r, itemText(item, r, placed), item.rect.width());
                bottom = top + grownHeight(item, r, lines);
                // Goes down to the last line edge at or above end. With top 30, spacing 189.7 and
                // end 400 the edges are 220 and 409, so the cut is at 220.
                for (int line = 1; line <= lines && lineTop(item, r, line) <= end; ++line)
                    cut = lineTop(item, r, line);
            }
            if (end < bottom && cut < end) {
                end = cut;
                moved = true;
            }
        }
    }
    return std::max(end, offset);
}

// Places up to the given number of further rows; m_pagination keeps the place within row and
// group, so the next call goes on where this one stopped. Data without rows still gives one page.
void Report::paginate(int rows) {
    const int margin = m_layout.margin;
    const int paperHeight = int(std::lround(toolkit::paperTwips(m_pageLayout).height()));
    const Section &footer = m_layout.section(SectionKind::PageFooter);
    const Section &groupHeader = m_layout.section(SectionKind::GroupHeader);
    // The page footer's space is kept free on each page, so finishPage() can add it last at a
    // fixed place.
    const int bodyBottom = paperHeight - margin - footer.height;
    const auto &groups = m_data->groups();

    int &y = m_pagination.y;
    bool &hasBody = m_pagination.hasBody;
    bool &pendingBreak = m_pagination.pendingBreak;
    int &openGroup = m_pagination.openGroup;
    auto push = [&](PlacedSection placed) {
        placed.top = y;
        y += placed.height;
        m_pages.back().sections.push_back(placed);
    };
    auto finishPage = [&] {
        if (footer.printable())
            m_pages.back().sections.push_back({SectionKind::PageFooter, bodyBottom, footer.height});
    };
    auto header = [&](SectionKind kind) {
        const Section &s = m_layout.section(kind);
        if (s.printable()) push({kind, 0, s.height});
    };
    auto startPage = [&] {
        if (!m_pages.empty()) finishPage();
        m_pages.emplace_back();
        y = margin;
        // Headers do not count as body, which stops a break from leaving a page with nothing but
        // headers behind.
        hasBody = false;
        if (m_pages.size() == 1) header(SectionKind::ReportHeader);
        header(SectionKind::PageHeader);
        if (openGroup >= 0 && groupHeader.repeatOnNewPage && groupHeader.printable()) {
            PlacedSection again{SectionKind::GroupHeader, 0, groupHeader.height,
                                groups[size_t(openGroup)].first, openGroup};
            again.continued = true;
            push(again);
        }
    };
    // A group footer that does not fit takes the group's last row (and the header above it, when
    // that is all the page holds of the group) to the next page: it never stands alone.
    auto keepWithLastRow = [&] {
        auto &sections = m_pages.back().sections;
        auto last = sections.end();
        if (last == sections.begin() || (last - 1)->kind != SectionKind::Detail ||
            (last - 1)->offset != 0)
            return;
        --last;
        if (last != sections.begin() && (last - 1)->kind == SectionKind::GroupHeader) --last;
        const bool bodyLeft = std::any_of(sections.begin(), last, [](const PlacedSection &p) {
            return p.kind != SectionKind::ReportHeader && p.kind != SectionKind::PageHeader &&
                   !p.continued;
        });
        // Moving the row would leave this page with nothing but headers, so it stays.
        if (!bodyLeft) return;
        std::vector<PlacedSection> moved(last, sections.end());
        sections.erase(last, sections.end());
        if (moved.front().continued) moved.erase(moved.begin()); // the next page repeats it
        const int group = openGroup;
        // The group's own header moves along; with the group still open, startPage() would put a
        // repeated header above it.
        if (moved.front().kind == SectionKind::GroupHeader) openGroup = -1;
        startPage();
        openGroup = group;
        for (const PlacedSection &p : moved)
            push(p);
        hasBody = true;
    };
    auto place = [&](SectionKind kind, int row, int group) {
        const Section &s = m_layout.section(kind);
        if (!s.printable()) return;
        PlacedSection placed{kind, 0, 0, row, group};
        const int height = grownHeight(placed);
        if (s.items.empty() && y + height > bodyBottom) return; // blank: no page of its own
        // A break is taken when the next band comes and not when it is asked for, so breakAfter on
        // the last row leaves no blank page. On a page without body the break is dropped.
        if ((s.breakBefore || pendingBreak) && hasBody) startPage();
        pendingBreak = false;
        if (kind == SectionKind::GroupFooter && y + height > bodyBottom && hasBody)
            keepWithLastRow();
        // Part by part: what fits the page, the rest on the next ones.
        while (placed.offset < height) {
            int end = height;
            if (y + height - placed.offset > bodyBottom) {
                // The last argument is the offset plus the space left on the page. With 400 left
                // for a band of 630, a cut at 220 puts the other 410 on the next page.
                end = splitAt(placed, placed.offset, placed.offset + bodyBottom - y);
                if (end == placed.offset) {
                    // Nothing fits here, so the part is tried again on a new page, where hasBody
                    // is false and this branch cannot be taken twice.
                    if (hasBody) {
                        startPage();
                        continue;
                    }
                    end = height; // taller than any page and not to be split: as it is
                }
            }
            placed.height = end - placed.offset;
            push(placed);
            hasBody = true;
            placed.offset = end;
            if (placed.offset < height) startPage();
        }
        pendingBreak = s.breakAfter;
        // Set after the header is placed, so a page started for the header itself does not repeat
        // it.
        if (kind == SectionKind::GroupHeader) openGroup = group;
        if (kind == SectionKind::GroupFooter) openGroup = -1;
    };

    // Group footers and the report footer print their totals: every row read so far is in them.
    addToTotals();
    const bool allRows = m_data->isComplete();
    Pagination &at = m_pagination;
    if (m_pages.empty()) startPage();
    const int last = at.row + rows;
    if (m_data->isGrouped()) {
        for (; at.group < int(groups.size()) && at.row < last; ++at.group) {
            const ReportData::Group &g = groups[size_t(at.group)];
            // An earlier call may have stopped inside this group; its header is then on a page
            // already.
            if (!at.inGroup) {
                place(SectionKind::GroupHeader, g.first, at.group);
                at.inGroup = true;
                at.row = g.first;
            }
            for (; at.row < g.first + g.count && at.row < last; ++at.row)
                place(SectionKind::Detail, at.row, at.group);
            if (at.row < g.first + g.count) return;
            if (!allRows && at.group + 1 == int(groups.size())) return; // rows to come may join it
            place(SectionKind::GroupFooter, g.first, at.group);
            at.inGroup = false;
        }
        if (at.group < int(groups.size()) || !allRows) return;
    } else {
        for (; at.row < m_data->rowCount() && at.row < last; ++at.row)
            place(SectionKind::Detail, at.row, -1);
        if (at.row < m_data->rowCount() || !allRows) return;
    }
    place(SectionKind::ReportFooter, -1, -1);
    finishPage();
    at.complete = true;
}

void Report::fitLine(PageItem &out, const Resolved &r) const {
    const double box = out.item->rect.width();
    const Font &font = m_fonts[size_t(r.font)];
    const double width = font.width(out.text);
    if (width <= box) {
        out.lines = QStringList{out.text};
        return;
    }
    if (r.fit == Fit::Shrink || r.fit == Fit::ShrinkThenCut) {
        const double smallest = r.fit == Fit::Shrink ? SmallestPoints : SmallestCutPoints;
        const int top = out.rect.top();
        for (const int smaller : font.smaller) {
            const Font &f = m_fonts[size_t(smaller)];
            if (f.style.points < smallest - 1e-9) break;
            out.font = smaller;
            // Smaller type has less ascent, so the box moves down by the difference: an ascent of
            // 150 that becomes 120 moves it by 30.
            out.rect.moveTop(top + int(std::lround(font.ascent - f.ascent))); // same baseline
            if (f.width(out.text) <= box) {
                out.lines = QStringList{out.text};
                return;
            }
        }
        // Still too wide at the smallest size: the text is printed whole, beyond its box, so that
        // no digit is lost.
        if (r.fit == Fit::Shrink) {
            out.lines = QStringList{out.text};
            return;
        }
    }
    // out.font is the last size tried, so a shrunk text is cut at that size; for Fit::Cut it is
    // still the full size.
    out.lines = QStringList{elided(m_fonts[size_t(out.font)], out.text, box)};
}

bool Report::wrapLines(PageItem &out, const Resolved &r, const PlacedSection &placed) const {
    const ReportItem &item = *out.item;
    const Font &font = m_fonts[size_t(r.font)];
    const std::vector<Span> lines = spans(font, out.text, item.rect.width());
    auto lineOf = [&](const Span &span) {
        return out.text.mid(span.first, span.second - span.first).trimmed();
    };
    if (!item.canGrow) {
        // Of five lines in a box for three, two are printed as they are; the third is elided from
        // its own start with the rest of the text behind it, so the ellipsis shows that more
        // follows.
        const int fit = linesThatFit(font.lineSpacing, item.rect.height());
        for (int l = 0; l < std::min(fit, int(lines.size())); ++l)
            out.lines << lineOf(lines[size_t(l)]);
        if (int(lines.size()) > fit)
            out.lines.back() = elided(font, QStringView(out.text).mid(lines[size_t(fit - 1)].first),
                                      item.rect.width());
        return true;
    }
    // The lines that start on this part of the section; the box as tall as they are, or as its
    // own height where it is whole.
    const int end = placed.offset + placed.height;
    int first = -1;
    for (int l = 0; l < int(lines.size()); ++l) {
        const int top = lineTop(item, r, l);
        // A line belongs to the part its top lies on. splitAt() cuts at the same lineTop() edges,
        // so a line is not printed on two parts.
        if (top < placed.offset || top >= end) continue;
        if (first < 0) first = l;
        out.lines << lineOf(lines[size_t(l)]);
    }
    const bool whole = placed.offset == 0 && lineTop(item, r, int(lines.size())) <= end;
    if (whole) {
        out.rect.setHeight(grownHeight(item, r, int(lines.size())));
        return true;
    }
    if (first < 0) return false;
    // Turns a distance within the undivided band into one on the page: a line at 220 on a part
    // with offset 220 stands at the very top of that part.
    out.rect.moveTop(placed.top + lineTop(item, r, first) - placed.offset);
    out.rect.setHeight(int(std::ceil(out.lines.size() * font.lineSpacing)));
    return true;
}

// Makes the items of one finished page, counted from 0; any other index gives an empty list. The
// items point into m_layout, so they must not outlive the report.
std::vector<PageItem> Report::pageItems(int index) const {
    std::vector<PageItem> items;
    if (index < 0 || index >= pageCount()) return items;
    for (const PlacedSection &placed : m_pages[size_t(index)].sections) {
        const Section &section = m_layout.section(placed.kind);
        const int end = placed.offset + placed.height;
        for (size_t i = 0; i < section.items.size(); ++i) {
            const ReportItem &item = section.items[i];
            if (item.continuedOnly && !placed.continued) continue;
            // A part of a split section holds the boxes that start on it.
            if (!item.canGrow && placed.height > 0 &&
                (item.rect.top() < placed.offset || item.rect.top() >= end))
                continue;
            PageItem out{
                &item, item.rect.translated(m_layout.margin, placed.top - placed.offset), {}, {}};
            if (isText(item.kind)) {
                const Resolved &r = resolved(placed.kind, i);
                out.font = r.font;
                // The number of pages is known once the layout is complete; until then an ellipsis
                // stands in its place.
                out.text =
                    item.kind == ItemKind::PageNumber
                        ? QStringLiteral("Página %1 de %2")
                              .arg(index + 1)
                              .arg(isComplete() ? QString::number(pageCount()) : QString(Ellipsis))
                        : itemText(item, r, placed);
                if (r.fit != Fit::Wrap) {
                    out.text.replace(u'\r', u' ').replace(u'\n', u' '); // one line: a blank
                    if (!out.text.isEmpty()) fitLine(out, r);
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
    auto rulesOf = [&](const QColor &color) -> QList<QLineF> & {
        auto batch = std::find_if(rules.begin(), rules.end(),
                                  [&](const auto &b) { return b.first == color.rgba(); });
        if (batch == rules.end()) batch = rules.insert(rules.end(), {color.rgba(), {}});
        return batch->second;
    };
    // Shared by forEachLine() and its callbacks: they hold the line being handled and are
    // overwritten by the next one.
    QList<quint32> glyphs;
    QList<double> advances;
    QList<const QRawFont *> fonts;
    // Each printed line of a text item, shaped, with its baseline origin and width.
    auto forEachLine = [&](const PageItem &placed, auto onLine) {
        const Font &font = m_fonts[size_t(placed.font)];
        const QRect &r = placed.rect;
        for (qsizetype i = 0; i < placed.lines.size(); ++i) {
            if (!font.shape(placed.lines[i], glyphs, advances, fonts)) {
                glyphs = font.raw.glyphIndexesForString(placed.lines[i]);
                advances.clear();
                for (const QPointF &a : font.raw.advancesForGlyphIndexes(glyphs))
                    advances << a.x();
                fonts = QList<const QRawFont *>(glyphs.size(), &font.raw);
            }
            const double width = std::accumulate(advances.begin(), advances.end(), 0.0);
            // The start comes from the measured width: a line of 1000 centred in 2745 begins 872.5
            // from the left.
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
            // The ends are left + width and top + height, since QRect::right() and bottom() are
            // one less.
            rulesOf(item.color) << QLineF(r.left(), r.top(), r.left() + r.width(),
                                          r.top() + r.height());
        } else if (placed.font >= 0 && m_fonts[size_t(placed.font)].style.underline) {
            forEachLine(placed, [&](const Font &font, const QString &, QPointF at, double width) {
                const double y = at.y() + font.raw.underlinePosition();
                rulesOf(item.color) << QLineF(at.x(), y, at.x() + width, y);
            });
        }
    }
    for (const auto &[color, lines] : rules)
        canvas.drawLines(lines, QColor::fromRgba(color), HairlineTwips);
    for (const PageItem &placed : items)
        if (!placed.lines.isEmpty())
            forEachLine(placed, [&](const Font &, const QString &line, QPointF at, double) {
                // One run per font: the report's, or an installed one for what it lacks.
                for (qsizetype start = 0, end; start < glyphs.size(); start = end) {
                    for (end = start + 1; end < glyphs.size() && fonts[end] == fonts[start];)
                        ++end;
                    if (start == 0 && end == glyphs.size()) {
                        canvas.drawText(*fonts[0], placed.item->color, at, line, glyphs, advances);
                        break;
                    }
                    const QList<double> runAdvances = advances.mid(start, end - start);
                    // Cutting text and glyphs at the same positions works because shape() gives
                    // one glyph per character; a line with surrogates has a single font and takes
                    // the branch above.
                    canvas.drawText(*fonts[start], placed.item->color, at,
                                    line.mid(start, end - start), glyphs.mid(start, end - start),
                                    runAdvances);
                    at.rx() += std::accumulate(runAdvances.begin(), runAdvances.end(), 0.0);
                }
            });
}

} // namespace reports
