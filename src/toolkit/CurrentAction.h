#pragma once

#include <QString>

namespace toolkit {

// What the clerk is doing while a handler runs: the window (its class name) and the control or
// command that started it. The data layer records it with every row a write changes.
struct Action {
    QString window;
    QString action;
};

// The action of the innermost running handler on this thread; empty outside any.
const Action &currentAction();

// Makes an action current for its lifetime, restoring the one before.
class ActionScope {
public:
    explicit ActionScope(Action action);
    ~ActionScope();
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

private:
    Action m_previous;
};

} // namespace toolkit
