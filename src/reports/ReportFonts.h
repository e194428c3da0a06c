#pragma once

#include "reports/ReportLayout.h"

#include <QFont>
#include <QRawFont>
#include <QString>

namespace reports {

// The family itself when installed, else its metric twin (Liberation Sans for Arial and
// MS Sans Serif, Liberation Serif for Times New Roman, Liberation Mono or DejaVu Sans Mono for
// Lucida Console).
QString resolveFamily(const QString &family);

// An installed font at the size, weight and style of the report font that has the character the
// report font lacks; null when none has it. Looked up once per font and character.
const QRawFont *fallbackFont(const QRawFont &font, QChar c);

// The font of a layout item, sized in twips (a point is 20 twips) for a painter that draws in
// twips.
QFont reportFont(const FontStyle &style);

} // namespace reports
