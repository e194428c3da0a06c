#pragma once

class QWidget;

namespace toolkit {

// Holds a text box (QLineEdit, QPlainTextEdit, or a combo box's text part) to at most maxLength
// characters, whatever way the text comes in: typed, pasted, dropped or set by code. An insertion
// that would pass the limit is cut to fit; in a multi-line box the clerk is told so, once the edit
// is over. 0 sets no limit.
void limitLength(QWidget *box, int maxLength);

} // namespace toolkit
