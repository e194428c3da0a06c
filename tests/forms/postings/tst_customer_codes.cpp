/*
 * Runs one scenario, row by row, against the customer code combos of the deposit, withdrawal,
 * transfer and statement windows. Each row names a window, its combo, the control that shows the
 * picked customer and the text expected there. The test opens the window over a fresh database of
 * three customers, types part of a code, picks a completion with the keys, and then tries a whole
 * code and an unknown one. The transfer window has two rows because it holds two such combos.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/statement/frmStatementPeriod.h"
#include "forms/transfer/frmTransfer.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "postings_helper.h"
#include "toolkit/ComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

// Every window that takes a customer code lists the codes from the index and completes a typed
// one the same way.
class tst_customer_codes : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void every_customer_list_completes_a_typed_code_data();
    void every_customer_list_completes_a_typed_code();

private:
    std::unique_ptr<TestDatabase> db;
};

namespace {

// Returns the base type QWidget so that the branches of the conditional in the test share one
// type. Form_Load has to come before the window is used, as it fills the code list.
template <class Window> std::unique_ptr<QWidget> opened() {
    auto w = std::make_unique<Window>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

} // namespace

void tst_customer_codes::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = std::make_unique<TestDatabase>();
    // Two codes share the start 20040 and the third does not, so typing 20040 must leave out
    // 2014002.
    db->addCustomer("2004001", "ANA", "CC-1", "1500");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
    db->addCustomer("2014002", "EVA", "CC-3", "10");
}

void tst_customer_codes::cleanup() {
    db.reset();
}

void tst_customer_codes::every_customer_list_completes_a_typed_code_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("shown"); // the control that shows the customer picked
    QTest::addColumn<QString>("showing");

    QTest::newRow("deposit") << "frmDeposits"
                             << "cboCustomerNo"
                             << "txtAccountNo"
                             << "CC-2";
    QTest::newRow("withdrawal") << "frmWithdrawal"
                                << "cboCustomerNo"
                                << "txtAccountNo"
                                << "CC-2";
    QTest::newRow("transfer, from") << "frmTransfer"
                                    << "cboFromCustomer"
                                    << "lblFromCustomer"
                                    << "RUI Silva — saldo 300";
    QTest::newRow("transfer, to") << "frmTransfer"
                                  << "cboToCustomer"
                                  << "lblToCustomer"
                                  << "RUI Silva — saldo 300";
    QTest::newRow("statement") << "frmStatementPeriod"
                               << "cboCustomerNo"
                               << "lblCustomerName"
                               << "RUI Silva";
}

void tst_customer_codes::every_customer_list_completes_a_typed_code() {
    QFETCH(QString, window);
    QFETCH(QString, combo);
    QFETCH(QString, shown);
    QFETCH(QString, showing);
    // A window name that matches none of the three compared here opens frmStatementPeriod, so a
    // new row for another window needs its own branch.
    const std::unique_ptr<QWidget> w = window == "frmDeposits"     ? opened<frmDeposits>()
                                       : window == "frmWithdrawal" ? opened<frmWithdrawal>()
                                       : window == "frmTransfer"   ? opened<frmTransfer>()
                                                                   : opened<frmStatementPeriod>();
    auto *codes = control<toolkit::ComboBox>(w.get(), combo);
    QCOMPARE(listed(codes), (QStringList{"2004001", "2004002", "2014002"}));
    codes->setFocus();
    MsgBoxCatcher boxes;

    typeIntoCombo(codes, "20040");
    QCOMPARE(offered(codes), (QStringList{"2004001", "2004002"}));
    // The first Down reaches 2004001 and the second 2004002, which Return then picks.
    keyIntoCombo(codes, Qt::Key_Down);
    keyIntoCombo(codes, Qt::Key_Down);
    keyIntoCombo(codes, Qt::Key_Return);
    QCOMPARE(codes->text(), QString("2004002"));
    QVERIFY(offered(codes).isEmpty());
    // The transfer and statement rows name a QLabel, the other two a QLineEdit. findChild gives
    // null for the latter, and the text is then read from the line edit.
    const auto *label = w->findChild<QLabel *>(shown);
    QCOMPARE(label ? label->text() : control<QLineEdit>(w.get(), shown)->text(), showing);
    QCOMPARE(boxes.count(), 0);

    // A code that begins no other is offered nothing; one that matches no customer is refused.
    codes->setText(QString());
    codes->setFocus();
    typeIntoCombo(codes, "2014002");
    QVERIFY(offered(codes).isEmpty());
    codes->setText(QString());
    typeIntoCombo(codes, "2099");
    QVERIFY(offered(codes).isEmpty());
    keyIntoCombo(codes, Qt::Key_Return);
    // The catcher has been in place since before the first key, so this single text also shows
    // that the steps before it raised no message.
    QCOMPARE(boxes.texts(), QStringList{"Código Cliente Inválido"});
}

QTEST_MAIN(tst_customer_codes)
#include "tst_customer_codes.moc"
