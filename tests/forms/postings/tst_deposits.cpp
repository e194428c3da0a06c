/*
 * Drives the deposit window through its widgets, with keys, clicks, pastes and drops, and checks
 * what it shows and what it stores. The usual path is openWindow, then fillVoucher, then a click
 * on cmdSave, after which texts, focus, message boxes and table rows are compared. Each test
 * starts with the pt_BR locale and a new database holding customers 2004001 with 1500 and 2004002
 * with 300. Tests that change the locale or the settings file do so before they open the window. A
 * MsgBoxCatcher collects boxes from the point where it is created, so its place in a test matters.
 * Amounts are stored as whole numbers, ten thousand to one: 250 becomes 2500000.
 */
#include "Insertion.h"
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "data/Mdl.h"
#include "forms/deposits/frmDeposits.h"
#include "postings_helper.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

namespace {

const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);
// Compared letter for letter with the box raised when a typed character is refused in the amount,
// including the missing space after the first full stop.
const QString kNotNumeric = QStringLiteral("Entrada inválida.Informe somente valores numéricos...");

// The caller owns the window. Tests keep it in a local variable, so it is destroyed before cleanup
// drops the database.
std::unique_ptr<frmDeposits> openWindow() {
    auto w = std::make_unique<frmDeposits>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

// A new voucher filled the way the clerk does it: customer picked, description and amount typed,
// the mode chosen.
void fillVoucher(QWidget *w, const QString &customer, const QString &amount,
                 const char *mode = "optCash") {
    // This click has to come first: it proposes the transaction code, enables cmdSave and empties
    // the text fields, so anything entered before it would be lost.
    buttonOf(w, "cmdDeposit")->click();
    // Picking a customer also fills txtAccountNo. Without that look-up the save would stop and ask
    // for the account number.
    pick(customers(w), customer);
    typeInto(narration(w), "deposito em caixa");
    typeInto(box(w, "txtAmountDeposited"), amount);
    // The option is clicked last because choosing a mode fills txtMode, sets or empties the cheque
    // number and may move the focus.
    QTest::mouseClick(control<QRadioButton>(w, mode), Qt::LeftButton);
}

// The ISO form, year-month-day, is the one in which the stored rows carry the date.
QString today() {
    return QDate::currentDate().toString(Qt::ISODate);
}

} // namespace

// QtTest calls the private slots in turn. A slot ending in _data supplies the rows for the slot of
// the same name, and init and cleanup run around each row, so vouchers saved by one row are not
// there for the next.
class TestDeposits : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window_opens_empty_with_its_captions_and_the_focus_on_deposit();
    void its_size_is_fixed();
    void every_customer_code_is_listed_however_many();
    void the_list_holds_the_customers_of_the_load_and_leaves_their_cursor_alone_data();
    void the_list_holds_the_customers_of_the_load_and_leaves_their_cursor_alone();
    void typed_code_is_completed_from_the_customers_it_begins_data();
    void typed_code_is_completed_from_the_customers_it_begins();
    void new_voucher_proposes_the_next_code_of_the_deposits_alone_data();
    void new_voucher_proposes_the_next_code_of_the_deposits_alone();
    void new_voucher_follows_the_vouchers_another_clerk_saved_meanwhile();
    void new_voucher_clears_the_texts_and_keeps_option_date_and_list();
    void customer_is_looked_up_by_pick_or_enter_data();
    void customer_is_looked_up_by_pick_or_enter();
    void modes_set_the_mode_and_the_cheque_number_data();
    void modes_set_the_mode_and_the_cheque_number();
    void other_mode_is_the_free_text_as_typed();
    void leaving_an_empty_mode_asks_for_a_mode();
    void keys_upper_case_the_description_and_enter_moves_along();
    void insertions_follow_the_description_and_amount_rules_data();
    void insertions_follow_the_description_and_amount_rules();
    void delete_and_the_editing_keys_edit_the_amount();
    void mode_chosen_by_arrow_keys_moves_the_focus_as_a_click_does();
    void alt_s_saves_while_salvar_is_enabled_and_never_closes();
    void pressing_salvar_after_typing_a_code_runs_no_look_up();
    void save_checks_each_field_in_order_data();
    void save_checks_each_field_in_order();
    void deposit_is_stored_in_all_three_tables_once();
    void deposit_carries_the_account_of_the_customer_it_moves();
    void wrong_typed_balance_is_shown_as_stored_and_the_deposit_refused();
    void refused_deposit_shows_why_focuses_the_field_and_writes_nothing_data();
    void refused_deposit_shows_why_focuses_the_field_and_writes_nothing();
    void database_failure_on_save_writes_nothing_and_the_voucher_can_be_saved_again();
    void two_windows_on_one_customer_are_both_counted();
    void pasted_amount_is_kept_as_pasted_and_posted_converted_data();
    void pasted_amount_is_kept_as_pasted_and_posted_converted();
    void cents_rule_lets_the_amount_take_the_decimal_separator_data();
    void cents_rule_lets_the_amount_take_the_decimal_separator();
    void amounts_are_read_and_shown_by_the_locale_data();
    void amounts_are_read_and_shown_by_the_locale();

private:
    // Lives from init to cleanup. Tests also write to it directly, to prepare rows before a window
    // opens or to play the part of another program while one is open.
    std::unique_ptr<TestDatabase> db;
};

void TestDeposits::init() {
    // Set again for each test because some tests change the default locale, which lasts for the
    // whole process.
    QLocale::setDefault(ptBR);
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "1500");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
}

// QtTest calls this even when a check in the test has failed, so the next init does not meet a
// database left over from it.
void TestDeposits::cleanup() {
    db.reset();
}

