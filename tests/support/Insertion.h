#pragma once

#include <QMetaType>
#include <QString>

class QWidget;

// The ways a desktop puts text into a box other than typing it key by key.
enum class Insertion { CtrlV, ShiftInsert, MenuPaste, InputMethod, Drop };
Q_DECLARE_METATYPE(Insertion)

// Inserts the text into the box (a line edit, combo box or multi-line box) by that way: through
// the clipboard and the key or the context menu's "Paste", as an input-method commit, or as a
// drop of dragged text. The box should hold the focus for the key ways.
void insertText(QWidget *box, Insertion way, const QString &text);

// "Ctrl+V", "Shift+Insert", ... for row names.
const char *nameOf(Insertion way);
