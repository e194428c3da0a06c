#pragma once

#include <functional>

class QAbstractButton;
class QObject;

namespace toolkit {

// Connects an option button's Click (chosen by the mouse or by an arrow key) to a handler run
// through toolkit::runHandler. Chosen by an arrow key, the focus ends where the handler put it,
// as after a click, rather than back on the option.
void onOptionClick(QAbstractButton *option, QObject *context, std::function<void()> handler);

} // namespace toolkit