void TestDeposits::window_opens_empty_with_its_captions_and_the_focus_on_deposit() {
    auto w = openWindow();
    QCOMPARE(w->objectName(), QString("frmDeposits"));
    QCOMPARE(w->windowTitle(), QString("Depositos"));
    const QStringList labels{"Cod. Transação:", "Cliente No.:", "Conta No.:", "Descrição:",
                             "Qtde Deposito:",  "Modo:",        "Cheque No:", "Data:"};
    // Labels are found by their position, so the list must keep the order of the labels in the
    // window.
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(fieldLabel(w.get(), i), labels[i]);
    QStringList captions;
    for (const char *name : {"cmdDeposit", "cmdSave", "cmdCancel", "cmdPrint", "cmdQuit"})
        captions << buttonOf(w.get(), name)->text();
    QCOMPARE(captions, QStringList({"&Deposito", "&Salvar", "&Cancelar", "&Imprimir", "&Sair"}));
    QCOMPARE(control<QRadioButton>(w.get(), "optOthers")->text(), QString("Outros..Especificar"));

    // A voucher has to be started with cmdDeposit before anything can be saved, hence the focus
    // there and the disabled cmdSave.
    QCOMPARE(focusName(w.get()), QString("cmdDeposit"));
    QVERIFY(!buttonOf(w.get(), "cmdSave")->isEnabled());
    QCOMPARE(control<toolkit::DatePicker>(w.get(), "txtDated")->value(), QDate::currentDate());
    for (const char *name : {"txtTransactionID", "txtAccountNo", "txtAmountDeposited", "txtMode",
                             "txtOther", "txtCheckNo"}) {
        QVERIFY2(box(w.get(), name)->text().isEmpty(), name);
        // txtCheckNo is writable too at this point. It is locked only once a mode other than
        // cheque has been chosen.
        QVERIFY2(!box(w.get(), name)->isReadOnly(), name);
    }
    QVERIFY(customers(w.get())->text().isEmpty());
    QVERIFY(balanceShown(w.get()).isEmpty());
    for (QRadioButton *option : w->findChildren<QRadioButton *>())
        QVERIFY(!option->isChecked());

    // The expected Tab order, which is not the order of the labels. In it txtAmountDeposited
    // follows txtMode, and the test that leaves an empty mode with Tab counts on that step.
    const QStringList order{
        "cmdDeposit",       "cmdCancel", "cmdPrint",           "cmdQuit",      "cmdSave",
        "txtOther",         "optOthers", "cboCustomerNo",      "optCheque",    "optCash",
        "txtCheckNo",       "txtMode",   "txtAmountDeposited", "txtNarration", "txtAccountNo",
        "txtTransactionID", "txtDated"};
    QCOMPARE(focusChain(w.get(), order), order);
}

void TestDeposits::its_size_is_fixed() {
    auto w = openWindow();
    // Equal minimum and maximum sizes leave the user no size to drag the window to.
    QCOMPARE(w->minimumSize(), w->maximumSize());
}

void TestDeposits::every_customer_code_is_listed_however_many() {
    // Adds the codes for i from 3 to 40000, that is 2004003 to 2044000. With the two customers
    // from init that makes 40000 in unbroken sequence, so the code at any index can be calculated.
    db->exec("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
             "INSERT INTO tblCustomers (CustomerID, FirstName, AccountNo) "
             "SELECT CAST(2004000 + i AS TEXT), 'X', 'CC-' || i FROM n");
    auto w = openWindow();
    toolkit::ComboBox *combo = customers(w.get());
    // The list is read as it is scrolled, not at the load.
    const int atLoad = combo->count();
    // The load must read something, but far less than the whole table. The limit of 1000 leaves
    // the size of the first portion free.
    QVERIFY2(atLoad > 0 && atLoad < 1000, qPrintable(QString::number(atLoad)));
    combo->showPopup();
    QScrollBar *bar = combo->view()->verticalScrollBar();
    // Reaching the end of the popup is what makes the combo read on. The wait that follows allows
    // the new items to arrive through the event loop.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(combo->count() > atLoad);
    combo->hidePopup();
    // Index atLoad is the first item beyond the first portion. As index 0 holds 2004001, a code
    // skipped or repeated where the portions meet would show up here as a different number.
    QCOMPARE(combo->itemText(atLoad), QString::number(2004001 + atLoad));

    const QStringList codes = listed(combo);
    QCOMPARE(codes.size(), 40000);
    QCOMPARE(codes.first(), QString("2004001"));
    QCOMPARE(codes.last(), QString("2044000"));
    // Reading the whole list must not choose a customer.
    QVERIFY(combo->text().isEmpty());
}

void TestDeposits::the_list_holds_the_customers_of_the_load_and_leaves_their_cursor_alone_data() {
    QTest::addColumn<bool>("noneAtLoad");
    QTest::newRow("two customers") << false;
    QTest::newRow("none") << true;
}

void TestDeposits::the_list_holds_the_customers_of_the_load_and_leaves_their_cursor_alone() {
    QFETCH(bool, noneAtLoad);
    // Deleted before the window opens, since the load fixes which customers the list will hold.
    if (noneAtLoad) db->exec("DELETE FROM tblCustomers");
    auto w = openWindow();
    // Mdl::rsCustomers is shared by the program, so filling the list must leave it on the first
    // record, position 1. Position 0 stands for an empty set.
    QCOMPARE(Mdl::rsCustomers->absolutePosition(), noneAtLoad ? 0 : 1);
    QCOMPARE(Mdl::rsCustomers->recordCount(), noneAtLoad ? 0 : 2);
    // Added after the load and before the list is read to its end. It must stay out even though
    // the list fetches its rows late, and an empty list must stay empty.
    db->addCustomer("2004003", "EVA", "CC-3", "10");
    QCOMPARE(listed(customers(w.get())),
             noneAtLoad ? QStringList() : QStringList({"2004001", "2004002"}));
}

void TestDeposits::typed_code_is_completed_from_the_customers_it_begins_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("completions");
    QTest::addColumn<int>("picked"); // the completion chosen, or -1 for Enter on the typed code
    QTest::addColumn<QString>("account"); // "" when the code is refused
    QTest::addColumn<QString>("balance");

    // The codes that begin with 20040 once the test has added its three customers. 2005001 is the
    // one left out.
    const QStringList four{"2004001", "2004002", "2004010", "2004011"};
    // 200401 narrows the four to 2004010 and 2004011. Index 1 is the second, whose account is
    // CC-11 and whose balance is 11.
    QTest::newRow("completion picked")
        << "200401" << QStringList{"2004010", "2004011"} << 1 << "CC-11"
        << "11";
    QTest::newRow("first completion picked") << "20040" << four << 0 << "CC-1"
                                             << "1500";
    // Enter does not complete a partial code by itself, even when there are completions on offer.
    // The typed text is looked up as it stands and refused.
    QTest::newRow("Enter on a part of a code refuses it") << "20040" << four << -1 << ""
                                                          << "";
    // A code typed in full has no completion left to pick, and Enter looks it up directly.
    QTest::newRow("whole code: nothing more to offer")
        << "2005001" << QStringList() << -1 << "CC-51"
        << "51";
    QTest::newRow("unknown code") << "2009" << QStringList() << -1 << ""
                                  << "";
}

