/*
 * Paints a page of a document through a QPainter and converts a page layout's paper size to twips.
 * The document draws on a temporary canvas that passes shapes straight to the painter but holds
 * text back by font and colour. Text reaches the painter only in the closing finish() call, which
 * must come while the fonts drawn with still exist.
 */
#include "toolkit/PageCanvas.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <vector>

namespace toolkit {

namespace {

constexpr double TwipsPerInch = 1440.0;

// Shapes and rules go to the painter as they come; text of one font and colour is gathered into
// one glyph run, drawn at the end over everything else.
class PainterCanvas : public PageCanvas {
public:
    explicit PainterCanvas(QPainter &painter) : m_painter(painter) {}

    void fillRect(const QRect &rect, const QColor &color) override {
        m_painter.fillRect(rect, color);
    }
    void strokeRect(const QRect &rect, const QColor &color, int width) override {
        m_painter.setPen(QPen(color, width));
        // Without this, drawRect would also fill the inside with whatever brush the painter last
        // had.
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(rect);
    }
    void drawLines(const QList<QLineF> &lines, const QColor &color, int width) override {
        m_painter.setPen(QPen(color, width));
        m_painter.drawLines(lines);
    }
    void drawText(const QRawFont &font, const QColor &color, QPointF origin, const QString &,
                  const QList<quint32> &glyphs, const QList<double> &advances) override {
        auto run = std::find_if(m_runs.begin(), m_runs.end(), [&](const Run &r) {
            // Fonts match by address, not by value, so equal fonts held in two objects make two
            // runs.
            return r.font == &font && r.color == color.rgba();
        });
        if (run == m_runs.end()) run = m_runs.insert(m_runs.end(), {&font, color.rgba(), {}, {}});
        run->glyphs << glyphs;
        for (const double advance : advances) {
            // Each glyph sits at the sum of the advances before it: from x = 10, advances 5 and 7
            // place glyphs at 10 and 15.
            run->positions << origin;
            origin.rx() += advance;
        }
    }
    void finish() {
        for (const Run &r : m_runs) {
            QGlyphRun run;
            run.setRawFont(*r.font);
            run.setGlyphIndexes(r.glyphs);
            run.setPositions(r.positions);
            m_painter.setPen(QColor::fromRgba(r.color));
            m_painter.drawGlyphRun(QPointF(), run);
        }
        m_runs.clear();
    }

private:
    struct Run {
        const QRawFont *font;
        QRgb color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QPainter &m_painter;
    std::vector<Run> m_runs;
};

} // namespace

// The save and restore keep the canvas's pen and brush changes from reaching the caller.
void PagedDocument::paintPage(QPainter &painter, int index) const {
    painter.save();
    PainterCanvas canvas(painter);
    paintPage(canvas, index);
    canvas.finish();
    painter.restore();
}

// A4 upright, 210 mm wide, gives 210 * 1440 / 25.4, about 11906 twips.
QSizeF paperTwips(const QPageLayout &layout) {
    return layout.fullRect(QPageLayout::Millimeter).size() * (TwipsPerInch / 25.4);
}

} // namespace toolkit
