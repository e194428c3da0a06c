/*
 * Records progress dialogs through an event filter on the application, which stays installed from
 * construction to destruction. The queries on labels and modality read that record, while the
 * visibility check looks at the live widgets instead.
 */
#include "ProgressWatcher.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>

ProgressWatcher::ProgressWatcher(std::function<void()> onShow) : m_onShow(std::move(onShow)) {
    qApp->installEventFilter(this);
}

ProgressWatcher::~ProgressWatcher() {
    qApp->removeEventFilter(this);
}

QStringList ProgressWatcher::labels() const {
    QStringList out;
    for (const Shown &s : shown)
        out << s.label;
    return out;
}

// True also when no dialog was shown, so check that `shown` is not empty as well.
bool ProgressWatcher::allModal() const {
    for (const Shown &s : shown)
        if (!s.modal) return false;
    return true;
}

bool ProgressWatcher::anyVisible() {
    for (QWidget *w : QApplication::allWidgets())
        if (qobject_cast<QProgressDialog *>(w) && w->isVisible()) return true;
    return false;
}

bool ProgressWatcher::eventFilter(QObject *watched, QEvent *event) {
    auto *dialog = qobject_cast<QProgressDialog *>(watched);
    if (dialog && event->type() == QEvent::Show) {
        // Stored before the hook runs, so the hook already finds this dialog last in `shown`.
        shown.push_back({dialog->labelText(), dialog->maximum(),
                         dialog->windowModality() == Qt::ApplicationModal});
        if (m_onShow) m_onShow();
    }
    return QObject::eventFilter(watched, event);
}