void TestDeposits::typed_code_is_completed_from_the_customers_it_begins() {
    QFETCH(QString, typed);
    QFETCH(QStringList, completions);
    QFETCH(int, picked);
    QFETCH(QString, account);
    QFETCH(QString, balance);
    db->addCustomer("2004010", "EVA", "CC-10", "10");
    db->addCustomer("2004011", "IVO", "CC-11", "11");
    db->addCustomer("2005001", "LIA", "CC-51", "51");
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    toolkit::ComboBox *combo = customers(w.get());
    MsgBoxCatcher boxes;

    typeIntoCombo(combo, typed.left(2));
    // The five customers' codes begin with 20, so the first two characters must offer all of them.
    // Typing the rest then has to narrow an open list, not just build a new one.
    QCOMPARE(offered(combo).size(), 5);
    typeIntoCombo(combo, typed.mid(2));
    QCOMPARE(offered(combo), completions);
    QCOMPARE(combo->text(), typed);
    // Presses Down once more than the index, so 0 takes one press and 1 takes two. With -1 the
    // loop does not run, and Return acts on the typed text.
    for (int i = 0; i <= picked; ++i)
        keyIntoCombo(combo, Qt::Key_Down);
    keyIntoCombo(combo, Qt::Key_Return);

    QVERIFY(offered(combo).isEmpty());
    // A refused code stays in the combo so that it can be corrected.
    QCOMPARE(combo->text(), picked < 0 ? typed : completions[picked]);
    QCOMPARE(box(w.get(), "txtAccountNo")->text(), account);
    QCOMPARE(boxes.texts(),
             account.isEmpty() ? QStringList{"Código Cliente Inválido"} : QStringList());
    // No customer had been looked up before in this window, so after a refusal the balance is
    // still empty.
    QCOMPARE(balanceShown(w.get()), balance);
    QCOMPARE(focusName(w.get()), account.isEmpty() ? QString("cboCustomerNo") : "txtNarration");
}

void TestDeposits::new_voucher_proposes_the_next_code_of_the_deposits_alone_data() {
    QTest::addColumn<QStringList>("deposits");
    QTest::addColumn<QStringList>("withdrawals");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QString>("proposed");

    const QStringList none;
    // With no deposit to follow, numbering starts at 1001.
    QTest::newRow("no vouchers") << none << none << none << "1001";
    // Withdrawals have their own numbering, so code 1500 there does not push the proposal to 1501.
    QTest::newRow("withdrawals do not count") << none << QStringList({"1500"}) << none << "1001";
    // The row stored last decides, not the highest code: 5000 went in before 1234, so 1235 is
    // proposed.
    QTest::newRow("last row, not the largest")
        << QStringList({"5000", "1234"}) << none << none << "1235";
    // X9 cannot be counted on from, so the numeric code before it is used and 1300 gives 1301.
    QTest::newRow("last code not a number")
        << QStringList({"1300", "X9"}) << none << none << "1301";
    QTest::newRow("a gap before the last")
        << QStringList({"1001", "1005"}) << none << none << "1006";
    // Deleting the last voucher frees its code: 1002 is then the last one and 1003 is proposed
    // again. A code deleted from the middle, as in the next row, is not filled in.
    QTest::newRow("the last one deleted")
        << QStringList({"1001", "1002", "1003"}) << none << QStringList({"1003"}) << "1003";
    QTest::newRow("one in between deleted")
        << QStringList({"1001", "1002", "1003"}) << none << QStringList({"1002"}) << "1004";
    QTest::newRow("all deleted") << QStringList({"1001", "1002"}) << none
                                 << QStringList({"1001", "1002"}) << "1001";
    // The last row is 1002, but 1003 is already taken by an earlier row, so the proposal moves on
    // to 1004.
    QTest::newRow("the code after the last one taken")
        << QStringList({"1003", "1002"}) << none << none << "1004";
}

void TestDeposits::new_voucher_proposes_the_next_code_of_the_deposits_alone() {
    QFETCH(QStringList, deposits);
    QFETCH(QStringList, withdrawals);
    QFETCH(QStringList, deleted);
    QFETCH(QString, proposed);
    // The codes are inserted in list order, and several rows depend on that order because the last
    // one inserted is the one followed.
    for (const QString &code : deposits)
        db->exec("INSERT INTO tblDeposits (TransactionID, CustomerID) VALUES (?, '2004001')",
                 {code});
    for (const QString &code : withdrawals)
        db->exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID) VALUES (?, '2004001')",
                 {code});
    for (const QString &code : deleted)
        db->exec("DELETE FROM tblDeposits WHERE TransactionID = ?", {code});
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), proposed);
    QCOMPARE(focusName(w.get()), QString("cboCustomerNo"));
    QVERIFY(buttonOf(w.get(), "cmdSave")->isEnabled());
    // The global flag holds -1 for true, so code that compares it with 1 would not match.
    QCOMPARE(Mdl::blnNewRecord, -1);
}

void TestDeposits::new_voucher_follows_the_vouchers_another_clerk_saved_meanwhile() {
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), QString("1001"));
    // Another clerk's program saves two deposits while this window stays open.
    const QString saved =
        QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, AmountDeposited) "
                       "VALUES (?, '2004002', 10000)");
    db->exec(saved, {"1001"});
    db->exec(saved, {"1002"});
    // The second click must propose 1003, which shows that the code is read from the table at each
    // new voucher and not counted on from the 1001 shown before.
    buttonOf(w.get(), "cmdDeposit")->click();
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), QString("1003"));

    // fillVoucher clicks cmdDeposit again. Since nothing was saved in between, the code is 1003
    // once more, and this time it is stored.
    fillVoucher(w.get(), "2004001", "250");
    buttonOf(w.get(), "cmdSave")->click();
    db->exec(saved, {"1004"});
    buttonOf(w.get(), "cmdDeposit")->click();
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), QString("1005"));
    // The four codes in a row show that the window's own voucher took 1003 and collided with none
    // of the others.
    QCOMPARE(db->column("SELECT TransactionID FROM tblDeposits ORDER BY TransactionID"),
             (QVariantList{"1001", "1002", "1003", "1004"}));
}

void TestDeposits::new_voucher_clears_the_texts_and_keeps_option_date_and_list() {
    auto w = openWindow();
    fillVoucher(w.get(), "2004002", "10", "optCash");
    // A date other than today, so that a new voucher putting the date back would be noticed.
    control<toolkit::DatePicker>(w.get(), "txtDated")->setValue(QDate(2026, 1, 2));
    typeInto(box(w.get(), "txtOther"), "x");

    buttonOf(w.get(), "cmdDeposit")->click();
    for (const char *name :
         {"txtAccountNo", "txtAmountDeposited", "txtMode", "txtOther", "txtCheckNo"})
        QVERIFY2(box(w.get(), name)->text().isEmpty(), name);
    QVERIFY(narration(w.get())->toPlainText().isEmpty());
    QVERIFY(customers(w.get())->text().isEmpty());
    QCOMPARE(listed(customers(w.get())).size(), 2);
    // The option stays checked although txtMode has been emptied, and the cheque number stays
    // locked although its N/A is gone. Choosing a mode again is what fills both.
    QVERIFY(control<QRadioButton>(w.get(), "optCash")->isChecked());
    QVERIFY(box(w.get(), "txtCheckNo")->isReadOnly());
    // The balance of the last customer looked up, 2004002, stays on show even though the combo is
    // now empty.
    QCOMPARE(balanceShown(w.get()), QString("300"));
    QCOMPARE(control<toolkit::DatePicker>(w.get(), "txtDated")->value(), QDate(2026, 1, 2));
}

