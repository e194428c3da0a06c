#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace toolkit {

// A key-press handler gets the typed character as a 16-bit code (8 Backspace, 13 Enter, 27
// Escape, 3/22/24 Ctrl+C/V/X, else the character) and may change it: 0 drops the key, another
// code replaces it. Editing keys (arrows, Home/End, Delete, Ctrl+A/Z...) never reach it.
using KeyPressHandler = std::function<void(char16_t &keyAscii)>;

// How a paste (by key, menu or middle button) or a drop gets into the box: handed over one
// character at a time as if typed, or as it is.
enum class Pasted { AsTyped, Unfiltered };

// Routes the key presses of a text box, combo box (its edit part), masked box or date picker to
// the handler, through the handler boundary (toolkit::runHandler). Text that arrives otherwise
// (input-method commits, and paste by any route and drops unless Pasted::Unfiltered) is handed
// over one character at a time, as if typed: what the handler refuses is left out, and each
// message shows once per insertion. A line break in such a text arrives as a blank; an Enter
// whose handler moved the focus on goes no further. A box's length limit holds either way.
void onKeyPress(QWidget *widget, KeyPressHandler handler, Pasted pasted = Pasted::AsTyped);

} // namespace toolkit
