#pragma once

#include "Harness.h"

#include <QAbstractItemView>
#include <QString>
#include <QWidget>
#include <functional>

class frmTransactions;

// Driving the real windows offscreen inside a child measurement.
namespace bench {

[[noreturn]] void missing(QWidget *window, const char *name);

// The control of that objectName inside the window; exits with a message when it is missing,
// so a window that is not built yet fails its measurement clearly.
template <class T> T *control(QWidget *window, const char *name) {
    T *c = window->findChild<T *>(QString::fromLatin1(name));
    if (!c) missing(window, name);
    return c;
}

// Processes events until done() holds; exits with a message after timeoutSeconds.
void waitUntil(const std::function<bool()> &done, const char *what, double timeoutSeconds = 300);
// Processes what is pending, painting included.
void settle();
// Rows the list view shows.
int rows(QAbstractItemView *view);
// Clicks the header of the list's column (0-based).
void clickHeader(QAbstractItemView *view, int column);

// Opens the transactions browser on the database as the frame does and waits until it lists
// `expected` rows and is painted; *list is its list.
frmTransactions *openBrowser(const QString &database, int expected, QAbstractItemView **list);

// The child measurement of the browser's open: args DATABASE ROWS; extra["rows"] as listed.
Result browserOpened(const QStringList &args);

} // namespace bench
