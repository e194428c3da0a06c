/*
 * Puts text into a widget by one of several routes, using synthetic Qt events. The two key routes
 * and the menu route fill the clipboard first and then trigger a paste, so they replace what the
 * clipboard held. The input method and drop routes carry the text in the event itself and leave
 * the clipboard alone.
 */
#include "Insertion.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

namespace {

// Where the mouse events of the box land: the text part of a combo, the viewport of a memo.
QWidget *mouseTarget(QWidget *box) {
    // A combo must be editable here, since lineEdit() is null for one that is not.
    if (auto *combo = qobject_cast<QComboBox *>(box)) return combo->lineEdit();
    if (auto *area = qobject_cast<QAbstractScrollArea *>(box)) return area->viewport();
    return box;
}

void menuPaste(QWidget *box) {
    QWidget *target = mouseTarget(box);
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QMenu *menu = nullptr;
    // The popup may appear only after events are processed, so this retries. A failed check
    // returns from this helper alone, and the calling test function carries on.
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    // Qt's standard menus put the shortcut after a tab in the action's text, so matching that
    // ending finds the paste action whatever language the label is in.
    const QString key =
        u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    QAction *paste = nullptr;
    for (QAction *action : menu->actions())
        if (action->text().endsWith(key)) paste = action;
    QVERIFY(paste && paste->isEnabled());
    paste->trigger();
    menu->close();
}

} // namespace

void insertText(QWidget *box, Insertion way, const QString &text) {
    switch (way) {
    case Insertion::CtrlV:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        break;
    case Insertion::ShiftInsert:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        break;
    case Insertion::MenuPaste:
        QGuiApplication::clipboard()->setText(text);
        menuPaste(box);
        break;
    case Insertion::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
        break;
    }
    case Insertion::Drop: {
        // The mime data stays owned by this block, and both events only point to it.
        QMimeData dragged;
        dragged.setText(text);
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(mouseTarget(box), &enter);
        QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(mouseTarget(box), &drop);
        break;
    }
    }
}

const char *nameOf(Insertion way) {
    switch (way) {
    case Insertion::CtrlV:
        return "Ctrl+V";
    case Insertion::ShiftInsert:
        return "Shift+Insert";
    case Insertion::MenuPaste:
        return "menu paste";
    case Insertion::InputMethod:
        return "input method";
    case Insertion::Drop:
        return "drop";
    }
    return "";
}
