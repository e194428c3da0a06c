/*
 * Listens to the whole application for message boxes being shown, noting each one in order and
 * then dismissing it, so that a modal box does not hold up a test.
 */
#include "MsgBoxCatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>

MsgBoxCatcher::MsgBoxCatcher() {
    qApp->installEventFilter(this);
}

MsgBoxCatcher::~MsgBoxCatcher() {
    qApp->removeEventFilter(this);
}

QStringList MsgBoxCatcher::texts() const {
    QStringList out;
    for (const Box &b : m_boxes)
        out << b.text;
    return out;
}

bool MsgBoxCatcher::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            m_boxes.push_back({box->text(), box->icon(), box->windowTitle()});
            QAbstractButton *answer =
                m_answer == QMessageBox::NoButton ? nullptr : box->button(m_answer);
            // The reply waits for the event loop, because the box is still being shown here.
            // Passing the box as context drops the reply if it is destroyed first.
            QTimer::singleShot(0, box, [box, answer] {
                if (answer)
                    answer->click();
                else
                    box->accept();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}
