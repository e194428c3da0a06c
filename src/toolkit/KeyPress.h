#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace toolkit {

// A key-press handler gets the typed character as a 16-bit code (8 Backspace, 13 Enter,
// 127 Delete, else the character) and may change it: 0 drops the key, another code replaces it.
using KeyPressHandler = std::function<void(char16_t &keyAscii)>;

// Routes the key presses of a text box, combo box (its edit part), masked box or date picker to
// the handler, through the handler boundary (toolkit::runHandler).
void onKeyPress(QWidget *widget, KeyPressHandler handler);

} // namespace toolkit