void TestDeposits::customer_is_looked_up_by_pick_or_enter_data() {
    QTest::addColumn<bool>("byPick");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("accountNo");
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("picked") << true << "2004002"
                            << "CC-2"
                            << "300" << QStringList();
    QTest::newRow("typed, Enter") << false << "2004002"
                                  << "CC-2"
                                  << "300" << QStringList();
    // A failed look-up empties the account number but leaves the balance of the customer shown
    // before, here the 1500 of 2004001.
    QTest::newRow("unknown code keeps the shown balance")
        << false << "2009"
        << ""
        << "1500" << QStringList({"Código Cliente Inválido"});
    // The customer exists, so the account is filled and no message appears. Without a balance row
    // there is nothing to replace the 1500 on show.
    QTest::newRow("no balance row keeps the shown balance") << false << "2004003"
                                                            << "CC-3"
                                                            << "1500" << QStringList();
}

void TestDeposits::customer_is_looked_up_by_pick_or_enter() {
    QFETCH(bool, byPick);
    QFETCH(QString, code);
    QFETCH(QString, accountNo);
    QFETCH(QString, balance);
    QFETCH(QStringList, messages);
    db->addCustomer("2004003", "EVA", "CC-3", "5");
    // addCustomer has stored a balance for this customer, so its row is removed to get a customer
    // without one.
    db->exec("DELETE FROM tblBalances WHERE CustomerID = '2004003'");
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    pick(customers(w.get()), "2004001"); // a balance already shown

    MsgBoxCatcher boxes;
    toolkit::ComboBox *combo = customers(w.get());
    combo->setFocus();
    if (byPick) {
        pick(combo, code);
    } else {
        // Emptied first, since the keys would otherwise be added to the 2004001 picked above.
        combo->setText(QString());
        QTest::keyClicks(combo->lineEdit(), code);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    }
    QCOMPARE(boxes.texts(), messages);
    QCOMPARE(combo->text(), code);
    QCOMPARE(box(w.get(), "txtAccountNo")->text(), accountNo);
    QCOMPARE(balanceShown(w.get()), balance);
    QCOMPARE(focusName(w.get()), QString("txtNarration"));
}

void TestDeposits::modes_set_the_mode_and_the_cheque_number_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("checkNo");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("focus");

    // Cash needs no cheque number: the field gets N/A and is locked, and the focus stays on the
    // option.
    QTest::newRow("cash") << "optCash"
                          << "DINHEIRO"
                          << "N/A" << true << "optCash";
    // Only a cheque leaves the number open, emptied and with the focus in it, ready for typing.
    QTest::newRow("cheque") << "optCheque"
                            << "CHEQUE"
                            << "" << false << "txtCheckNo";
    // The mode stays empty here because its text is still to be typed in txtOther, where the focus
    // goes.
    QTest::newRow("other") << "optOthers"
                           << ""
                           << "N/A" << true << "txtOther";
}

void TestDeposits::modes_set_the_mode_and_the_cheque_number() {
    QFETCH(QString, option);
    QFETCH(QString, mode);
    QFETCH(QString, checkNo);
    QFETCH(bool, locked);
    QFETCH(QString, focus);
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    // From a cheque with its number typed, and from cash with its locked "N/A".
    for (const char *before : {"optCheque", "optCash"}) {
        QTest::mouseClick(control<QRadioButton>(w.get(), before), Qt::LeftButton);
        typeInto(box(w.get(), "txtCheckNo"), "77");
        typeInto(box(w.get(), "txtOther"), "PIX");
        QTest::mouseClick(control<QRadioButton>(w.get(), option), Qt::LeftButton);
        QCOMPARE(box(w.get(), "txtMode")->text(), mode);
        QCOMPARE(box(w.get(), "txtCheckNo")->text(), checkNo);
        QCOMPARE(box(w.get(), "txtCheckNo")->isReadOnly(), locked);
        QCOMPARE(focusName(w.get()), focus);
        // Choosing this option discards an earlier free text, so the PIX typed above must not
        // survive.
        if (option == "optOthers") QVERIFY(box(w.get(), "txtOther")->text().isEmpty());
    }
    // A locked cheque number takes no typing.
    typeInto(box(w.get(), "txtCheckNo"), "9");
    // Cheque takes the 9 into an empty field. The other two modes keep their N/A.
    QCOMPARE(box(w.get(), "txtCheckNo")->text(), locked ? checkNo : QString("9"));
}

void TestDeposits::other_mode_is_the_free_text_as_typed() {
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250", "optOthers");
    typeInto(box(w.get(), "txtOther"), "Transferência");
    // While the focus is still in txtOther the typed text has not reached txtMode. It is copied
    // when the field is left, which the setFocus on the next line brings about.
    QCOMPARE(box(w.get(), "txtMode")->text(), QString());
    box(w.get(), "txtCheckNo")->setFocus();
    QCOMPARE(box(w.get(), "txtMode")->text(), QString("Transferência"));

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 0);
    // The mode keeps its capitals and small letters as typed, unlike the description, which is
    // turned to upper case.
    QCOMPARE(db->scalar("SELECT Mode || '|' || CheckNO FROM tblDeposits").toString(),
             QString("Transferência|N/A"));
}

void TestDeposits::leaving_an_empty_mode_asks_for_a_mode() {
    auto w = openWindow();
    MsgBoxCatcher boxes;
    box(w.get(), "txtMode")->setFocus();
    // Tab leaves the field with nothing in it, which raises the reminder. The focus is not held
    // back: it moves on to the next field in the Tab order.
    QTest::keyClick(box(w.get(), "txtMode"), Qt::Key_Tab);
    // This text has no full stop at the end, unlike the message the save gives for a missing mode,
    // so the two must not be merged.
    QCOMPARE(boxes.texts(), QStringList({"Selecione o modo da transação"}));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(boxes.boxes().front().title, QString("Caixolo"));
    QCOMPARE(focusName(w.get()), QString("txtAmountDeposited"));

    typeInto(box(w.get(), "txtMode"), "DOC");
    box(w.get(), "txtMode")->setFocus();
    QTest::keyClick(box(w.get(), "txtMode"), Qt::Key_Tab);
    // Still one box in total: leaving the field with a text in it asks nothing.
    QCOMPARE(boxes.count(), 1);
}

