#include "toolkit/OptionButton.h"

#include "toolkit/Handler.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>

namespace toolkit {

namespace {

// While an arrow key moves the choice: the focus the handler of the chosen option moved to.
struct ArrowChoice {
    bool active = false;
    QPointer<QWidget> focus;
};
ArrowChoice arrowChoice;

bool isArrowKey(const QEvent &event) {
    if (event.type() != QEvent::KeyPress) return false;
    switch (static_cast<const QKeyEvent &>(event).key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Qt clicks the option an arrow key moves to and then gives it the focus: the focus the
// handler chose is given back once the key is done.
class ArrowKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (arrowChoice.active || !isArrowKey(*event)) return false;
        arrowChoice = {true, nullptr};
        watched->event(event);
        arrowChoice.active = false;
        if (arrowChoice.focus) arrowChoice.focus->setFocus();
        return true;
    }
};

} // namespace

void onOptionClick(QAbstractButton *option, QObject *context, std::function<void()> handler) {
    option->installEventFilter(new ArrowKeyFilter(option));
    QObject::connect(option, &QAbstractButton::clicked, context, [option, context, handler] {
        QWidget *const before = option->window()->focusWidget();
        runHandler(handler, option, context);
        QWidget *const after = option->window()->focusWidget();
        if (arrowChoice.active && after != before) arrowChoice.focus = after;
    });
}

} // namespace toolkit
