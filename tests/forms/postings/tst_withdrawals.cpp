/*
 * Tests the withdrawal window by itself, from its captions and focus order to the rows a save
 * leaves in the voucher, ledger and balance tables. Each test starts from a fresh database with
 * two customers, opens the window and works it by clicks and keys. A refused save is judged by its
 * message, by the field that gets the focus and by unchanged books. A withdrawal may exceed the
 * balance, which then becomes negative.
 */
#include "Insertion.h"
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "postings_helper.h"
#include "toolkit/ComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

namespace {

// Two locales, because amounts are shown by the default locale while the stored units must not
// depend on it.
const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);

std::unique_ptr<frmWithdrawal> openWindow() {
    auto w = std::make_unique<frmWithdrawal>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

// cmdWithdraw has to come first: until it is clicked cmdSave is disabled, and it also proposes the
// code. Picking the customer fills in the account number, so that is not typed.
void fillVoucher(QWidget *w, const QString &customer, const QString &amount) {
    buttonOf(w, "cmdWithdraw")->click();
    pick(customers(w), customer);
    typeInto(narration(w), "saque no caixa");
    typeInto(box(w, "txtAmountWithdrawn"), amount);
}

} // namespace

class TestWithdrawals : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window_opens_empty_with_its_captions_and_the_focus_in_the_code();
    void new_voucher_proposes_the_next_code_of_the_withdrawals_alone_data();
    void new_voucher_proposes_the_next_code_of_the_withdrawals_alone();
    void keys_upper_case_the_description_and_enter_in_the_amount_moves_nowhere();
    void amount_is_typed_through_the_filter_pasted_as_it_is_and_delete_edits_it_data();
    void amount_is_typed_through_the_filter_pasted_as_it_is_and_delete_edits_it();
    void save_checks_each_field_in_order_data();
    void save_checks_each_field_in_order();
    void withdrawal_beyond_the_balance_is_stored_once_in_all_three_tables_data();
    void withdrawal_beyond_the_balance_is_stored_once_in_all_three_tables();
    void customer_without_a_balance_row_is_refused();
    void cancel_only_takes_the_focus_print_waits_for_a_save_and_quit_closes();

private:
    std::unique_ptr<TestDatabase> db;
};

// Most tests post for 2004001. 2004002 serves as a second customer, whose balance of 1500 must
// stay untouched by the other's withdrawal.
void TestWithdrawals::init() {
    QLocale::setDefault(ptBR);
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "300");
    db->addCustomer("2004002", "RUI", "CC-2", "1500");
}

// Runs after the test function has returned, so a window held in one of its locals is already gone
// when the database is released.
void TestWithdrawals::cleanup() {
    db.reset();
}

void TestWithdrawals::window_opens_empty_with_its_captions_and_the_focus_in_the_code() {
    auto w = openWindow();
    QCOMPARE(w->objectName(), QString("frmWithdrawal"));
    QCOMPARE(w->windowTitle(), QString("Saques"));
    const QStringList labels{"Cod. Transação:",
                             "No Cliente:",
                             "No Conta.:",
                             "Descrição:",
                             "Qtde Saque:",
                             "",
                             "",
                             "Data:"};
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(fieldLabel(w.get(), i), labels[i]);
    QStringList captions;
    for (const char *name : {"cmdWithdraw", "cmdSave", "cmdCancel", "cmdPrint", "cmdQuit"})
        captions << buttonOf(w.get(), name)->text();
    QCOMPARE(captions, QStringList({"Sa&que", "S&alvar", "&Cancelar", "&Imprimir", "&Sair"}));
    // Unlike the deposit window, this one offers no choice between cash and cheque and has no
    // cheque number.
    QVERIFY(w->findChildren<QRadioButton *>().isEmpty());
    QVERIFY(!w->findChild<QLineEdit *>("txtCheckNo"));

    QCOMPARE(focusName(w.get()), QString("txtTransactionID"));
    // There is nothing to save until a new voucher is begun.
    QVERIFY(!buttonOf(w.get(), "cmdSave")->isEnabled());
    QCOMPARE(listed(customers(w.get())), QStringList({"2004001", "2004002"}));
    QCOMPARE(customers(w.get())->findText("2004002"), 1);
    QVERIFY(balanceShown(w.get()).isEmpty());
    const QStringList order{
        "txtTransactionID", "txtAccountNo", "txtNarration", "txtAmountWithdrawn",
        "cboCustomerNo",    "cmdSave",      "cmdQuit",      "cmdPrint",
        "cmdCancel",        "cmdWithdraw",  "txtDated"};
    // The expected list is the Tab order, which differs from the order of the labels: the customer
    // comes after the amount, and cmdWithdraw near the end.
    QCOMPARE(focusChain(w.get(), order), order);
}