void TestDeposits::keys_upper_case_the_description_and_enter_moves_along() {
    auto w = openWindow();
    MsgBoxCatcher boxes;
    narration(w.get())->setFocus();
    typeInto(narration(w.get()), "depósito ção");
    // Accented letters are turned to upper case as well, not just a to z.
    QCOMPARE(narration(w.get())->toPlainText(), QString("DEPÓSITO ÇÃO"));
    QTest::keyClick(narration(w.get()), Qt::Key_Return);
    QCOMPARE(focusName(w.get()), QString("txtAmountDeposited"));
    // Return moves the focus and must not add a line break, although the field can hold several
    // lines.
    QCOMPARE(narration(w.get())->toPlainText(), QString("DEPÓSITO ÇÃO"));

    // One warning for four keys: the full stop is dropped, while the letter a stays. An amount
    // such as 12a is refused later, by the save.
    typeInto(box(w.get(), "txtAmountDeposited"), "12a.");
    QCOMPARE(box(w.get(), "txtAmountDeposited")->text(), QString("12a"));
    QCOMPARE(boxes.texts(), QStringList({"Entrada inválida.Informe somente valores numéricos..."}));
    QTest::keyClick(box(w.get(), "txtAmountDeposited"), Qt::Key_Return);
    QCOMPARE(focusName(w.get()), QString("optCash"));

    // cmdSave is disabled until a voucher is started, and a disabled button cannot take the focus
    // that Return in txtCheckNo is to give it.
    buttonOf(w.get(), "cmdDeposit")->click();
    box(w.get(), "txtCheckNo")->setFocus();
    QTest::keyClick(box(w.get(), "txtCheckNo"), Qt::Key_Return);
    QCOMPARE(focusName(w.get()), QString("cmdSave"));
    QCOMPARE(boxes.count(), 1);
}

void TestDeposits::insertions_follow_the_description_and_amount_rules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Insertion>("way");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("messages");
    // Builds the row name from field, way and text, so a failure tells which insertion went wrong.
    // Line breaks become | in the name alone; the inserted text keeps them. Without messages
    // given, the row expects none.
    const auto row = [](const char *field, Insertion way, const QString &inserted,
                        const QString &kept, const QStringList &messages = {}) {
        QTest::addRow("%s, %s, %s", field, nameOf(way),
                      qPrintable(QString(inserted).replace(u'\n', u'|')))
            << field << way << inserted << kept << messages;
    };
    row("txtNarration", Insertion::InputMethod, "ç", "Ç");
    // The description is kept on one line: a pasted line break turns into a space, and the text is
    // turned to upper case as if typed.
    row("txtNarration", Insertion::CtrlV, "depósito\nem caixa", "DEPÓSITO EM CAIXA");
    row("txtNarration", Insertion::Drop, "ação", "AÇÃO");
    row("txtNarration", Insertion::MenuPaste, "pix 2", "PIX 2");
    // A paste or a drop goes into the amount as it is (the save converts it); a commit of the
    // input method is typing.
    row("txtAmountDeposited", Insertion::ShiftInsert, "-3.5x", "-3.5x");
    row("txtAmountDeposited", Insertion::MenuPaste, "12a n/", "12a n/");
    row("txtAmountDeposited", Insertion::Drop, "1,500.25", "1,500.25");
    // A committed character goes through the rule for keys, so it is dropped with the warning and
    // the amount stays empty.
    row("txtAmountDeposited", Insertion::InputMethod, "ã", "", {kNotNumeric});
    row("txtAmountDeposited", Insertion::CtrlV, "12", "12");
    row("txtAmountDeposited", Insertion::CtrlV, "-3.5x", "-3.5x");
    // A code pasted into the combo stays as it is and raises no message.
    row("cboCustomerNo", Insertion::CtrlV, "2004002", "2004002");
}

void TestDeposits::insertions_follow_the_description_and_amount_rules() {
    QFETCH(QString, field);
    QFETCH(Insertion, way);
    QFETCH(QString, inserted);
    QFETCH(QString, kept);
    QFETCH(QStringList, messages);
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    auto *target = control<QWidget>(w.get(), field);
    target->setFocus();
    MsgBoxCatcher boxes;
    insertText(target, way, inserted);
    QString text;
    // The fields are of three kinds, and each gives its text through a different method. What is
    // neither memo nor combo must be a QLineEdit, because the last cast is not checked.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        text = memo->toPlainText();
    else if (auto *combo = qobject_cast<toolkit::ComboBox *>(target))
        text = combo->text();
    else
        text = qobject_cast<QLineEdit *>(target)->text();
    QCOMPARE(text, kept);
    QCOMPARE(boxes.texts(), messages);
}

