#pragma once

#include <QString>

namespace data {

// What the clerk is doing while a write runs: the window (its class name) and the control or
// command that started it. The history records it with every row a write changes.
struct WriteContext {
    QString window;
    QString action;
};

// The context of this thread's writes: the innermost scope's; empty outside any.
const WriteContext &writeContext();

// Makes a context current for its lifetime, restoring the one before.
class WriteContextScope {
public:
    explicit WriteContextScope(WriteContext context);
    ~WriteContextScope();
    WriteContextScope(const WriteContextScope &) = delete;
    WriteContextScope &operator=(const WriteContextScope &) = delete;

private:
    WriteContext m_previous;
};

} // namespace data
