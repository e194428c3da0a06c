#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

// A control of a window: made on its container with the given constructor arguments, and named.
template <typename Control, typename... Args>
Control *made(QWidget *container, const char *name, Args &&...args) {
    auto *control = new Control(std::forward<Args>(args)..., container);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// A control of a window's layout in twips: made, named and placed.
template <typename Control, typename... Args>
Control *placed(QWidget *container, const char *name, QRect place, Args &&...args) {
    auto *control = made<Control>(container, name, std::forward<Args>(args)...);
    control->setGeometry(place);
    return control;
}
