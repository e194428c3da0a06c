#include "app/WindowPlaces.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace app {

namespace {

const QString kFrameKey = QStringLiteral("Main/geometry");

// The key of a child window's place: the class of the window it frames.
QString placeKey(const QMdiSubWindow *child) {
    return QStringLiteral("windows/%1/pos")
        .arg(QLatin1String(child->widget()->metaObject()->className()));
}

} // namespace

WindowPlaces::WindowPlaces(QObject *parent)
    : QObject(parent),
      m_settings(QSettings::UserScope, QStringLiteral("Caixolo"), QStringLiteral("Caixolo")) {}

void WindowPlaces::showFrame(QWidget *frame) {
    if (frame->restoreGeometry(m_settings.value(kFrameKey).toByteArray()))
        frame->show();
    else
        frame->showMaximized();
}

void WindowPlaces::saveFrame(const QWidget *frame) {
    m_settings.setValue(kFrameKey, frame->saveGeometry());
}

void WindowPlaces::follow(QMdiSubWindow *child) {
    const QVariant kept = m_settings.value(placeKey(child));
    if (kept.canConvert<QPoint>()) {
        // Kept inside the area, which may have become smaller since.
        const QSize room = child->mdiArea()->viewport()->size() - child->size();
        const QPoint at = kept.toPoint();
        child->move(std::clamp(at.x(), 0, std::max(0, room.width())),
                    std::clamp(at.y(), 0, std::max(0, room.height())));
    }
    child->installEventFilter(this);
}

bool WindowPlaces::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Move) {
        // A minimised window's place is its icon's, not the window's.
        auto *child = static_cast<QMdiSubWindow *>(watched);
        if (child->widget() && !child->isMinimized() && !child->isMaximized())
            m_settings.setValue(placeKey(child), child->pos());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace app
