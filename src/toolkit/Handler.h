#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <stdexcept>

namespace toolkit {

// A box holds what cannot be taken (a date that does not exist): the handler boundary shows the
// message and puts the focus in the box.
class EntryRefused : public std::runtime_error {
public:
    EntryRefused(const QString &message, QWidget *box)
        : std::runtime_error(message.toStdString()), m_box(box) {}
    QWidget *box() const { return m_box; }

private:
    QPointer<QWidget> m_box;
};

// Made as a handler with a sender begins, from its window (class name) and the control's name
// (or the menu command's text), and kept until the handler ends; the program makes it the context
// of the handler's writes (app::giveHandlersWriteContext). None until set.
using HandlerScope =
    std::function<std::shared_ptr<void>(const QString &window, const QString &action)>;
void setHandlerScope(HandlerScope scope);

// The boundary of every event handler: runs the body; a failure (any exception, the data layer's
// refusals among them) is shown as a warning and nothing escapes to the event loop. Work in a
// write transaction has already been rolled back by then; a refused entry gets the focus. Returns
// false when the body failed. With a sender, the body runs as that control's action in its window
// (inside the handler scope), the window being the context or the sender's nearest widget named
// as its class.
bool runHandler(const std::function<void()> &body, const QObject *sender = nullptr,
                const QObject *context = nullptr);

// Connects a signal to a handler that runs through runHandler; the signal's arguments are
// passed on to the handler.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection on(Sender *sender, Signal signal, QObject *context, Handler handler) {
    return QObject::connect(sender, signal, context, [sender, context, handler](auto &&...args) {
        runHandler([&] { handler(args...); }, sender, context);
    });
}

} // namespace toolkit
