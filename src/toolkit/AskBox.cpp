/*
 * Asks a modal yes-or-no question, placed over the active window when no parent is given, with
 * "Sim" as the default that Enter presses.
 */
#include "toolkit/AskBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace toolkit {

bool askYesNo(const QString &text, QWidget *parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Caixolo"), text, QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("AskBox"));
    QPushButton *yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // Closing the box without pressing "Sim" counts as no.
    return box.clickedButton() == yes;
}

} // namespace toolkit
