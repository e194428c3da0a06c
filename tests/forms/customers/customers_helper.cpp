/*
 * Drives the real customer form for the tests. The constructor loads, shows and activates the
 * window; the other methods find controls by object name through get, which ends the run when a
 * name is missing. The QVERIFY2 and QCOMPARE checks in click and pick return only from the helper,
 * so the calling test goes on with its failure recorded. After close the window pointer is null
 * and no control may be asked for.
 */
#include "customers_helper.h"

#include "toolkit/ComboBox.h"
#include "toolkit/MaskedEdit.h"

#include <QAbstractItemView>
#include <QApplication>

CustomersWindow::CustomersWindow() : m_window(std::make_unique<frmCustomers>()) {
    // The unique_ptr owns the form; deletion on close would free it a second time.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->Form_Load();
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    if (!QTest::qWaitForWindowActive(m_window.get())) qWarning("customer window not active");
}

CustomersWindow::~CustomersWindow() = default;

void CustomersWindow::close() {
    m_window->close();
    m_window.reset();
}

toolkit::ComboBox *CustomersWindow::combo(const char *name) const {
    return get<toolkit::ComboBox>(name);
}

toolkit::MaskedEdit *CustomersWindow::masked(const char *name) const {
    return get<toolkit::MaskedEdit>(name);
}

QString CustomersWindow::text(const char *name) const {
    QWidget *w = get(name);
    if (auto *c = qobject_cast<toolkit::ComboBox *>(w)) return c->text();
    if (auto *l = qobject_cast<QLineEdit *>(w)) return l->text();
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    qFatal("no text in %s", name);
}

QString CustomersWindow::focusName() const {
    QWidget *f = m_window->focusWidget();
    // Focus may sit on an unnamed inner widget, so climb to the nearest named ancestor.
    while (f && f->objectName().isEmpty())
        f = f->parentWidget();
    return f ? f->objectName() : QString();
}

void CustomersWindow::click(const char *button) const {
    auto *b = get<QAbstractButton>(button);
    // Qt ignores click() on a disabled button, so without this check the press would be lost
    // unnoticed.
    QVERIFY2(b->isEnabled(), button);
    b->click();
}

QString CustomersWindow::buttons() const {
    QStringList on;
    for (const char *name : {"cmdAdd", "cmdSave", "cmdCancel", "cmdEdit", "cmdDelete", "cmdQuit"})
        if (enabled(name)) on << get<QAbstractButton>(name)->text();
    return on.join(QLatin1Char(' '));
}

void CustomersWindow::pick(const char *name, const QString &entry) const {
    toolkit::ComboBox *c = combo(name);
    const int index = c->findText(entry);
    QVERIFY2(index >= 0, qPrintable(entry));
    c->showPopup();
    QAbstractItemView *view = c->view();
    // Return on the open list commits the entry as a user would; setting the combo's index
    // directly would bypass that.
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(c->text(), entry);
}

// Leaves txtCustomerID and txtDateJoined as the window set them.
void CustomersWindow::fillValid(const QString &opening, const QString &accountType) const {
    box("txtFirstName")->setText(QStringLiteral("ANA"));
    box("txtLastName")->setText(QStringLiteral("SOUSA"));
    combo("cboContactTitle")->setText(QStringLiteral("Sra."));
    box("txtIDNO")->setText(QStringLiteral("87654321"));
    box("txtAccountNo")->setText(QStringLiteral("AC-77"));
    box("txtAddress")->setText(QStringLiteral("Rua B, 2"));
    box("txtPostalCode")->setText(QStringLiteral("54321"));
    box("txtLocation")->setText(QStringLiteral("PORTO"));
    masked("txtPhoneNo")->setText(QStringLiteral("(021)-98765432"));
    masked("txtMobileNo")->setText(QStringLiteral("(0912)-(654321)"));
    box("txtEmail")->setText(QStringLiteral("ana@x.pt"));
    box("txtOpeningBal")->setText(opening);
    combo("cboAccType")->setText(accountType);
}

void typeText(QWidget *widget, const QString &text) {
    for (const QChar ch : text) {
        // keyClicks handles ASCII only. Other letters go as a key event with the uppercase code as
        // key and the letter itself as text: "ã" (U+00E3) is sent with key U+00C3.
        if (ch.unicode() < 128)
            QTest::keyClicks(widget, QString(ch));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch),
                                {});
    }
}
