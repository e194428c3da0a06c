/*
 * Lets the posting tests work a window as a clerk does and read back what it shows and writes.
 * Controls are looked up by object name, and one that is not found ends the program through
 * control(), so callers need no null checks. Keys go to the widget that would receive them, which
 * for a combo may be its open completion list. The readers turn lists, focus and table rows into
 * plain strings that a test can compare whole.
 */
#include "postings_helper.h"

#include "toolkit/ComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

QLineEdit *box(QWidget *window, const char *name) {
    return control<QLineEdit>(window, name);
}
QPushButton *buttonOf(QWidget *window, const char *name) {
    return control<QPushButton>(window, name);
}
toolkit::ComboBox *customers(QWidget *window) {
    return control<toolkit::ComboBox>(window, "cboCustomerNo");
}
QPlainTextEdit *narration(QWidget *window) {
    return control<QPlainTextEdit>(window, "txtNarration");
}
QString balanceShown(QWidget *window) {
    return control<QLabel>(window, "lblBalance")->text();
}

void showActive(QWidget *window) {
    window->show();
    QApplication::setActiveWindow(window);
    // qFatal ends the whole program, so no test goes on typing into a window without focus.
    if (!QTest::qWaitForWindowActive(window)) qFatal("window did not become active");
}

// keyClick takes a plain char, so letters beyond ASCII are sent as key events with their own text.
// For "ç" the key is that of the capital "Ç", and the text stays "ç".
void typeInto(QWidget *widget, const QString &text) {
    for (QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                {});
    }
}

void pick(toolkit::ComboBox *combo, const QString &entry) {
    combo->showPopup();
    const int row = combo->findText(entry);
    if (row < 0) qFatal("no entry %s", qPrintable(entry));
    // This only marks the row; the Return sent to the list is what chooses it.
    combo->view()->setCurrentIndex(combo->model()->index(row, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
}

QStringList listed(toolkit::ComboBox *combo) {
    // The model may load its rows in parts, and count() sees only those loaded so far.
    while (combo->model()->canFetchMore({}))
        combo->model()->fetchMore({});
    QStringList entries;
    for (int row = 0; row < combo->count(); ++row)
        entries << combo->itemText(row);
    return entries;
}

namespace {

// Asked again for each key, because the first letter typed may open the list that must receive the
// second.
QWidget *keysTarget(toolkit::ComboBox *combo) {
    QWidget *popup = QApplication::activePopupWidget();
    return popup ? popup : combo;
}

} // namespace

void typeIntoCombo(toolkit::ComboBox *combo, const QString &text) {
    for (QChar ch : text)
        QTest::keyClick(keysTarget(combo), ch.toLatin1());
}

void keyIntoCombo(toolkit::ComboBox *combo, Qt::Key key) {
    QTest::keyClick(keysTarget(combo), key);
}

QStringList offered(toolkit::ComboBox *combo) {
    const auto *completer = combo->findChild<QCompleter *>();
    if (!completer || !completer->popup()->isVisible()) return {};
    QStringList entries;
    // The popup's model holds only the entries that match the text, not the combo's full list.
    const QAbstractItemModel *model = completer->popup()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        entries << model->index(row, 0).data().toString();
    return entries;
}

QString focusName(QWidget *window) {
    QWidget *focus = window->focusWidget();
    // The edit part of a combo box or date picker stands for its control.
    while (focus && focus->objectName().isEmpty())
        focus = focus->parentWidget();
    return focus ? focus->objectName() : QString();
}

QString fieldLabel(QWidget *window, int index) {
    const auto *label = window->findChild<QLabel *>(QStringLiteral("lblFieldLabel_%1").arg(index));
    return label ? label->text() : QString();
}

// The focus chain is a ring, so the walk ends on coming back to the first control. A name that is
// not met is left out, which shows up as a shorter list; the names given must not be empty.
QStringList focusChain(QWidget *window, const QStringList &names) {
    QStringList chain;
    QWidget *const first = control<QWidget>(window, names.front());
    QWidget *w = first;
    do {
        if (names.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return chain;
}

// The leading letter tells the tables apart: a balance of 1500 for 2004001 reads
// "B|2004001|15000000".
QStringList bookRows(TestDatabase &db) {
    QStringList out;
    for (const char *sql :
         {"SELECT 'D|'||TransactionID||'|'||CustomerID||'|'||AccountNo||'|'||Narration||'|'||"
          "AmountDeposited||'|'||Mode||'|'||CheckNO||'|'||Dated FROM tblDeposits",
          "SELECT 'W|'||TransactionID||'|'||CustomerID||'|'||AccountNo||'|'||Narration||'|'||"
          "AmountWithdrawn||'|'||Dated FROM tblWithdrawals",
          "SELECT 'T|'||CustomerID||'|'||AccountNo||'|'||Narration||'|'||CheckNO||'|'||Dated||"
          "'|'||Debit||'|'||Mode||'|'||Credit||'|'||Balance FROM tblTransactions ORDER BY Code",
          "SELECT 'B|'||CustomerID||'|'||Balance FROM tblBalances ORDER BY CustomerID"})
        for (const QVariant &v : db.column(sql))
            out << v.toString();
    return out;
}
