#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

// A control of a window's layout: made on its container with the given constructor arguments,
// named and placed.
template <typename Control, typename... Args>
Control *placed(QWidget *container, const char *name, QRect place, Args &&...args) {
    auto *control = new Control(std::forward<Args>(args)..., container);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    return control;
}
