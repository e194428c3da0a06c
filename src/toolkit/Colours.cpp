/*
 * Picks colours by their contrast and writes them into widget palettes. Contrast decides between
 * black and white text for a background, and how far a text colour must be moved to read.
 * setTextColour measures against the palette's Window colour when called, so the background must
 * be set before it.
 */
#include "toolkit/Colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace toolkit {

namespace {

// The least contrast WCAG asks for text of normal size.
constexpr double kReadable = 4.5;

double luminance(const QColor &c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mix(const QColor &from, const QColor &to, double share) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// The colour, moved towards white or black (whichever reads better on the background) until it
// reads there.
QColor readableOn(const QColor &text, const QColor &background) {
    const QColor away = contrast(Qt::white, background) > contrast(Qt::black, background)
                            ? QColor(Qt::white)
                            : QColor(Qt::black);
    // White on white moves towards black: step 5 gives about 4.0, step 6 about 5.7 and is
    // returned. The better of black and white reaches at least 4.58 (the root of 21), so step 10
    // reads at the latest.
    for (int step = 0; step <= 10; ++step) {
        const QColor c = mix(text, away, step / 10.0);
        if (contrast(c, background) >= kReadable) return c;
    }
    return away;
}

} // namespace

// The order of the colours does not matter: black and white give 1.05 / 0.05 = 21, equal colours
// 1.
double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void setBackground(QWidget &widget, const QColor &background) {
    const bool light = contrast(Qt::black, background) >= contrast(Qt::white, background);
    const QColor text = light ? QColor(Qt::black) : QColor(Qt::white);
    QPalette p(light ? QColor(239, 239, 239) : background.lighter(160), background);
    const QPalette desktop = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(role, desktop.color(role));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(role, text);
    // The disabled colours come after the loop above, which writes every colour group and would
    // overwrite them.
    const QColor muted = mix(text, background, 0.45);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Active, QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Inactive, QPalette::PlaceholderText, muted);
    widget.setPalette(p);
    widget.setAutoFillBackground(true);
}

void setTextColour(QWidget &widget, const QColor &text) {
    QPalette p = widget.palette();
    p.setColor(QPalette::WindowText, readableOn(text, p.color(QPalette::Window)));
    widget.setPalette(p);
}

// Both roles are set in every colour group, so a disabled box keeps these colours too.
void setBoxTextColour(QWidget &box, const QColor &text) {
    QPalette p = box.palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, text);
    box.setPalette(p);
}

} // namespace toolkit
