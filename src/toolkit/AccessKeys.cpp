#include "toolkit/AccessKeys.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShortcut>

namespace toolkit {

void keepAccessKey(QAbstractButton *keeper, std::initializer_list<QAbstractButton *> others) {
    const QKeySequence key = QKeySequence::mnemonic(keeper->text());
    for (QAbstractButton *other : others)
        if (QKeySequence::mnemonic(other->text()) == key) other->setShortcut(QKeySequence());
}

void accessKeyOutsideWindows(QAbstractButton *button, QMdiArea *area) {
    const QKeySequence key = QKeySequence::mnemonic(button->text());
    button->setShortcut(QKeySequence());
    auto *shortcut = new QShortcut(key, button->window());
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::animateClick);
    QObject::connect(area, &QMdiArea::subWindowActivated, shortcut,
                     [shortcut](QMdiSubWindow *active) { shortcut->setEnabled(!active); });
}

} // namespace toolkit
