#include "toolkit/MsgBox.h"

#include <QApplication>
#include <QMessageBox>

namespace toolkit {

void MsgBox(const QString &text, MsgIcon icon, QWidget *parent) {
    QMessageBox box(icon == MsgIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QStringLiteral("Caixolo"), text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MsgBox"));
    box.exec();
}

} // namespace toolkit
