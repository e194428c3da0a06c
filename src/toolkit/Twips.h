#pragma once

#include <QRect>

namespace toolkit {

// Window layouts are given in twips (1/1440 inch); at 96 dpi 15 twips make one pixel.
constexpr int twips(int value) {
    return value / 15;
}
constexpr QRect twips(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace toolkit
