#pragma once

#include <QWidget>

// A control of the interest window by its name.
template <typename T> T *child(QWidget &w, const char *name) {
    auto *c = w.findChild<T *>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}
