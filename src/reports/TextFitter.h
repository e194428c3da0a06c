#pragma once

#include "reports/ReportLayout.h"

#include <QFont>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <utility>
#include <vector>

namespace reports {

// How a text meets its box when it is wider.
enum class Fit {
    Wrap,          // free text: wrapped; lines past a fixed box's height cut with "…"
    Shrink,        // money, totals and today's date: smaller until it fits, never cut
    ShrinkThenCut, // dates and captions: smaller down to 6 pt, then cut with "…"
    Cut,           // codes: cut with "…"
};

// The fonts of a report, each once with its glyphs and advances looked up, and the texts fitted
// to their boxes in them: broken into lines, shrunk or cut with "…". Fonts are named by index.
class TextFitter {
public:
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
    // A text on one line of its box: the font it prints in, and how far its box moves down to
    // keep the baseline of the font it was given.
    struct Line {
        QString text;
        int font;
        int shift = 0;
    };

    // The font of the style, added the first time it is asked for.
    int fontIndex(const FontStyle &style);
    // Adds the font's smaller sizes, which fitting a Shrink or ShrinkThenCut text needs.
    void addSmallerSizes(int font);
    const Font &font(int index) const { return m_fonts[size_t(index)]; }

    // The lines the text takes in a box that wide.
    int lineCount(int font, Fit fit, const QString &text, int width) const;
    // The text on one line of a box that wide, shrunk or cut as its fit says.
    Line fitLine(int font, Fit fit, const QString &text, double width) const;
    // The wrapped lines of the text in a box that wide.
    QStringList lines(int font, const QString &text, int width) const;
    // The same in a box that high: the lines past its height cut, with "…" on the last one.
    QStringList lines(int font, const QString &text, int width, int height) const;

private:
    using Span = std::pair<qsizetype, qsizetype>; // a line's start and end in its text
    template <typename OnLine>
    static void breakLines(const Font &font, const QString &text, int width, OnLine onLine);
    static std::vector<Span> spans(const Font &font, const QString &text, int width);
    static QString elided(const Font &font, QStringView text, double width);
    static QString lineOf(const QString &text, const Span &span);

    std::vector<Font> m_fonts;
};

} // namespace reports
