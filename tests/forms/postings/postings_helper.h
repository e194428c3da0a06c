#pragma once

#include "TestDatabase.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtTest>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace toolkit {
class ComboBox;
}

// The control of that name in the window; fails the test when there is none.
template <typename T> T *control(QWidget *window, const QString &name) {
    T *found = window->findChild<T *>(name);
    if (!found) qFatal("no control %s", qPrintable(name));
    return found;
}

// The posting windows' controls by name, and the balance they show.
QLineEdit *box(QWidget *window, const char *name);
QPushButton *buttonOf(QWidget *window, const char *name);
toolkit::ComboBox *customers(QWidget *window);
QPlainTextEdit *narration(QWidget *window);
QString balanceShown(QWidget *window);

// Shows the window and waits until it holds the focus.
void showActive(QWidget *window);
// Types the text key by key into the widget with the focus-independent key events, accented
// letters included.
void typeInto(QWidget *widget, const QString &text);
// Picks the entry from the combo's list as the clerk does: open the list, choose, Return.
void pick(toolkit::ComboBox *combo, const QString &entry);
// The entries of the combo's list, read to its end as scrolling down the list reads them.
QStringList listed(toolkit::ComboBox *combo);
// Types into the combo where the keys of a real keyboard go: to the list of completions while it
// is open, else to the combo.
void typeIntoCombo(toolkit::ComboBox *combo, const QString &text);
void keyIntoCombo(toolkit::ComboBox *combo, Qt::Key key);
// The completions the combo offers under its text; none while their list is closed.
QStringList offered(toolkit::ComboBox *combo);
// The control that holds (or, once the window is active again, will hold) the window's focus.
QString focusName(QWidget *window);
// The caption of lblFieldLabel(index), or "" when the window has no label of that index.
QString fieldLabel(QWidget *window, int index);
// The windows' names in their focus chain, starting at the first one given, as many as given.
QStringList focusChain(QWidget *window, const QStringList &names);

// The rows of the voucher tables, the ledger and the balances, as text, to see what was written.
QStringList bookRows(TestDatabase &db);
