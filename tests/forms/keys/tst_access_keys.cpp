/*
 * Checks what Alt+S does in the customer, deposit and withdrawal windows, where two buttons share
 * that key. The first test opens each window with nothing to save and expects the key to close it.
 * The second fills in a deposit by keyboard and mouse and saves it with the focus still in the
 * last box typed in. Both need an active window, since Qt delivers shortcuts only there.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "forms/customers/frmCustomers.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "toolkit/ComboBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>

namespace {

// Wraps the making of a window in one function type, so that different window classes fit the same
// data column. The caller owns the window returned.
template <typename Window> std::function<QWidget *()> opener() {
    return [] {
        auto *w = new Window;
        w->Form_Load();
        return w;
    };
}

void showActive(QWidget *w) {
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// Alt+S where the focus is, as the clerk presses it.
void altS(QWidget *w) {
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_S, Qt::AltModifier);
}

// Moving the focus first lets the box just left handle its loss of focus, as it does for a clerk.
void typeInto(QWidget *box, const char *text) {
    box->setFocus();
    QTest::keyClicks(box, text);
}

} // namespace

// Alt+S is the key of "&Salvar" while it can save and of "&Sair" while it cannot; a save reached
// by it sees what the box the focus was in holds.
class tst_access_keys : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void alt_s_reaches_sair_while_salvar_is_disabled_data();
    void alt_s_reaches_sair_while_salvar_is_disabled();
    void alt_s_saves_the_other_mode_typed();
};

void tst_access_keys::alt_s_reaches_sair_while_salvar_is_disabled_data() {
    QTest::addColumn<std::function<QWidget *()>>("open");
    QTest::newRow("Clientes") << opener<frmCustomers>();
    QTest::newRow("Depositos") << opener<frmDeposits>();
    QTest::newRow("Saques") << opener<frmWithdrawal>();
}

void tst_access_keys::alt_s_reaches_sair_while_salvar_is_disabled() {
    QFETCH(std::function<QWidget *()>, open);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    MsgBoxCatcher boxes;
    // Becomes null if the window deletes itself on closing, which keeps the check and the delete
    // below valid either way.
    QPointer<QWidget> w = open();
    showActive(w);
    QVERIFY(!w->findChild<QPushButton *>("cmdSave")->isEnabled());
    altS(w);
    // Closing may wait for the event loop, so the state is polled; hidden and deleted both count
    // as closed.
    QTRY_VERIFY(!w || !w->isVisible());
    QCOMPARE(boxes.count(), 0);
    delete w;
}

// The mode is typed last and no other control takes the focus before the save. The narration is
// "pix" in small letters, so a stored "PIX" can only be the mode.
void tst_access_keys::alt_s_saves_the_other_mode_typed() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    MsgBoxCatcher boxes;
    frmDeposits w;
    w.Form_Load();
    showActive(&w);
    w.findChild<QPushButton *>("cmdDeposit")->click();
    auto *customer = w.findChild<toolkit::ComboBox *>("cboCustomerNo");
    customer->setFocus();
    QTest::keyClicks(customer, "2004001");
    QTest::keyClick(customer, Qt::Key_Return);
    typeInto(w.findChild<QPlainTextEdit *>("txtNarration"), "pix");
    typeInto(w.findChild<QLineEdit *>("txtAmountDeposited"), "250");
    QTest::mouseClick(w.findChild<QRadioButton *>("optOthers"), Qt::LeftButton);
    QCOMPARE(w.focusWidget(), w.findChild<QLineEdit *>("txtOther"));
    QTest::keyClicks(w.focusWidget(), "PIX");

    altS(&w);
    QTRY_COMPARE(db.count("tblDeposits"), 1);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(db.scalar("SELECT Mode FROM tblDeposits").toString(), QString("PIX"));
    QCOMPARE(db.scalar("SELECT Mode FROM tblTransactions").toString(), QString("PIX"));
}

QTEST_MAIN(tst_access_keys)
#include "tst_access_keys.moc"
