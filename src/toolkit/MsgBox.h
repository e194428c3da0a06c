#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace toolkit {

enum class MsgIcon { Information, Warning };

// The program's one message box: modal, titled "Caixolo", one OK button.
void MsgBox(const QString &text, MsgIcon icon = MsgIcon::Information, QWidget *parent = nullptr);

// A modal question titled "Caixolo" with the buttons "Sim" (the default) and "Não". Returns
// whether "Sim" was pressed.
bool AskYesNo(const QString &text, QWidget *parent = nullptr);

// While one lives, a text already shown during its life is not shown again: an insertion of many
// characters warns once for all its refused characters.
class EachMessageOnce {
public:
    EachMessageOnce();
    ~EachMessageOnce();
    EachMessageOnce(const EachMessageOnce &) = delete;
    EachMessageOnce &operator=(const EachMessageOnce &) = delete;

private:
    EachMessageOnce *m_outer;
    QStringList m_shown;
    friend void MsgBox(const QString &, MsgIcon, QWidget *);
};

} // namespace toolkit
