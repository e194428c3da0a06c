#include "toolkit/FreeWindow.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace toolkit {

namespace {
QPointer<QWidget> g_frame;
}

void setFrame(QWidget *frame) {
    g_frame = frame;
}

QWidget *frame() {
    return g_frame;
}

void keepAboveFrame(QWidget &window) {
    if (!g_frame || &window == g_frame) return;
    Qt::WindowFlags hints = window.windowFlags() & ~Qt::WindowType_Mask;
    if (!(hints & Qt::CustomizeWindowHint))
        hints = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    const QPoint at = window.pos();
    window.setParent(g_frame, hints | Qt::Dialog);
    window.move(at);
}

void keepOnScreen(QWidget &window) {
    const QScreen *screen = window.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QSize border = window.frameGeometry().size() - window.size();
    window.resize(window.size().boundedTo(room.size() - border)); // a fixed size stays
    const QRect at = window.frameGeometry();
    window.move(std::max(room.left(), std::min(at.left(), room.right() + 1 - at.width())),
                std::max(room.top(), std::min(at.top(), room.bottom() + 1 - at.height())));
}

} // namespace toolkit
