#pragma once

#include <QString>

class QWidget;

namespace toolkit {

enum class MsgIcon { Information, Warning };

// The program's one message box: modal, titled "Caixolo", one OK button.
void MsgBox(const QString &text, MsgIcon icon = MsgIcon::Information, QWidget *parent = nullptr);

} // namespace toolkit
