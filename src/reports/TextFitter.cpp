/*
 * Measures text in the report fonts and breaks, shrinks or cuts it to fit a box, with sizes in
 * twips. Fonts live in m_fonts and are passed around by index: fontIndex finds or makes one,
 * addSmallerSizes appends its reduced sizes, and the const methods then only look them up. Widths
 * come from glyphFor, which shape uses too, so the advances it hands out are the ones measured.
 * Line ends are decided in breakLines alone, for counting lines as well as for listing them.
 */
#include "reports/TextFitter.h"

#include "reports/ReportFonts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace reports {

namespace {

constexpr double SmallestPoints = 2;    // the smallest size a money value shrinks to
constexpr double SmallestCutPoints = 6; // a text that may be cut shrinks no further
constexpr double PointStep = 0.25;
const QChar Ellipsis(0x2026);

// Lines of a box that fit its height; the first always shows.
int linesThatFit(double lineSpacing, int height) {
    // The added twip lets a box that is just short keep its last line: at a spacing of 190, a
    // height of 379 gives 380 / 190 = 2 lines.
    return std::max(1, int(std::floor((height + 1) / lineSpacing)));
}

} // namespace

int TextFitter::fontIndex(const FontStyle &style) {
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].style == style) return int(i);
    const QFont font = reportFont(style);
    const QFontMetricsF metrics(font);
    Font f{style, font, QRawFont::fromFont(font), metrics.lineSpacing(), metrics.ascent(), {},
           {},    {}};
    // Looked up once and indexed by character code, so that measuring common characters needs no
    // call to the raw font.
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

// Has to run before fitLine is to shrink text in this font, since fitLine is const and cannot add
// sizes. From 8.25 points it appends 8, 7.75 and so on down to 2, which makes 25 sizes.
void TextFitter::addSmallerSizes(int index) {
    if (!m_fonts[size_t(index)].smaller.empty()) return;
    std::vector<int> smaller;
    for (double points = m_fonts[size_t(index)].style.points - PointStep;
         points >= SmallestPoints - 1e-9; points -= PointStep) {
        // The font is reached by its index on each pass, as push_back may move the elements and
        // leave a reference dangling.
        m_fonts.push_back(m_fonts[size_t(index)].resized(points));
        smaller.push_back(int(m_fonts.size()) - 1);
    }
    m_fonts[size_t(index)].smaller = std::move(smaller);
}

TextFitter::Font TextFitter::Font::resized(double points) const {
    // The metrics are scaled, not measured again, and the glyph indexes carry over because the
    // face is the same. A pixel is one twip here: 8 points become 160.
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

double TextFitter::Font::width(QStringView text) const {
    double used = 0;
    for (const QChar c : text)
        used += advance(c);
    return used;
}

// The glyph index has a meaning only in the returned font. That is this Font's own raw, valid no
// longer than the Font itself, or a fallback font.
const QRawFont *TextFitter::Font::glyphFor(QChar c, quint32 &glyph, double &advance) const {
    if (c.unicode() < CachedChars) {
        glyph = glyphs[c.unicode()];
        advance = advances[c.unicode()];
    } else {
        const QList<quint32> one = raw.glyphIndexesForString(QString(c));
        glyph = one.value(0);
        advance = raw.advancesForGlyphIndexes(one).value(0).x();
    }
    // Glyph 0 stands for a character the font lacks. Unprintable characters keep it, without a
    // search through other fonts.
    if (glyph != 0 || !c.isPrint()) return &raw;
    const QRawFont *other = fallbackFont(raw, c);
    if (!other) return &raw; // no installed font has it
    const QList<quint32> one = other->glyphIndexesForString(QString(c));
    glyph = one.value(0);
    advance = other->advancesForGlyphIndexes(one).value(0).x();
    return other;
}

double TextFitter::Font::advance(QChar c) const {
    quint32 glyph;
    double advance;
    glyphFor(c, glyph, advance);
    return advance;
}

bool TextFitter::Font::shape(QStringView text, QList<quint32> &glyphs, QList<double> &out,
                             QList<const QRawFont *> &fonts) const {
    glyphs.resize(text.size());
    out.resize(text.size());
    fonts.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Half of a surrogate pair has no glyph of its own. After false the three lists are only
        // partly filled and must not be used.
        if (text[i].isSurrogate()) return false;
        fonts[i] = glyphFor(text[i], glyphs[i], out[i]);
    }
    return true;
}