void TestDeposits::delete_and_the_editing_keys_edit_the_amount() {
    auto w = openWindow();
    QLineEdit *amount = box(w.get(), "txtAmountDeposited");
    amount->setFocus();
    MsgBoxCatcher boxes;
    typeInto(amount, "1250");
    QTest::keyClick(amount, Qt::Key_Home);
    // From 1250 with the cursor at the start, Delete takes the 1 and leaves 250.
    QTest::keyClick(amount, Qt::Key_Delete);
    QCOMPARE(amount->text(), QString("250"));
    QTest::keyClick(amount, Qt::Key_End);
    // Selects the last character, the 0 of 250, so that Delete works on a selection and leaves 25.
    // Undo must then bring back 250.
    QTest::keyClick(amount, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(amount, Qt::Key_Delete);
    QCOMPARE(amount->text(), QString("25"));
    QTest::keyClick(amount, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(amount->text(), QString("250"));
    QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(amount, Qt::Key_Backspace);
    QCOMPARE(amount->text(), QString());
    // None of the editing keys may be taken for a refused character, which would raise the
    // warning.
    QCOMPARE(boxes.count(), 0);
}

void TestDeposits::mode_chosen_by_arrow_keys_moves_the_focus_as_a_click_does() {
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    auto *cash = control<QRadioButton>(w.get(), "optCash");
    auto *cheque = control<QRadioButton>(w.get(), "optCheque");
    cash->setFocus();
    cash->click();
    // An arrow key checks the neighbouring option and must have the same effects as a click: mode
    // text, cheque number and focus.
    QTest::keyClick(cash, Qt::Key_Right);
    QVERIFY(cheque->isChecked());
    QCOMPARE(box(w.get(), "txtMode")->text(), QString("CHEQUE"));
    QCOMPARE(focusName(w.get()), QString("txtCheckNo"));
    // Choosing the cheque has moved the focus to txtCheckNo, so it has to go back to the option
    // before the next arrow key can work on the group.
    cheque->setFocus();
    QTest::keyClick(cheque, Qt::Key_Right);
    QCOMPARE(focusName(w.get()), QString("txtOther"));
    control<QRadioButton>(w.get(), "optOthers")->setFocus();
    QTest::keyClick(control<QRadioButton>(w.get(), "optOthers"), Qt::Key_Left);
    QVERIFY(cheque->isChecked());
    QCOMPARE(focusName(w.get()), QString("txtCheckNo"));
}

void TestDeposits::alt_s_saves_while_salvar_is_enabled_and_never_closes() {
    auto w = openWindow();
    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdDeposit")->click();
    // Salvar and Sair both have S as their marked letter. The message shows that the key reached
    // the save, and the visible window shows that it did not close.
    QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
    // The code has been proposed, so the customer is the first thing missing. The check is
    // repeated for a while because the shortcut may act after the key call returns.
    QTRY_COMPARE(boxes.texts(), QStringList({"Informe o código do Cliente."}));
    QVERIFY(w->isVisible());
}

void TestDeposits::pressing_salvar_after_typing_a_code_runs_no_look_up() {
    auto w = openWindow();
    buttonOf(w.get(), "cmdDeposit")->click();
    toolkit::ComboBox *combo = customers(w.get());
    combo->setFocus();
    // Typed without Enter, so no look-up has filled the account number.
    QTest::keyClicks(combo, "2004002");
    MsgBoxCatcher boxes;
    QTest::mouseClick(buttonOf(w.get(), "cmdSave"), Qt::LeftButton);
    // Leaving the combo for the button must not look the customer up. The save therefore finds the
    // account empty and asks for it.
    QCOMPARE(boxes.texts(), QStringList({"Informe o No da Conta."}));
    QVERIFY(box(w.get(), "txtAccountNo")->text().isEmpty());
}

void TestDeposits::save_checks_each_field_in_order_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Each of the seven numbered rows empties one field of a complete cheque voucher. The order
    // shows where several are missing: Alt+S on a new voucher asks for the customer, and a code
    // typed without look-up asks for the account.
    QTest::newRow("1 code") << "txtTransactionID"
                            << ""
                            << "Informe o Código da Transação.";
    QTest::newRow("2 customer") << "cboCustomerNo"
                                << ""
                                << "Informe o código do Cliente.";
    QTest::newRow("3 account") << "txtAccountNo"
                               << ""
                               << "Informe o No da Conta.";
    QTest::newRow("4 description") << "txtNarration"
                                   << ""
                                   << "Informe a descrição.";
    QTest::newRow("5 amount") << "txtAmountDeposited"
                              << ""
                              << "Informe o valor do depósito.";
    QTest::newRow("6 mode") << "txtMode"
                            << ""
                            << "Selecione o modo da transação.";
    QTest::newRow("7 cheque number") << "txtCheckNo"
                                     << ""
                                     << "Informe o No do cheque.";
    // Only a text of no length counts as missing. Spaces alone pass the check, here and in the
    // account row below.
    QTest::newRow("blank description passes") << "txtNarration"
                                              << "   "
                                              << "";
    QTest::newRow("blank account passes") << "txtAccountNo"
                                          << " "
                                          << "";
}

void TestDeposits::save_checks_each_field_in_order() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto w = openWindow();
    // A cheque voucher is used because it is the mode in which the cheque number is typed by the
    // clerk and so can be missing.
    fillVoucher(w.get(), "2004001", "250", "optCheque");
    typeInto(box(w.get(), "txtCheckNo"), "123");
    QWidget *target = control<QWidget>(w.get(), field);
    if (auto *combo = qobject_cast<toolkit::ComboBox *>(target))
        combo->setText(text);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(target))
        memo->setPlainText(text);
    else
        static_cast<QLineEdit *>(target)->setText(text);
    const QStringList before = bookRows(*db);

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    if (message.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(db->count("tblDeposits"), 1);
        QCOMPARE(db->count("tblTransactions"), 1);
        return;
    }
    QCOMPARE(boxes.texts(), QStringList({message}));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    // The focus goes to the field that is missing, the book is unchanged and cmdSave stays
    // enabled, so the clerk can fill it in and save again.
    QCOMPARE(focusName(w.get()), field);
    QCOMPARE(bookRows(*db), before);
    QVERIFY(buttonOf(w.get(), "cmdSave")->isEnabled());
}

void TestDeposits::deposit_is_stored_in_all_three_tables_once() {
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250", "optCash");
    QCOMPARE(balanceShown(w.get()), QString("1500"));

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 0);
    const QString day = today();
    // D is the deposit, T its transaction and B a balance. 250 is stored as 2500000, and 1500 plus
    // 250 makes 17500000 both in the transaction and in the balance. The other customer stays at
    // 3000000.
    QCOMPARE(
        bookRows(*db),
        QStringList({"D|1001|2004001|CC-1|DEPOSITO EM CAIXA|2500000|DINHEIRO|N/A|" + day,
                     "T|2004001|CC-1|DEPOSITO EM CAIXA|N/A|" + day + "|2500000|DINHEIRO|0|17500000",
                     "B|2004001|17500000", "B|2004002|3000000"}));
    QCOMPARE(balanceShown(w.get()), QString("1750"));
    // A successful save disables the button until cmdDeposit starts the next voucher. That is what
    // stops the same voucher from being stored twice.
    QVERIFY(!buttonOf(w.get(), "cmdSave")->isEnabled());
    QCOMPARE(focusName(w.get()), QString("cmdDeposit"));

    // No second click, by mouse or by its key, stores the voucher again.
    QTest::mouseClick(buttonOf(w.get(), "cmdSave"), Qt::LeftButton);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(db->count("tblDeposits"), 1);
    QCOMPARE(db->count("tblTransactions"), 1);

    buttonOf(w.get(), "cmdDeposit")->click();
    // The code follows the 1001 just stored.
    QCOMPARE(box(w.get(), "txtTransactionID")->text(), QString("1002"));
}

void TestDeposits::deposit_carries_the_account_of_the_customer_it_moves() {
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250", "optCash");
    QCOMPARE(box(w.get(), "txtAccountNo")->text(), QString("CC-1"));
    // Another code typed over the looked-up one, without Enter.
    customers(w.get())->setText("2004002");
    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 0);
    // Both tables must carry CC-2, the account of the code in the combo at the time of the save,
    // and not the CC-1 that was still on show.
    QCOMPARE(db->column("SELECT CustomerID || '|' || AccountNo FROM tblDeposits UNION ALL SELECT "
                        "CustomerID || '|' || AccountNo FROM tblTransactions"),
             (QVariantList{"2004002|CC-2", "2004002|CC-2"}));
    QCOMPARE(box(w.get(), "txtAccountNo")->text(), QString("CC-2"));
    // The 250 goes to 2004002: 300 plus 250 gives 550.
    QCOMPARE(balanceShown(w.get()), QString("550"));
}

void TestDeposits::wrong_typed_balance_is_shown_as_stored_and_the_deposit_refused() {
    if (TestDatabase::onServer()) QSKIP("a server's amount columns hold only whole numbers");
    // Puts a text where a number belongs, to see how the window treats a stored balance it cannot
    // calculate with.
    db->execUnchecked("UPDATE tblBalances SET Balance = 'abc' WHERE CustomerID = '2004001'");
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250", "optCash");
    // The stored text is shown unchanged, not as 0 or as an empty balance, so the clerk can see
    // what has to be corrected.
    QCOMPARE(balanceShown(w.get()), QString("abc"));
    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(), QStringList{"O valor gravado em Balance do cliente \"2004001\" "
                                        "(\"abc\") não é um valor válido: corrija-o antes de "
                                        "continuar. Nada foi gravado."});
    // The balance is what cannot be worked out, but the deposit and the transaction must stay out
    // as well.
    QCOMPARE(db->count("tblDeposits"), 0);
    QCOMPARE(db->count("tblTransactions"), 0);
}

