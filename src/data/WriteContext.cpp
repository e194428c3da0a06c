#include "data/WriteContext.h"

#include <utility>

namespace data {

namespace {
thread_local WriteContext g_current; // each thread its own: a clerk per thread in a test
}

const WriteContext &writeContext() {
    return g_current;
}

WriteContextScope::WriteContextScope(WriteContext context)
    : m_previous(std::exchange(g_current, std::move(context))) {}

WriteContextScope::~WriteContextScope() {
    g_current = std::move(m_previous);
}

} // namespace data