// Withdrawals are numbered apart from deposits, so a deposit 1500 still leaves 1001 as the first
// code. With withdrawals 5000 and then 1234, the row written last decides: 1234 + 1 = 1235, not
// 5001.
void TestWithdrawals::new_voucher_proposes_the_next_code_of_the_withdrawals_alone_data() {
    QTest::addColumn<QStringList>("deposits");
    QTest::addColumn<QStringList>("withdrawals");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("deposits do not count") << QStringList({"1500"}) << QStringList() << "1001";
    QTest::newRow("last row, not the largest")
        << QStringList() << QStringList({"5000", "1234"}) << "1235";
}

void TestWithdrawals::new_voucher_proposes_the_next_code_of_the_withdrawals_alone() {
    QFETCH(QStringList, deposits);
    QFETCH(QStringList, withdrawals);
    QFETCH(QString, proposed);
    for (const QString &code : deposits)
        db->exec("INSERT INTO tblDeposits (TransactionID, CustomerID) VALUES (?, '2004001')",
                 {code});
    for (const QString &code : withdrawals)
        db->exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID) VALUES (?, '2004001')",
                 {code});
    auto w = openWindow();
    buttonOf(w.get(), "cmdWithdraw")->click();
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), proposed);
    // The code is already proposed, so the focus goes on to the customer, and saving becomes
    // possible.
    QCOMPARE(focusName(w.get()), QString("cboCustomerNo"));
    QVERIFY(buttonOf(w.get(), "cmdSave")->isEnabled());
}

void TestWithdrawals::keys_upper_case_the_description_and_enter_in_the_amount_moves_nowhere() {
    auto w = openWindow();
    MsgBoxCatcher boxes;
    narration(w.get())->setFocus();
    typeInto(narration(w.get()), "saque ágil");
    QCOMPARE(narration(w.get())->toPlainText(), QString("SAQUE ÁGIL"));
    // Enter in the description moves on to the amount and must not add a line break to the text.
    QTest::keyClick(narration(w.get()), Qt::Key_Return);
    QCOMPARE(focusName(w.get()), QString("txtAmountWithdrawn"));
    QCOMPARE(narration(w.get())->toPlainText(), QString("SAQUE ÁGIL"));

    // The minus sign is refused with one message while the digits on either side are kept, so
    // "5-0" leaves "50".
    typeInto(box(w.get(), "txtAmountWithdrawn"), "5-0");
    QCOMPARE(box(w.get(), "txtAmountWithdrawn")->text(), QString("50"));
    QCOMPARE(boxes.texts(), QStringList({"Entrada inválida.Informe somente valores numéricos..."}));
    // Enter in the amount neither moves the focus nor counts as an invalid key, so the number of
    // messages stays at 1.
    QTest::keyClick(box(w.get(), "txtAmountWithdrawn"), Qt::Key_Return);
    QCOMPARE(focusName(w.get()), QString("txtAmountWithdrawn"));
    QCOMPARE(boxes.count(), 1);
}

// Text that arrives whole, by Shift+Insert, the menu or a drop, is kept as it is, even "-3.5x".
// Text from an input method is treated like typing, so "é" is dropped with one warning.
void TestWithdrawals::
    amount_is_typed_through_the_filter_pasted_as_it_is_and_delete_edits_it_data() {
    QTest::addColumn<Insertion>("way");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("warnings");
    QTest::newRow("Shift+Insert") << Insertion::ShiftInsert << "-3.5x"
                                  << "-3.5x" << 0;
    QTest::newRow("menu paste") << Insertion::MenuPaste << "250"
                                << "250" << 0;
    QTest::newRow("input method") << Insertion::InputMethod << "é"
                                  << "" << 1;
    QTest::newRow("drop") << Insertion::Drop << "1,5"
                          << "1,5" << 0;
}