void TestDeposits::refused_deposit_shows_why_focuses_the_field_and_writes_nothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    QTest::newRow("amount with a letter")
        << "txtAmountDeposited"
        << "12a"
        << "O valor do depósito \"12a\" não é um valor válido. Nada foi gravado."
        << "txtAmountDeposited";
    // -5 can be read as a number, so it gets past the validity check and is refused for its sign
    // with a message of its own.
    QTest::newRow("pasted negative amount")
        << "txtAmountDeposited"
        << "-5"
        << "O valor do depósito deve ser maior que zero. Nada foi gravado."
        << "txtAmountDeposited";
    // 900 belongs to the deposit that the test inserts beforehand.
    QTest::newRow("code already used")
        << "txtTransactionID"
        << "900"
        << "O código da transação 900 já foi usado em outro depósito. Nada foi gravado: "
           "confira o novo código proposto e salve de novo."
        << "txtTransactionID";
    // The account of 2004001 is still filled in, so the save gets past the check for a missing
    // account and finds out that the customer does not exist.
    QTest::newRow("customer typed without look-up")
        << "cboCustomerNo"
        << "2009999"
        << "O cliente \"2009999\" não está cadastrado. Nada foi gravado."
        << "cboCustomerNo";
}

void TestDeposits::refused_deposit_shows_why_focuses_the_field_and_writes_nothing() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The row belongs to the other customer, which shows that a code may be used once among all
    // deposits and not once for each customer.
    db->exec("INSERT INTO tblDeposits (TransactionID, CustomerID) VALUES ('900', '2004002')");
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    if (auto *combo = qobject_cast<toolkit::ComboBox *>(control<QWidget>(w.get(), field)))
        combo->setText(text);
    else
        box(w.get(), qPrintable(field))->setText(text);
    // Compares the whole content of the database and not just the book rows, so a write to any
    // table would be noticed.
    const QByteArray before = db->bytes();

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(), QStringList({message}));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(focusName(w.get()), focus);
    QVERIFY(db->bytes() == before);
    QVERIFY(buttonOf(w.get(), "cmdSave")->isEnabled());
    QCOMPARE(balanceShown(w.get()), QString("1500"));
}

void TestDeposits::database_failure_on_save_writes_nothing_and_the_voucher_can_be_saved_again() {
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    // Lets the save fail where it updates the balance, so that the rows for the deposit and the
    // transaction have to be absent along with it.
    db->failWrites("tblBalances", "UPDATE", "disk gone");
    const QStringList before = bookRows(*db);

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 1);
    // A failure of the database is shown as a warning with the database's own text in it, whereas
    // refused input is shown as information.
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    QVERIFY2(boxes.lastText().contains("disk gone"), qPrintable(boxes.lastText()));
    QCOMPARE(bookRows(*db), before);
    QCOMPARE(balanceShown(w.get()), QString("1500"));
    QVERIFY(buttonOf(w.get(), "cmdSave")->isEnabled());

    db->allowWrites("tblBalances");
    // Saves again with nothing typed anew: the voucher must have stayed in the window. The count
    // of boxes remains at one, and the 250 is added once, giving 1750.
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(db->count("tblDeposits"), 1);
    QCOMPARE(balanceShown(w.get()), QString("1750"));
}

void TestDeposits::two_windows_on_one_customer_are_both_counted() {
    auto first = openWindow();
    fillVoucher(first.get(), "2004001", "250");
    // Opened before the first voucher is saved, so the second window shows the old balance of 1500
    // and proposes the same code, 1001.
    auto second = openWindow();
    fillVoucher(second.get(), "2004001", "100");
    QCOMPARE(control<QLabel>(second.get(), "lblBalance")->text(), QString("1500"));

    MsgBoxCatcher boxes;
    buttonOf(first.get(), "cmdSave")->click();
    // The first window has used 1001 by now, and the second save would be refused with it.
    box(second.get(), "txtTransactionID")->setText("1002");
    buttonOf(second.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 0);
    // The second save must start from the stored 1750 and reach 1850. Adding 100 to the 1500 still
    // on show in its window would give 1600 and lose the first deposit.
    QCOMPARE(db->column("SELECT Balance FROM tblTransactions ORDER BY Code"),
             QVariantList({TestDatabase::units("1750"), TestDatabase::units("1850")}));
    QCOMPARE(
        db->scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
        TestDatabase::units("1850"));
    QCOMPARE(control<QLabel>(second.get(), "lblBalance")->text(), QString("1850"));
}

void TestDeposits::pasted_amount_is_kept_as_pasted_and_posted_converted_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<Insertion>("way");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("posted"); // empty: refused
    // The name contains locale, way and text, so that a failing row can be told from the others
    // with the same locale.
    const auto row = [](const char *name, const QLocale &locale, Insertion way,
                        const QString &pasted, const QString &posted) {
        QTest::addRow("%s, %s, %s", name, nameOf(way), qPrintable(pasted))
            << locale << way << pasted << posted;
    };
    row("pt_BR", ptBR, Insertion::CtrlV, "1500,50", "1500.5");
    row("pt_BR", ptBR, Insertion::ShiftInsert, "12,5", "12.5");
    // Grouping signs are not accepted, even where they are right for the locale. The en_US row
    // with 1,500.50 is the counterpart.
    row("pt_BR", ptBR, Insertion::MenuPaste, "1.500,50", "");
    // In pt_BR the full stop is refused outright and not dropped, which would turn 1500.50 into
    // 150050.
    row("pt_BR", ptBR, Insertion::Drop, "1500.50", "");
    // U+2212 is the typographic minus sign. Unlike the plain hyphen in -5, it makes the text
    // unreadable as a value, so the message is the one for invalid values.
    row("pt_BR", ptBR, Insertion::CtrlV, QString::fromUtf8("\u2212100"), "");
    row("en_US", enUS, Insertion::CtrlV, "1500.50", "1500.5");
    row("en_US", enUS, Insertion::MenuPaste, "1500,50", "");
    row("en_US", enUS, Insertion::ShiftInsert, "1,500.50", "");
    row("en_US", enUS, Insertion::Drop, "12a", "");
}

