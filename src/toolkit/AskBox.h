#pragma once

#include <QString>

class QWidget;

namespace toolkit {

// A question in the program's style: modal, titled "Caixolo", with "Sim" and "Não". True for
// "Sim".
bool askYesNo(const QString &text, QWidget *parent = nullptr);

} // namespace toolkit
