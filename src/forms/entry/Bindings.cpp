/*
 * Reads a bound control's text by its runtime type; a null pointer or another kind of widget gives
 * an empty string.
 */
#include "forms/entry/Bindings.h"

#include "toolkit/ComboBox.h"

#include <QLineEdit>

namespace forms {

QString controlText(const QWidget *control) {
    if (const auto *combo = qobject_cast<const toolkit::ComboBox *>(control)) return combo->text();
    if (const auto *box = qobject_cast<const QLineEdit *>(control)) return box->text();
    return {};
}

} // namespace forms
