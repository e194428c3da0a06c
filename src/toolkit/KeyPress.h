#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace toolkit {

// A key-press handler gets the typed character as a 16-bit code (8 Backspace, 13 Enter, 27
// Escape, 3/22/24 Ctrl+C/V/X, else the character) and may change it: 0 drops the key, another
// code replaces it. Editing keys (arrows, Home/End, Delete, Ctrl+A/Z...) never reach it.
using KeyPressHandler = std::function<void(char16_t &keyAscii)>;

// Routes the key presses of a text box, combo box (its edit part), masked box or date picker to
// the handler, through the handler boundary (toolkit::runHandler). Text that arrives otherwise
// (input-method commits, paste by any route, drops) is handed over one character at a time, as
// if typed: what the handler refuses is left out, and each message shows once per insertion.
// A line break in such a text arrives as a blank; an Enter whose handler moved the focus on
// goes no further.
void onKeyPress(QWidget *widget, KeyPressHandler handler);

} // namespace toolkit
