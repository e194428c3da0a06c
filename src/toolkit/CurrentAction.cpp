#include "toolkit/CurrentAction.h"

#include <utility>

namespace toolkit {

namespace {
thread_local Action g_current; // each thread its own: a clerk per thread in a test
}

const Action &currentAction() {
    return g_current;
}

ActionScope::ActionScope(Action action) : m_previous(std::exchange(g_current, std::move(action))) {}

ActionScope::~ActionScope() {
    g_current = std::move(m_previous);
}

} // namespace toolkit