// Breaks the text into lines that fit the width, at a line break of its own or at the last space
// before the edge (or inside a word longer than the width), calling onLine(start, end) for each;
// a text with surrogate pairs is one line, cut by its box.
template <typename OnLine>
void TextFitter::breakLines(const Font &font, const QString &text, int width, OnLine onLine) {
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
            onLine(start, i > start && text[i - 1] == QLatin1Char('\r') ? i - 1 : i);
            start = i + 1;
            used = 0;
            lastSpace = -1;
            continue;
        }
        if (text[i] == QLatin1Char(' ')) lastSpace = i;
        used += font.advance(text[i]);
        // The first character of a line stays even when it is wider than the box, so each line
        // takes at least one and the loop moves on.
        if (used <= width || i == start) continue;
        // With characters 10 wide and a width of 50, "abc defg" overflows at the "e" with 60: the
        // line ends at the space, index 3, the next starts at 4, and "de" is measured anew as 20.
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

std::vector<TextFitter::Span> TextFitter::spans(const Font &font, const QString &text, int width) {
    std::vector<Span> lines;
    breakLines(font, text, width,
               [&](qsizetype start, qsizetype end) { lines.emplace_back(start, end); });
    return lines;
}

QString TextFitter::elided(const Font &font, QStringView text, double width) {
    // The ellipsis is counted first. With characters and ellipsis 10 wide and a width of 40, "ab
    // cdef" stops at the "c", and the trailing space goes too: "ab…".
    double used = font.advance(Ellipsis);
    qsizetype end = 0;
    for (; end < text.size(); ++end) {
        used += font.advance(text[end]);
        if (used > width) break;
    }
    // Stopping between the halves of a surrogate pair would leave a lone first half, so that one
    // is dropped as well.
    if (end > 0 && end < text.size() && text[end].isLowSurrogate()) --end;
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.left(end).toString() + Ellipsis;
}

QString TextFitter::lineOf(const QString &text, const Span &span) {
    return text.mid(span.first, span.second - span.first).trimmed();
}

int TextFitter::lineCount(int font, Fit fit, const QString &text, int width) const {
    if (fit != Fit::Wrap) return text.isEmpty() ? 0 : 1;
    int count = 0;
    breakLines(m_fonts[size_t(font)], text, width, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

TextFitter::Line TextFitter::fitLine(int index, Fit fit, const QString &text, double box) const {
    const Font &font = m_fonts[size_t(index)];
    if (font.width(text) <= box) return {text, index};
    Line line{text, index};
    if (fit == Fit::Shrink || fit == Fit::ShrinkThenCut) {
        const double smallest = fit == Fit::Shrink ? SmallestPoints : SmallestCutPoints;
        for (const int smaller : font.smaller) {
            const Font &f = m_fonts[size_t(smaller)];
            // The sizes run downwards, so the first one below the limit ends the search. The small
            // tolerance absorbs rounding from the repeated subtraction.
            if (f.style.points < smallest - 1e-9) break;
            line.font = smaller;
            line.shift = int(std::lround(font.ascent - f.ascent)); // same baseline
            if (f.width(text) <= box) return line;
        }
        // Still too wide at the smallest size, the value goes out whole: with digits cut off it
        // would read as another amount.
        if (fit == Fit::Shrink) return line;
    }
    line.text = elided(m_fonts[size_t(line.font)], text, box);
    return line;
}

QStringList TextFitter::lines(int font, const QString &text, int width) const {
    QStringList lines;
    for (const Span &span : spans(m_fonts[size_t(font)], text, width))
        lines << lineOf(text, span);
    return lines;
}

QStringList TextFitter::lines(int index, const QString &text, int width, int height) const {
    const Font &font = m_fonts[size_t(index)];
    const std::vector<Span> all = spans(font, text, width);
    const int fit = linesThatFit(font.lineSpacing, height);
    QStringList lines;
    for (int l = 0; l < std::min(fit, int(all.size())); ++l)
        lines << lineOf(text, all[size_t(l)]);
    // The last visible line is made again from its start with all the text that follows, so the
    // ellipsis shows that more was left out. There is such a line because fit is at least 1.
    if (int(all.size()) > fit)
        lines.back() = elided(font, QStringView(text).mid(all[size_t(fit - 1)].first), width);
    return lines;
}

} // namespace reports
