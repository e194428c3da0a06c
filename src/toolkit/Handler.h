#pragma once

#include <QObject>
#include <functional>

namespace toolkit {

// The boundary of every event handler: runs the body; a failure (any exception, the data layer's
// refusals among them) is shown as a warning and nothing escapes to the event loop. Work in a
// write transaction has already been rolled back by then. Returns false when the body failed.
bool runHandler(const std::function<void()> &body);

// Connects a signal to a handler that runs through runHandler; the signal's arguments are
// passed on to the handler.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection on(Sender *sender, Signal signal, QObject *context, Handler handler) {
    return QObject::connect(sender, signal, context,
                            [handler](auto &&...args) { runHandler([&] { handler(args...); }); });
}

} // namespace toolkit
