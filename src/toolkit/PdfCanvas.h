#pragma once

#include "toolkit/PageCanvas.h"
#include "toolkit/Progress.h"

#include <QString>

namespace toolkit {

enum class DirectPdf {
    Written,
    NoStandardFont, // a text needs a font or a character the standard PDF fonts lack
    Failed,         // the file cannot be written
    Cancelled,      // the clerk stopped it
};

// Writes the document as a PDF of our own: texts in the standard PDF fonts whose widths are those
// of the installed metric twins (Helvetica for Liberation Sans and Arial, Times for Liberation
// Serif and Times New Roman, Courier for Liberation Mono and Courier New), in WinAnsiEncoding;
// shapes and rules as paths; each page's content compressed once. Steps the progress a page at a
// time, stopping when it is cancelled. Nothing is left at the path unless it is Written.
DirectPdf writeDirectPdf(const PagedDocument &document, const QString &path, Progress *progress);

} // namespace toolkit
