#include "MsgBoxCatcher.h"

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
            QTimer::singleShot(0, box, [box] { box->accept(); });
        }
    }
    return QObject::eventFilter(watched, event);
}
