#pragma once

#include <initializer_list>

class QAbstractButton;
class QApplication;
class QMdiArea;

namespace toolkit {

// Where buttons of one window share an access key ("&Salvar" and "&Sair"), the key is the
// keeper's while it is enabled, and the others' while it is disabled. Pressing any of them by
// the key moves the focus to it first, as a click does, so the box left behind hears that it
// lost the focus before the button acts.
void keepAccessKey(QAbstractButton *keeper, std::initializer_list<QAbstractButton *> others);

// A frame button's access key that works only while no window inside the area is active, so a
// key meant for a window's own button never reaches the frame's.
void accessKeyOutsideWindows(QAbstractButton *button, QMdiArea *area);

// Enter or Return on a focused push button presses it, as Space does, in every window of the
// application.
void enterPressesFocusedButtons(QApplication &app);

} // namespace toolkit
