#include "reports/Report.h"

#include "data/Errors.h"
#include "reports/ReportFonts.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace reports {

namespace {

constexpr int HairlineTwips = 15; // one pixel at 96 dpi

bool isText(ItemKind kind) {
    return kind == ItemKind::Label || kind == ItemKind::Field || kind == ItemKind::Sum ||
           kind == ItemKind::CurrentDate;
}

bool isGroupSection(SectionKind kind) {
    return kind == SectionKind::GroupHeader || kind == SectionKind::GroupFooter;
}

// Lines of a box that fit its height; the first always shows.
int linesThatFit(double lineSpacing, int height) {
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

Report::Report(ReportLayout layout, std::shared_ptr<const ReportData> data, QDate today,
               toolkit::Progress *progress)
    : m_layout(std::move(layout)), m_data(std::move(data)),
      m_today(QLocale().toString(today, QLocale::LongFormat)), m_pageLayout(defaultPageLayout()) {
    resolve();
    computeTotals();
    paginate(progress);
}

Report::~Report() = default;

QPageLayout Report::defaultPageLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF());
}

void Report::setPageLayout(const QPageLayout &layout) {
    m_pageLayout = layout;
    paginate();
}

int Report::fontIndex(const FontStyle &style) {
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].style == style) return int(i);
    const QFont font = reportFont(style);
    const QFontMetricsF metrics(font);
    Font f{style, font, QRawFont::fromFont(font), metrics.lineSpacing(), metrics.ascent(), {}, {}};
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

double Report::Font::advance(QChar c) const {
    if (c.unicode() < CachedChars) return advances[c.unicode()];
    const QList<quint32> glyph = raw.glyphIndexesForString(QString(c));
    return raw.advancesForGlyphIndexes(glyph).value(0).x();
}

bool Report::Font::shape(QStringView text, QList<quint32> &glyphs, QList<double> &out) const {
    glyphs.resize(text.size());
    out.resize(text.size());
    quint32 *glyph = glyphs.data();
    double *advance = out.data();
    for (const QChar c : text) {
        if (c.isSurrogate()) return false;
        if (c.unicode() < CachedChars) {
            *glyph++ = this->glyphs[c.unicode()];
            *advance++ = advances[c.unicode()];
        } else {
            const QList<quint32> one = raw.glyphIndexesForString(QString(c));
            *glyph++ = one.value(0);
            *advance++ = raw.advancesForGlyphIndexes(one).value(0).x();
        }
    }
    return true;
}

void Report::resolve() {
    int totals = 0;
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
            resolved[i].wraps = item.kind == ItemKind::Field &&
                                m_data->type(resolved[i].column) == data::ColumnType::Text;
            if (item.kind == ItemKind::Sum) {
                if (m_data->type(resolved[i].column) != data::ColumnType::Money)
                    throw data::Error(
                        QStringLiteral("The total %1 needs a Money field.").arg(item.name));
                resolved[i].total = totals++;
            }
        }
    }
    m_totalsPerGroup = totals;
}

void Report::computeTotals() {
    m_totals.clear();
    if (m_totalsPerGroup == 0) return;
    std::vector<ReportData::Group> scopes = m_data->groups();
    scopes.push_back({0, m_data->rowCount()}); // the whole report
    m_totals.resize(scopes.size() * size_t(m_totalsPerGroup));
    for (int k = 0; k < SectionKindCount; ++k) {
        const Section &section = m_layout.sections[size_t(k)];
        for (size_t i = 0; i < section.items.size(); ++i) {
            const Resolved &r = m_resolved[size_t(k)][i];
            if (r.total < 0) continue;
            for (size_t s = 0; s < scopes.size(); ++s) {
                data::Money sum;
                for (int row = scopes[s].first; row < scopes[s].first + scopes[s].count; ++row) {
                    const auto next = sum.plus(m_data->money(row, r.column));
                    if (!next)
                        throw data::Error(QStringLiteral("The total %1 is too large to print.")
                                              .arg(section.items[i].name));
                    sum = *next;
                }
                m_totals[s * size_t(m_totalsPerGroup) + size_t(r.total)] = sum.toString();
            }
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
    case ItemKind::Sum: {
        const size_t scope = isGroupSection(placed.kind) && placed.group >= 0
                                 ? size_t(placed.group)
                                 : m_data->groups().size();
        return m_totals[scope * size_t(m_totalsPerGroup) + size_t(r.total)];
    }
    default:
        return {};
    }
}

// Breaks the text into lines that fit the width, at the last space before the edge (or inside a
// word longer than the width), calling onLine(start, end) for each; a text with surrogate pairs
// is one line, cut by its box.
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
        if (text[i] == QLatin1Char(' ')) lastSpace = i;
        used += font.advance(text[i]);
        if (used <= width || i == start) continue;
        const qsizetype end = lastSpace > start ? lastSpace : i;
        onLine(start, end);
        start = lastSpace > start ? lastSpace + 1 : i;
        used = 0;
        for (qsizetype j = start; j <= i; ++j)
            used += font.advance(text[j]);
        lastSpace = -1;
    }
    if (start < text.size()) onLine(start, text.size());
}

QStringList Report::wrap(const Font &font, const QString &text, int width) const {
    QStringList lines;
    breakLines(font, text, width, [&](qsizetype start, qsizetype end) {
        lines << text.mid(start, end - start).trimmed();
    });
    return lines;
}

QStringList Report::linesOf(const Resolved &r, const QString &text, int width) const {
    if (r.wraps) return wrap(m_fonts[size_t(r.font)], text, width);
    return text.isEmpty() ? QStringList() : QStringList{text};
}