void TestWithdrawals::amount_is_typed_through_the_filter_pasted_as_it_is_and_delete_edits_it() {
    QFETCH(Insertion, way);
    QFETCH(QString, inserted);
    QFETCH(QString, kept);
    QFETCH(int, warnings);
    auto w = openWindow();
    QLineEdit *amount = box(w.get(), "txtAmountWithdrawn");
    amount->setFocus();
    MsgBoxCatcher boxes;
    insertText(amount, way, inserted);
    QCOMPARE(amount->text(), kept);
    // Builds a list with as many copies of the message as warnings says; for 0 it is empty and no
    // box may have been shown.
    QCOMPARE(boxes.texts(),
             QStringList(warnings, "Entrada inválida.Informe somente valores numéricos..."));

    amount->setText("90");
    amount->setCursorPosition(0);
    // Delete must edit the text and not be taken for an invalid character: from "90" with the
    // cursor at 0 it leaves "0", with no further message.
    QTest::keyClick(amount, Qt::Key_Delete);
    QCOMPARE(amount->text(), QString("0"));
    QCOMPARE(boxes.count(), warnings);
}

// Each row empties one field of a voucher that is otherwise complete. In the last row the
// description is two blanks, which counts as filled in; its empty message stands for a save that
// goes through.
void TestWithdrawals::save_checks_each_field_in_order_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("1 code") << "txtTransactionID"
                            << ""
                            << "Por favor , Informe o Cod. da Transação.";
    QTest::newRow("2 customer") << "cboCustomerNo"
                                << ""
                                << "Por favor , Informe o Cod do Cliente.";
    QTest::newRow("3 account") << "txtAccountNo"
                               << ""
                               << "Por favor , Informe o No da conta.";
    QTest::newRow("4 description") << "txtNarration"
                                   << ""
                                   << "Por favor , Informe a descrição.";
    QTest::newRow("5 amount") << "txtAmountWithdrawn"
                              << ""
                              << "Por favor , Informe o valor do saque.";
    QTest::newRow("blank description passes") << "txtNarration"
                                              << "  "
                                              << "";
}

// The field is overwritten after the voucher is filled. It could not be done before, because
// cmdWithdraw sets the code and picking the customer sets the account number.
void TestWithdrawals::save_checks_each_field_in_order() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "50");
    QWidget *target = control<QWidget>(w.get(), field);
    // The text is set directly, without key events, and the call differs by widget type. After the
    // combo box and the memo, the fields named in the data rows are line edits, which the
    // unchecked cast relies on.
    if (auto *combo = qobject_cast<toolkit::ComboBox *>(target))
        combo->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->setPlainText(text);
    else
        static_cast<QLineEdit *>(target)->setText(text);
    // Taken just before the click, so a refused save can be shown to have changed no row.
    const QStringList before = bookRows(*db);

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    if (message.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(db->count("tblWithdrawals"), 1);
        return;
    }
    QCOMPARE(boxes.texts(), QStringList({message}));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(focusName(w.get()), field);
    QCOMPARE(bookRows(*db), before);
}

// Balances are stored in ten-thousandths. 300 - 500 = -200 is stored as -2000000, and 300.5 - 500
// = -199.5 as -1995000. The opening amount is written with a point in each row; only the shown
// texts change with the locale.
void TestWithdrawals::withdrawal_beyond_the_balance_is_stored_once_in_all_three_tables_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("balance");

    QTest::newRow("300 - 500") << ptBR << "300"
                               << "300"
                               << "-200"
                               << "-2000000";
    QTest::newRow("pt_BR 300,5 - 500") << ptBR << "300.5"
                                       << "300,5"
                                       << "-199,5"
                                       << "-1995000";
    QTest::newRow("en_US 300.5 - 500") << enUS << "300.5"
                                       << "300.5"
                                       << "-199.5"
                                       << "-1995000";
}

