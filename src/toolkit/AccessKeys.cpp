/*
 * Decides which button an access key or Enter presses, through event filters and shortcuts owned
 * by a button, its window or the application. The access key functions read the mnemonic from the
 * button's text when called, so the text must be set before: QAbstractButton::setText sets the
 * shortcut anew.
 */
#include "toolkit/AccessKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace toolkit {

namespace {

// The keeper's enabled state hands the shared key over; a press by the key focuses the button.
class SharedAccessKey : public QObject {
public:
    SharedAccessKey(QAbstractButton *keeper, QList<QAbstractButton *> sharing)
        : QObject(keeper), m_keeper(keeper), m_key(QKeySequence::mnemonic(keeper->text())) {
        for (QAbstractButton *other : sharing)
            m_sharing << other;
        for (QAbstractButton *button : sharing + QList<QAbstractButton *>{keeper})
            button->installEventFilter(this);
        // The keeper may be disabled already, and no EnabledChange would tell of that.
        handOver();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange && watched == m_keeper) handOver();
        if (event->type() == QEvent::Shortcut) {
            auto *button = static_cast<QAbstractButton *>(watched);
            if (button->isEnabled() && button->focusPolicy() != Qt::NoFocus)
                button->setFocus(Qt::ShortcutFocusReason);
        }
        // The event goes on to the button, which presses itself after the focus has moved.
        return false;
    }

private:
    void handOver() {
        // The others get an empty sequence while the keeper is enabled, as Qt reports a shortcut
        // held by two enabled buttons as ambiguous and clicks neither. One deleted before the
        // keeper is null here.
        for (QAbstractButton *other : m_sharing)
            if (other) other->setShortcut(m_keeper->isEnabled() ? QKeySequence() : m_key);
    }

    QAbstractButton *m_keeper;
    QKeySequence m_key;
    QList<QPointer<QAbstractButton>> m_sharing;
};

} // namespace

void keepAccessKey(QAbstractButton *keeper, std::initializer_list<QAbstractButton *> others) {
    const QKeySequence key = QKeySequence::mnemonic(keeper->text());
    QList<QAbstractButton *> sharing;
    for (QAbstractButton *other : others)
        if (QKeySequence::mnemonic(other->text()) == key) sharing << other;
    new SharedAccessKey(keeper, sharing);
}

void accessKeyOutsideWindows(QAbstractButton *button, QMdiArea *area) {
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    // Otherwise the button would still answer to the key while a window is active.
    button->setShortcut(QKeySequence());
    auto *shortcut = new QShortcut(key, button->window());
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::animateClick);
    // The signal carries null when no window is active any more; until the first signal the
    // shortcut is enabled.
    QObject::connect(area, &QMdiArea::subWindowActivated, shortcut,
                     [shortcut](QMdiSubWindow *active) { shortcut->setEnabled(!active); });
}

namespace {

class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the keypad carries KeypadModifier, so that one is let through; Ctrl+Enter and
        // the like are left alone.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->isEnabled()) return false; // keys go to the focused widget
        button->animateClick();
        // Consumed, so that the key neither presses the button again nor travels up to a dialog's
        // default button.
        return true;
    }
};

} // namespace

void enterPressesFocusedButtons(QApplication &app) {
    const QString name = QStringLiteral("EnterPressesButtons");
    if (app.findChild<QObject *>(name, Qt::FindDirectChildrenOnly)) return; // once
    auto *filter = new EnterPressesButtons(&app);
    filter->setObjectName(name);
    app.installEventFilter(filter);
}

} // namespace toolkit