int Report::lineCount(const Resolved &r, const QString &text, int width) const {
    if (!r.wraps) return text.isEmpty() ? 0 : 1;
    int count = 0;
    breakLines(m_fonts[size_t(r.font)], text, width, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

int Report::grownHeight(const ReportItem &item, const Resolved &r, int lines) const {
    return std::max(item.rect.height(),
                    int(std::ceil(lines * m_fonts[size_t(r.font)].lineSpacing)));
}

void Report::paginate(toolkit::Progress *progress) {
    m_pages.clear();
    const int margin = m_layout.margin;
    const int paperHeight = int(std::lround(toolkit::paperTwips(m_pageLayout).height()));
    const Section &footer = m_layout.section(SectionKind::PageFooter);
    const int bodyBottom = paperHeight - margin - footer.height;

    int y = 0;
    bool hasBody = false;
    bool pendingBreak = false;
    auto finishPage = [&] {
        if (footer.printable())
            m_pages.back().sections.push_back({SectionKind::PageFooter, bodyBottom, footer.height});
    };
    auto header = [&](SectionKind kind) {
        const Section &s = m_layout.section(kind);
        if (s.printable()) {
            m_pages.back().sections.push_back({kind, y, s.height});
            y += s.height;
        }
    };
    auto startPage = [&] {
        if (!m_pages.empty()) finishPage();
        m_pages.emplace_back();
        y = margin;
        hasBody = false;
        if (m_pages.size() == 1) header(SectionKind::ReportHeader);
        header(SectionKind::PageHeader);
    };
    auto place = [&](SectionKind kind, int row, int group) {
        const Section &s = m_layout.section(kind);
        if (!s.printable()) return;
        PlacedSection placed{kind, 0, s.height, row, group};
        for (size_t i = 0; i < s.items.size(); ++i) {
            const ReportItem &item = s.items[i];
            if (!item.canGrow) continue;
            const Resolved &r = resolved(kind, i);
            const int lines = lineCount(r, itemText(item, r, placed), item.rect.width());
            placed.height = std::max(placed.height,
                                     s.height + grownHeight(item, r, lines) - item.rect.height());
        }
        if ((s.breakBefore || pendingBreak) && hasBody) startPage();
        pendingBreak = false;
        if (y + placed.height > bodyBottom && hasBody) startPage();
        placed.top = y;
        m_pages.back().sections.push_back(placed);
        y += placed.height;
        hasBody = true;
        pendingBreak = s.breakAfter;
    };

    constexpr int RowsPerStep = 4096;
    if (progress) progress->stage(QStringLiteral("Paginando o relatório..."), m_data->rowCount());
    auto advance = [&](int row) {
        if (progress && row % RowsPerStep == 0) progress->advance(row);
    };
    startPage();
    if (m_data->isGrouped()) {
        const auto &groups = m_data->groups();
        for (int g = 0; g < int(groups.size()); ++g) {
            place(SectionKind::GroupHeader, groups[size_t(g)].first, g);
            for (int row = groups[size_t(g)].first;
                 row < groups[size_t(g)].first + groups[size_t(g)].count; ++row) {
                place(SectionKind::Detail, row, g);
                advance(row);
            }
            place(SectionKind::GroupFooter, groups[size_t(g)].first, g);
        }
    } else {
        for (int row = 0; row < m_data->rowCount(); ++row) {
            place(SectionKind::Detail, row, -1);
            advance(row);
        }
    }
    place(SectionKind::ReportFooter, -1, -1);
    finishPage();
}

std::vector<PageItem> Report::pageItems(int index) const {
    std::vector<PageItem> items;
    if (index < 0 || index >= pageCount()) return items;
    for (const PlacedSection &placed : m_pages[size_t(index)].sections) {
        const Section &section = m_layout.section(placed.kind);
        for (size_t i = 0; i < section.items.size(); ++i) {
            const ReportItem &item = section.items[i];
            PageItem out{&item, item.rect.translated(m_layout.margin, placed.top), {}, {}};
            if (isText(item.kind)) {
                const Resolved &r = resolved(placed.kind, i);
                out.font = r.font;
                out.text = itemText(item, r, placed);
                out.lines = linesOf(r, out.text, item.rect.width());
                if (item.canGrow) {
                    out.rect.setHeight(grownHeight(item, r, int(out.lines.size())));
                } else {
                    const int fit =
                        linesThatFit(m_fonts[size_t(r.font)].lineSpacing, item.rect.height());
                    if (out.lines.size() > fit) out.lines.resize(fit);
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
    QList<quint32> glyphs;
    QList<double> advances;
    // Each printed line of a text item, shaped, with its baseline origin and width.
    auto forEachLine = [&](const PageItem &placed, auto onLine) {
        const Font &font = m_fonts[size_t(placed.font)];
        const QRect &r = placed.rect;
        for (qsizetype i = 0; i < placed.lines.size(); ++i) {
            if (!font.shape(placed.lines[i], glyphs, advances)) {
                glyphs = font.raw.glyphIndexesForString(placed.lines[i]);
                advances.clear();
                for (const QPointF &a : font.raw.advancesForGlyphIndexes(glyphs))
                    advances << a.x();
            }
            const double width = std::accumulate(advances.begin(), advances.end(), 0.0);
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
            forEachLine(placed, [&](const Font &font, const QString &line, QPointF at, double) {
                canvas.drawText(font.raw, placed.item->color, at, line, glyphs, advances);
            });
}

} // namespace reports
