#include "toolkit/MsgBox.h"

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
        innermost->m_shown << text;
    }
    QMessageBox box(icon == MsgIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QStringLiteral("Caixolo"), text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MsgBox"));
    box.exec();
}

} // namespace toolkit