void TestWithdrawals::withdrawal_beyond_the_balance_is_stored_once_in_all_three_tables() {
    QFETCH(QLocale, locale);
    QFETCH(QString, opening);
    QFETCH(QString, shownBefore);
    QFETCH(QString, shownAfter);
    QFETCH(QString, balance);
    // Set before the window is opened, and in place of the locale from init, so the whole test
    // runs under the row's locale.
    QLocale::setDefault(locale);
    db->exec("UPDATE tblBalances SET Balance = ? WHERE CustomerID = '2004001'",
             {TestDatabase::units(opening)});
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "500");
    QCOMPARE(balanceShown(w.get()), shownBefore);

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 0);
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // W is the voucher, T the ledger row and B a balance. One save must write 5000000 to both the
    // voucher and the ledger, store the new balance, and leave 2004002 at 1500 * 10000 = 15000000.
    QCOMPARE(bookRows(*db),
             QStringList({"W|1001|2004001|CC-1|SAQUE NO CAIXA|5000000|" + day,
                          "T|2004001|CC-1|SAQUE NO CAIXA|N/A|" + day + "|0|N/A|5000000|" + balance,
                          "B|2004001|" + balance, "B|2004002|15000000"}));
    QCOMPARE(balanceShown(w.get()), shownAfter);
    QVERIFY(!buttonOf(w.get(), "cmdSave")->isEnabled());
    QCOMPARE(focusName(w.get()), QString("cmdWithdraw"));

    // Tries to save the same voucher again, by mouse and by Alt+A, the shortcut of "S&alvar". The
    // button is disabled after a save, so the counts must stay at 1.
    QTest::mouseClick(buttonOf(w.get(), "cmdSave"), Qt::LeftButton);
    QTest::keyClick(w.get(), Qt::Key_A, Qt::AltModifier);
    QCOMPARE(db->count("tblWithdrawals"), 1);
    QCOMPARE(db->count("tblTransactions"), 1);
}

void TestWithdrawals::customer_without_a_balance_row_is_refused() {
    db->addCustomer("2004003", "EVA", "CC-3", "5");
    // Removes the balance row that addCustomer wrote, leaving a customer with an account but no
    // balance.
    db->exec("DELETE FROM tblBalances WHERE CustomerID = '2004003'");
    auto w = openWindow();
    fillVoucher(w.get(), "2004002", "50");
    // The lookup still fills in the account number but finds no balance, so the figure of the
    // customer picked before stays on the screen. The save must therefore go by the database and
    // not by what is shown.
    pick(customers(w.get()), "2004003");
    QCOMPARE(box(w.get(), "txtAccountNo")->text(), QString("CC-3"));
    QCOMPARE(balanceShown(w.get()), QString("1500")); // the customer looked up before
    // Compares the database as a whole, which is stricter than comparing the rows that bookRows
    // lists.
    const QByteArray before = db->bytes();

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(),
             QStringList({"O cliente \"2004003\" não tem saldo registrado. Nada foi gravado."}));
    QCOMPARE(focusName(w.get()), QString("cboCustomerNo"));
    QVERIFY(db->bytes() == before);
}

void TestWithdrawals::cancel_only_takes_the_focus_print_waits_for_a_save_and_quit_closes() {
    // The window is released from its unique_ptr because cmdQuit leads to its deletion, and a
    // second owner would delete it again. The QPointer turns null when the window is destroyed,
    // which is what the test waits for.
    QPointer<frmWithdrawal> w = openWindow().release();
    fillVoucher(w, "2004001", "50");
    MsgBoxCatcher boxes;
    QTest::mouseClick(buttonOf(w, "cmdCancel"), Qt::LeftButton);
    QCOMPARE(focusName(w), QString("cmdCancel"));
    // "Imprimir" prints the receipt of a saved posting only (tst_receipts).
    QVERIFY(!buttonOf(w, "cmdPrint")->isEnabled());
    // Cancel leaves the voucher as typed; it neither clears the fields nor writes anything.
    QCOMPARE(box(w, "txtAmountWithdrawn")->text(), QString("50"));
    QTest::mouseClick(buttonOf(w, "cmdQuit"), Qt::LeftButton);
    // The deletion may come only after control returns to the event loop, so it is waited for
    // rather than checked at once.
    QTRY_VERIFY(w.isNull());
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db->count("tblWithdrawals"), 0);
}

QTEST_MAIN(TestWithdrawals)
#include "tst_withdrawals.moc"
