/*
 * Shows modal message and question boxes and suppresses repeated messages while a guard object
 * lives. Guards form a stack through m_outer, so they must be destroyed in reverse order of
 * creation; only the innermost one's list is consulted.
 */
#include "toolkit/MsgBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace toolkit {

namespace {
EachMessageOnce *innermost = nullptr;
}

EachMessageOnce::EachMessageOnce() : m_outer(innermost) {
    innermost = this;
}

EachMessageOnce::~EachMessageOnce() {
    innermost = m_outer;
}

void MsgBox(const QString &text, MsgIcon icon, QWidget *parent) {
    if (innermost) {
        if (innermost->m_shown.contains(text)) return;
        // Recorded before exec(), whose event loop may raise the same text again while the box is
        // still open.
        innermost->m_shown << text;
    }
    QMessageBox box(icon == MsgIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QStringLiteral("Caixolo"), text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MsgBox"));
    box.exec();
}

bool AskYesNo(const QString &text, QWidget *parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Caixolo"), text,
                    QMessageBox::Yes | QMessageBox::No,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MsgBox"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box or pressing Escape counts as No, the only button with that role.
    return box.exec() == QMessageBox::Yes;
}

} // namespace toolkit
