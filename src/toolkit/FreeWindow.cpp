/*
 * Ties free-standing windows to one frame and fits them to their screen. The frame sits in a
 * guarded pointer that setFrame fills and keepAboveFrame reads. keepOnScreen does not use the
 * frame: it first lets scrollInside wrap an oversized fixed window, then shrinks and moves the
 * result.
 */
#include "toolkit/FreeWindow.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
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
    // setParent moves the window to its parent's origin and hides it, so the position is put back
    // and a hidden window must be shown again.
    const QPoint at = window.pos();
    window.setParent(g_frame, hints | Qt::Dialog);
    window.move(at);
}

namespace {

// A window of a fixed size, laid out by hand, that is larger than the room: its controls go into
// a scroll area that fills it, in the same order for the Tab key, and it can be made as small as
// the room, scrolling to the control that takes the focus.
void scrollInside(QWidget &window, const QSize &room) {
    const QSize whole = window.size();
    // A second call stops here, because the first one gives the window a layout.
    if (window.layout() || window.minimumSize() != window.maximumSize() ||
        (whole.width() <= room.width() && whole.height() <= room.height()))
        return;
    // Read before the controls move, since changing parent takes them out of this window's focus
    // chain.
    QList<QWidget *> tabOrder;
    for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
        tabOrder << w;
    auto *content = new QWidget;
    content->setFixedSize(whole);
    for (QWidget *control : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) continue;
        // Only controls hidden explicitly stay hidden; others may merely be waiting for the window
        // to be shown.
        const bool hidden = control->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                            control->testAttribute(Qt::WA_WState_Hidden);
        control->setParent(content);
        control->setVisible(!hidden);
    }
    auto *scroll = new QScrollArea(&window);
    scroll->setObjectName(QStringLiteral("scrWindow"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    QObject::connect(qApp, &QApplication::focusChanged, scroll,
                     [scroll, content](QWidget *, QWidget *now) {
                         if (now && content->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
                     });
    const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    window.setMinimumSize(QSize(std::min(whole.width(), 120), std::min(whole.height(), 120)));
    window.setMaximumSize(whole + QSize(bar, bar));
    window.resize(whole.boundedTo(room));
}

} // namespace

void keepOnScreen(QWidget &window) {
    const QScreen *screen = window.screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    // resize() takes the size without the border, while the room must hold the border too.
    const QSize border = window.frameGeometry().size() - window.size();
    scrollInside(window, room.size() - border);
    window.resize(window.size().boundedTo(room.size() - border));
    const QRect at = window.frameGeometry();
    // right() is the last pixel inside, hence the + 1. In a room from 0 to 999, a 300-wide window
    // at 900 moves to 700; a 1200-wide one gets -200, raised to 0.
    window.move(std::max(room.left(), std::min(at.left(), room.right() + 1 - at.width())),
                std::max(room.top(), std::min(at.top(), room.bottom() + 1 - at.height())));
}

} // namespace toolkit
