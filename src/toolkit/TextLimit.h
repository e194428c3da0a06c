#pragma once

class QWidget;

namespace toolkit {

// Holds a text box (QLineEdit, QPlainTextEdit, or a combo box's text part) to at most maxLength
// characters, whatever way the text comes in: typed, pasted, dropped or set by code. An insertion
// that would pass the limit is cut to fit; in a multi-line box the clerk is told so, once the edit
// is over. 0 sets no limit.
void limitLength(QWidget *box, int maxLength);

// How many more characters the text box takes in place of its selection, or -1 when it has no
// limit; and the clerk told that an insertion into it was cut to fit (a multi-line box only).
// For the input path, which hands an insertion over one character at a time.
int roomLeft(const QWidget *box);
void tellCut(QWidget *box);

} // namespace toolkit
