/*
 * Asks for a password in a modal input dialog and hands back what was typed. An accepted but empty
 * entry comes back as an empty string, distinct from the nullopt of a cancelled dialog, so callers
 * must test the optional itself.
 */
#include "toolkit/PasswordDialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

namespace toolkit {

std::optional<QString> askServerPassword(const QString &server, bool refused) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("dlgServerPassword"));
    dialog.setWindowTitle(QStringLiteral("Caixolo"));
    dialog.setLabelText(
        (refused ? QStringLiteral("O servidor de banco de dados %1 não aceitou a senha. Digite-a "
                                  "de novo:")
                 : QStringLiteral("Senha do servidor de banco de dados %1:"))
            .arg(server));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

} // namespace toolkit
