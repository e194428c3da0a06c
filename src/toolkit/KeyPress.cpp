#include "toolkit/KeyPress.h"

#include "toolkit/Handler.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace toolkit {

namespace {

// The 16-bit code of a key press, or 0 for a key that types nothing (arrows, function keys,
// Tab, shortcuts with Ctrl or Meta): those are not key presses of the box and pass untouched.
char16_t keyCode(const QKeyEvent &event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return 0;
    switch (event.key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Delete:
        return 127;
    default:
        break;
    }
    const QString text = event.text();
    if (text.size() != 1 || !text.at(0).isPrint()) return 0;
    return text.at(0).unicode();
}

Qt::Key keyFor(char16_t code) {
    switch (code) {
    case 8:
        return Qt::Key_Backspace;
    case 13:
        return Qt::Key_Return;
    case 127:
        return Qt::Key_Delete;
    default:
        return Qt::Key(QChar(code).toUpper().unicode());
    }
}

class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject *parent, KeyPressHandler handler)
        : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease) m_passedOn = nullptr;
        if (m_replaying || event->type() != QEvent::KeyPress) return false;
        // A key the edit part let through and ignored (Enter) travels on to its combo box or
        // date picker: it has been handled once already.
        if (event == m_passedOn) {
            m_passedOn = nullptr;
            return false;
        }
        const auto &key = static_cast<const QKeyEvent &>(*event);
        const char16_t typed = keyCode(key);
        if (typed == 0) return false;
        char16_t code = typed;
        if (!runHandler([&] { m_handler(code); })) return true;
        if (code == typed) {
            m_passedOn = event;
            return false;
        }
        if (code != 0) {
            QKeyEvent replacement(QEvent::KeyPress, keyFor(code), key.modifiers(),
                                  QString(QChar(code)), key.isAutoRepeat());
            m_replaying = true;
            QCoreApplication::sendEvent(watched, &replacement);
            m_replaying = false;
        }
        return true;
    }

private:
    KeyPressHandler m_handler;
    bool m_replaying = false;
    const QEvent *m_passedOn = nullptr;
};

} // namespace

void onKeyPress(QWidget *widget, KeyPressHandler handler) {
    auto *filter = new KeyPressFilter(widget, std::move(handler));
    widget->installEventFilter(filter);
    // Keys can reach the edit part of a combo box or a date picker directly (it may hold the
    // focus); the composite forwards the keys it gets by a direct call, which no filter sees.
    if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)) {
        if (auto *edit = widget->findChild<QLineEdit *>()) edit->installEventFilter(filter);
    }
}

} // namespace toolkit
