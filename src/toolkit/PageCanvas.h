#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPageLayout>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <functional>

class QPainter;
class QRawFont;

namespace toolkit {

class Progress;

// What a page is painted on, in twips with the origin at the paper's top-left corner: a painter
// (screen, printer, Qt's PDF writer) or a PDF file written directly. Later calls paint over
// earlier ones.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    virtual void fillRect(const QRect &rect, const QColor &color) = 0;
    virtual void strokeRect(const QRect &rect, const QColor &color, int width) = 0;
    virtual void drawLines(const QList<QLineF> &lines, const QColor &color, int width) = 0;
    // One line of text from its baseline origin: its characters and the font's glyphs for them
    // with their advances.
    virtual void drawText(const QRawFont &font, const QColor &color, QPointF origin,
                          const QString &text, const QList<quint32> &glyphs,
                          const QList<double> &advances) = 0;
};

// Paginated pages that can be painted one at a time. The pages are laid out first to last, as far
// as the document's data has come in; a page once counted stays as it is, but what it prints of
// the page count may only be final once the document is complete.
class PagedDocument {
public:
    virtual ~PagedDocument() = default;
    virtual QString caption() const = 0;
    // The pages laid out so far: all of them once complete.
    virtual int pageCount() const = 0;
    virtual bool isComplete() const = 0;
    // Whether it has laid out what it can until more of its data comes in.
    virtual bool isWaiting() const { return false; }
    // Told, on any thread, each time more of its data has come in; an empty function stops it.
    virtual void setArrival(std::function<void()>) {}
    // Lays out a little more: a few milliseconds' work; with `wait`, while it is waiting, it
    // first waits for more of its data. Throws when its data cannot be read.
    virtual void layOutMore(bool wait) = 0;
    // Lays out every page left, its data read to the end first, stepping the progress; stops
    // early when it is cancelled. Throws when its data cannot be read.
    virtual void layOutAll(Progress &progress) = 0;
    virtual QPageLayout pageLayout() const = 0;
    virtual void paintPage(PageCanvas &canvas, int index) const = 0;
    // The page through the painter, scaled to twips by the caller.
    void paintPage(QPainter &painter, int index) const;
};

// The paper's size in twips.
QSizeF paperTwips(const QPageLayout &layout);

} // namespace toolkit
