/*
 * Shows a busy cursor and a note during a blocking wait; repeated calls share one note, and a zero
 * timer removes both when events run again.
 */
#include "toolkit/WaitNote.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace toolkit {

void showWaitNote() {
    static QPointer<QLabel> note;
    if (note) return; // already on show for this wait
    note = new QLabel(QStringLiteral("Aguardando o banco de dados, em uso por outro programa..."),
                      QApplication::activeWindow(), Qt::ToolTip);
    note->setObjectName(QStringLiteral("WaitNote"));
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setMargin(8);
    note->adjustSize();
    if (QWidget *window = QApplication::activeWindow())
        note->move(window->mapToGlobal(window->rect().center()) - note->rect().center());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    note->show();
    // Painted at once, because the caller keeps the event loop from delivering the paint event.
    note->repaint();
    QTimer::singleShot(0, note, [] {
        QApplication::restoreOverrideCursor();
        note->close();
    });
}

} // namespace toolkit
