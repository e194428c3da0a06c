#pragma once

#include <QColor>

class QWidget;

// The colours a window sets of its own are set in pairs, text with its background, so that the
// window reads in a dark colour scheme as in a light one.
namespace toolkit {

// The contrast of two colours (1 to 21): how well text of one reads on the other.
double contrast(const QColor &a, const QColor &b);

// A background of the widget's own (a window, a band, a strip): it and what it holds get the
// light or the dark colours that read on it (texts, boxes, buttons), whatever the desktop's.
void setBackground(QWidget &widget, const QColor &background);
// Text of a colour of the window's own (a caption, a label) on the background behind it, made
// lighter or darker as far as it takes to read there.
void setTextColour(QWidget &widget, const QColor &text);
// A box's typed text in a colour of the window's own, on a white box.
void setBoxTextColour(QWidget &box, const QColor &text);

} // namespace toolkit