void TestDeposits::pasted_amount_is_kept_as_pasted_and_posted_converted() {
    QFETCH(QLocale, locale);
    QFETCH(Insertion, way);
    QFETCH(QString, pasted);
    QFETCH(QString, posted);
    QLocale::setDefault(locale);
    auto w = openWindow();
    // The amount is left empty so that the field afterwards holds the pasted text and nothing
    // else.
    fillVoucher(w.get(), "2004001", "");
    QLineEdit *amount = box(w.get(), "txtAmountDeposited");
    amount->setFocus();
    MsgBoxCatcher boxes;
    insertText(amount, way, pasted);
    QCOMPARE(amount->text(), pasted);
    // A typed comma would raise the warning here, as the setting for cents is off. A paste goes
    // past that rule and is judged at the save.
    QCOMPARE(boxes.count(), 0);

    buttonOf(w.get(), "cmdSave")->click();
    if (posted.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{"O valor do depósito \"" + pasted +
                                            "\" não é um valor válido. Nada foi gravado."});
        QCOMPARE(focusName(w.get()), QString("txtAmountDeposited"));
        QCOMPARE(db->count("tblDeposits"), 0);
        QCOMPARE(db->count("tblTransactions"), 0);
        return;
    }
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db->scalar("SELECT AmountDeposited FROM tblDeposits").toLongLong(),
             TestDatabase::units(posted));
    // For 1500,50 the balance becomes 3000.5, stored as 30005000.
    QCOMPARE(
        db->scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
        TestDatabase::units("1500") + TestDatabase::units(posted));
}

void TestDeposits::cents_rule_lets_the_amount_take_the_decimal_separator_data() {
    QTest::addColumn<QString>("settings"); // the [Digitacao] lines of Caixolo.ini
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("posted");
    QTest::newRow("on, pt_BR") << "Centavos=sim" << ptBR << "1500,75"
                               << "1500,75" << 0 << "1500.75";
    // Four decimals are as many as the stored whole number can hold: 12.3456 becomes 123456.
    QTest::newRow("on, four decimals") << "Centavos=sim" << ptBR << "12,3456"
                                       << "12,3456" << 0 << "12.3456";
    // The fifth decimal is dropped as it is typed, with one warning. Nothing is rounded.
    QTest::newRow("on, a fifth decimal") << "Centavos=sim" << ptBR << "12,34567"
                                         << "12,3456" << 1 << "12.3456";
    // The second comma is dropped and the digit after it kept, so 1,5,0 becomes 1,50.
    QTest::newRow("on, a second comma") << "Centavos=sim" << ptBR << "1,5,0"
                                        << "1,50" << 1 << "1.5";
    // The setting lets in the separator of the locale, not both signs. The full stop is dropped,
    // and the digits left over make 15.
    QTest::newRow("on, pt_BR full stop") << "Centavos=sim" << ptBR << "1.5"
                                         << "15" << 1 << "15";
    // The key and its value are written with other capitals here and must still be recognised.
    QTest::newRow("on, en_US") << "centavos=Sim" << enUS << "1500.75"
                               << "1500.75" << 0 << "1500.75";
    QTest::newRow("on, en_US comma") << "Centavos=sim" << enUS << "1500,75"
                                     << "150075" << 1 << "150075";
    // With the section present but no line in it, the rule is off: the comma is dropped and
    // 1500,75 becomes 150075.
    QTest::newRow("off by default") << "" << ptBR << "1500,75"
                                    << "150075" << 1 << "150075";
    QTest::newRow("off, en_US") << "Centavos=não" << enUS << "12.5"
                                << "125" << 1 << "125";
}

void TestDeposits::cents_rule_lets_the_amount_take_the_decimal_separator() {
    QFETCH(QString, settings);
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, warnings);
    QFETCH(QString, posted);
    if (TestDatabase::onServer()) QSKIP("a server's settings file lies beside the program");
    QLocale::setDefault(locale);
    // The settings file lies in the folder of the database and is written before the window opens,
    // so that the window finds it there.
    QFile ini(QDir(db->folder()).filePath("Caixolo.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[Digitacao]\n" + settings + "\n").toUtf8());
    ini.close();
    auto w = openWindow();
    // Created before the voucher is filled, because the warnings to be counted are raised while
    // the amount is typed.
    MsgBoxCatcher boxes;
    fillVoucher(w.get(), "2004001", typed);
    QCOMPARE(box(w.get(), "txtAmountDeposited")->text(), kept);
    // Builds a list with the message repeated as often as the row expects warnings; 0 gives an
    // empty list.
    QCOMPARE(boxes.texts(), QStringList(warnings, kNotNumeric));

    buttonOf(w.get(), "cmdSave")->click();
    // The number is unchanged by the save, so what was kept in the field is accepted as a value.
    QCOMPARE(boxes.count(), warnings);
    QCOMPARE(db->scalar("SELECT AmountDeposited FROM tblDeposits").toLongLong(),
             TestDatabase::units(posted));
}

void TestDeposits::amounts_are_read_and_shown_by_the_locale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("messages");

    // An empty pasted text leaves the typed 250 in place: 1500.5 plus 250 is shown as 1750,5 in
    // pt_BR.
    QTest::newRow("pt_BR typed") << ptBR << ""
                                 << "1500,5"
                                 << "1750,5" << QStringList();
    QTest::newRow("en_US typed") << enUS << ""
                                 << "1500.5"
                                 << "1750.5" << QStringList();
    // The pasted 0,25 replaces the typed 250, so the balance rises from 1500,5 to 1500,75.
    QTest::newRow("pt_BR pasted comma") << ptBR << "0,25"
                                        << "1500,5"
                                        << "1500,75" << QStringList();
    QTest::newRow("en_US pasted point") << enUS << "0.25"
                                        << "1500.5"
                                        << "1500.75" << QStringList();
    // The sign of the other locale is refused, so the balance shown stays at 1500,5 and no deposit
    // is stored.
    QTest::newRow("pt_BR pasted point")
        << ptBR << "0.25"
        << "1500,5"
        << "1500,5"
        << QStringList({"O valor do depósito \"0.25\" não é um valor válido. Nada foi gravado."});
}

void TestDeposits::amounts_are_read_and_shown_by_the_locale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QFETCH(QString, after);
    QFETCH(QStringList, messages);
    QLocale::setDefault(locale);
    // Gives the customer a balance with a fraction before the look-up reads it, so the decimal
    // separator becomes visible: 1500.5 is stored as 15005000.
    db->exec("UPDATE tblBalances SET Balance = ? WHERE CustomerID = '2004001'",
             {TestDatabase::units("1500.5")});
    auto w = openWindow();
    fillVoucher(w.get(), "2004001", "250");
    if (!pasted.isEmpty()) box(w.get(), "txtAmountDeposited")->setText(pasted);
    QCOMPARE(balanceShown(w.get()), shown);

    MsgBoxCatcher boxes;
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(), messages);
    QCOMPARE(balanceShown(w.get()), after);
    QCOMPARE(db->count("tblDeposits"), messages.isEmpty() ? 1 : 0);
}

// Supplies main with a QApplication for the widgets. The moc output is included below it because
// the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestDeposits)
#include "tst_deposits.moc"
