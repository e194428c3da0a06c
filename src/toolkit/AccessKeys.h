#pragma once

#include <initializer_list>

class QAbstractButton;
class QApplication;
class QMdiArea;

namespace toolkit {

// Where buttons of one window share an access key ("&Salvar" and "&Sair"), the key is the
// keeper's alone: the others lose it, so while the keeper is disabled the key does nothing
// rather than press another button by surprise.
void keepAccessKey(QAbstractButton *keeper, std::initializer_list<QAbstractButton *> others);

// A frame button's access key that works only while no window inside the area is active, so a
// key meant for a window's own button never reaches the frame's.
void accessKeyOutsideWindows(QAbstractButton *button, QMdiArea *area);

// Enter or Return on a focused push button presses it, as Space does, in every window of the
// application.
void enterPressesFocusedButtons(QApplication &app);

} // namespace toolkit
