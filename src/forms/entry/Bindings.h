#pragma once

#include <QString>
#include <span>

class QWidget;

namespace forms {

// A column of a register window's table and the control that shows and edits it; for a column
// the save takes as typed, the member of the window's field struct that collects its text.
template <typename Fields> struct Binding {
    const char *column;
    QWidget *control;
    QString Fields::*text = nullptr;
};

// The text a bound control holds: a text box's (a masked box's with its literals) or a combo
// box's.
QString controlText(const QWidget *control);

// The control bound to the column; none when no binding names it.
template <typename Fields>
QWidget *controlOf(std::span<const Binding<Fields>> bindings, const QString &column) {
    for (const Binding<Fields> &b : bindings)
        if (column == QLatin1String(b.column)) return b.control;
    return nullptr;
}

// Each text the save takes as typed, into its member of the fields.
template <typename Fields>
void collectTexts(std::span<const Binding<Fields>> bindings, Fields &fields) {
    for (const Binding<Fields> &b : bindings)
        if (b.text) fields.*(b.text) = controlText(b.control);
}

} // namespace forms
