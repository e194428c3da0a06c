/*
 * Drives the transaction edit window through the browser that opens it and checks what a save does
 * to the ledger rows, the customer balances and the deposit or withdrawal vouchers. A test fills
 * its own TestDatabase, opens a Browser on it, clicks "cmdEdit", types into the boxes and presses
 * "cmdSave" or "cmdClose"; it then compares message boxes, SQL results or the database bytes with
 * what is expected. Rows must be in place before the Browser is built, since it reads the ledger
 * when it opens. Locals are destroyed in reverse order, so the database outlives the windows that
 * use it. Amounts are stored as integers in ten-thousandths, so 1700 is kept as 17000000.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Posting.h"
#include "browser_helper.h"
#include "data/Connection.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Both positions are 0-based and tied to the order of the browser list's columns; if that order
// changes, these must change with it.
constexpr int kDebitColumn = 4;
constexpr int kCodeColumn = 9;

// A customer with two deposits, 500 then 200, and a balance of 1700.
void addTwoDeposits(TestDatabase &db) {
    // The opening balance of 1000 is what the running balances below build on: 1000 + 500 = 1500,
    // then 1500 + 200 = 1700.
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("ANA"), QStringLiteral("ACC1"),
                   QStringLiteral("1000"));
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-19"),
                    QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1500"),
                    QStringLiteral("DEPOSITO"), QStringLiteral("CHEQUE"), QStringLiteral("778"));
    // The arguments left out take the helper's defaults; a test below relies on the default
    // narration being "MOVIMENTO".
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-21"),
                    QStringLiteral("200"), QStringLiteral("0"), QStringLiteral("1700"));
    // There is no WHERE clause, so this sets the balance of each customer present. A test that
    // needs a second customer must add it after calling this function, or its opening balance is
    // overwritten.
    db.exec(QStringLiteral("UPDATE tblBalances SET Balance = ?"), {TestDatabase::units("1700")});
}

// Posted as the deposit and withdrawal windows post: voucher, ledger row, link and balance.
void post(books::Kind kind, const char *code, const char *customer, const char *amount,
          const char *mode = "DINHEIRO", const char *checkNo = "N/A") {
    // Posting goes through the program's shared connection, which has to be open before it is
    // dereferenced on the next line. The TestDatabase must therefore exist before this is called.
    Mdl::OpenDatabase();
    books::Post(*Mdl::cnDatabase,
                {kind, code, customer, "DEPOSITO", amount, mode, checkNo, QDate(2026, 12, 1)});
}

// Runs the book checks over a connection of its own, opened from the database path, so they judge
// what was really stored and not what a window still holds. Each finding becomes one line, which
// makes a failed comparison with the empty list show what is wrong.
QStringList findings(const TestDatabase &db) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        lines << f.toLine();
    return lines;
}

// The edit window is looked up by object name among the browser window's descendants, and the
// result is null when there is none. A hidden window is found too, so tests that need it on screen
// also check isVisible().
frmTransaction *editWindow(const Browser &b) {
    return b.window()->findChild<frmTransaction *>(QStringLiteral("frmTransaction"));
}

// Reads a box as text whatever its class: line edits and plain text edits give their contents, and
// whatever is left is taken to be the date picker, given in ISO form. The name must belong to one
// of these three kinds, because the last cast is used without a null check.
QString field(frmTransaction *w, const char *name) {
    QWidget *c = w->findChild<QWidget *>(QString::fromLatin1(name));
    if (auto *line = qobject_cast<QLineEdit *>(c)) return line->text();
    if (auto *text = qobject_cast<QPlainTextEdit *>(c)) return text->toPlainText();
    return qobject_cast<toolkit::DatePicker *>(c)->value().toString(Qt::ISODate);
}

// Replaces the contents of a line edit with key events rather than setText(), so read-only state,
// validators and edit signals act as they do for a user. Works for QLineEdit only; the narration
// is a QPlainTextEdit and has to be set another way.
void type(frmTransaction *w, const char *name, const QString &text) {
    auto *box = w->findChild<QLineEdit *>(QString::fromLatin1(name));
    box->selectAll();
    // Sending the keys of an empty string would send nothing and leave the old text selected but
    // in place, so clearing a box takes a Delete key.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
}

// Sends a real click to the middle of the button, so its handler runs before this returns. The
// window may be on its way to deletion afterwards, which is why tests that expect it to close hold
// it in a QPointer.
void press(frmTransaction *w, const char *button) {
    QWidget *b = w->findChild<QWidget *>(QString::fromLatin1(button));
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

} // namespace

class tst_TransactionEdit : public QObject {
    Q_OBJECT
private slots:
    // The default locale is global to the process, and Qt Test calls this after each test and each
    // data row. Without it a Brazilian locale would leak into later tests that set none and expect
    // the C locale.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row
    // defined there. The two names must be changed together, or the test loses its rows and QFETCH
    // fails.
    void correcting_debit_moves_the_balance_and_every_later_running_balance_data();
    void correcting_debit_moves_the_balance_and_every_later_running_balance();
    void refused_corrections_write_nothing_data();
    void refused_corrections_write_nothing();
    void a_row_changed_since_it_was_shown_is_not_overwritten();
    void code_box_cannot_redirect_the_save();
    void moving_a_row_to_another_customer_moves_its_amount();
    void correcting_one_of_two_look_alike_deposits_writes_its_own_voucher_only();
    void a_moved_row_and_its_voucher_take_the_new_customers_account_number_data();
    void a_moved_row_and_its_voucher_take_the_new_customers_account_number();
    void an_amount_may_become_zero_but_not_cross_into_the_other_column_data();
    void an_amount_may_become_zero_but_not_cross_into_the_other_column();
    void row_without_a_date_shows_none_and_its_save_asks_for_one();
    void fechar_writes_nothing();
    void double_click_and_a_second_editar_fill_the_same_window();
};

// The same correction is entered under two decimal separators. The three texts differ on purpose:
// "50,5" is what is typed, "50,50" is how the list shows it with two decimals, and "1250,5" is the
// balance in the message, without padding.
void tst_TransactionEdit::
    correcting_debit_moves_the_balance_and_every_later_running_balance_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("told");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "50,5"
                           << "50,50"
                           << "1250,5";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "50.5"
                           << "50.50"
                           << "1250.5";
}

// Lowers the first deposit from 500 to 50.5, a change of -449.5. That must reach the row's own
// running balance (1500 to 1050.5), the later row's (1700 to 1250.5) and the customer's balance
// (1700 to 1250.5), while the second debit stays at 200.
void tst_TransactionEdit::correcting_debit_moves_the_balance_and_every_later_running_balance() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, listed);
    QFETCH(QString, told);
    // Set before the windows are built, so that they show and parse amounts with this locale from
    // the start.
    QLocale::setDefault(locale);
    TestDatabase db;
    addTwoDeposits(db);
    MsgBoxCatcher boxes;
    Browser b;
    const QString before = b.list()->cellText(0, kDebitColumn);

    // No row has been selected here, so the window opens on the first one, code 1, as the field
    // comparison below confirms.
    b.click(QStringLiteral("cmdEdit"));
    QPointer<frmTransaction> edit = editWindow(b);
    QVERIFY(edit && edit->isVisible());
    QCOMPARE(edit->windowTitle(), QStringLiteral("Transação - Edição"));
    const QStringList shown{field(edit, "txtCustomerID"), field(edit, "txtAccountNo"),
                            field(edit, "txtNarration"),  field(edit, "txtCheckNo"),
                            field(edit, "txtDated"),      field(edit, "txtDebit"),
                            field(edit, "txtCredit"),     field(edit, "txtBalance"),
                            field(edit, "txtMode"),       field(edit, "txtCode")};
    QCOMPARE(shown, (QStringList{"2004001", "ACC1", "DEPOSITO", "778", "2004-11-19", "500", "0",
                                 "1500", "CHEQUE", "1"}));

    type(edit, "txtDebit", typed);
    press(edit, "cmdSave");
    QCOMPARE(boxes.texts(),
             QStringList{"Correção gravada. O saldo do cliente 2004001 agora é " + told + "."});
    // Emptied so that the count at the end covers only the refresh and the option click.
    boxes.clear();
    // The QPointer turns null once the window is destroyed. The retrying form keeps the event loop
    // running, so a deletion that is deferred still gets done.
    QTRY_VERIFY(!edit);

    QCOMPARE(db.column(QStringLiteral("SELECT Debit FROM tblTransactions ORDER BY Code")),
             (QVariantList{TestDatabase::units("50.5"), TestDatabase::units("200")}));
    QCOMPARE(db.column(QStringLiteral("SELECT Balance FROM tblTransactions ORDER BY Code")),
             (QVariantList{TestDatabase::units("1050.5"), TestDatabase::units("1250.5")}));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Balance FROM tblBalances")),
             QVariant(TestDatabase::units("1250.5")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Narration FROM tblTransactions WHERE Code = 1")),
             QVariant(QStringLiteral("DEPOSITO")));
    // The shared recordset has to carry the new debit as well; checking only the tables would miss
    // a browser left working on the old value.
    QCOMPARE(Mdl::rsTransactions->value(QStringLiteral("Debit")).value<data::Money>(),
             data::Money::fromTenThousandths(TestDatabase::units("50.5")));

    b.click(QStringLiteral("cmdRefresh"));
    // The cell reads the same as before although the stored debit went from 500 to 50.5: in this
    // first view it does not reveal the amount. Only after "Option2" does it show the corrected
    // figure.
    QCOMPARE(b.list()->cellText(0, kDebitColumn), before);
    b.click(QStringLiteral("Option2"));
    QCOMPARE(b.list()->cellText(0, kDebitColumn), listed);
    QCOMPARE(boxes.count(), 0);
}

// Each row names the box to spoil, the text typed there and the single message expected. The same
// box must also receive the focus.
void tst_TransactionEdit::refused_corrections_write_nothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("customer not registered") << "txtCustomerID"
                                             << "2004009"
                                             << "O cliente \"2004009\" não está cadastrado. "
                                                "Nada foi gravado.";
    // The second character is the letter O, not a zero, so the text is not a number.
    QTest::newRow("debit not an amount") << "txtDebit"
                                         << "5O"
                                         << "Informe um valor válido em Debito.";
    QTest::newRow("empty credit") << "txtCredit"
                                  << ""
                                  << "Informe um valor válido em Credito.";
    // Under the Brazilian locale this reads as 1500 with a thousands separator, yet grouped input
    // is refused rather than interpreted.
    QTest::newRow("grouped balance") << "txtBalance"
                                     << "1.500,00"
                                     << "Informe um valor válido em Saldo.";
}

void tst_TransactionEdit::refused_corrections_write_nothing() {
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TestDatabase db;
    addTwoDeposits(db);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    QVERIFY(edit);
    // Taken after the edit window is open, so that only what the save writes could make a
    // difference.
    const QByteArray file = db.bytes();

    // In the rows about amounts the customer is made invalid as well, so two boxes are wrong at
    // once. As just the amount message may appear, this also fixes the order of the checks:
    // amounts first, then the customer.
    if (box != "txtCustomerID") type(edit, "txtCustomerID", QStringLiteral("2004009"));
    type(edit, box.toLatin1().constData(), typed);
    press(edit, "cmdSave");

    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(db.bytes(), file);
    QVERIFY(editWindow(b) && edit->isVisible());
    // The focus must land on the box the message is about, so the clerk can correct it straight
    // away.
    QCOMPARE(edit->focusWidget(), edit->findChild<QWidget *>(box));
}

// Covers two clerks working on one row: a save must notice that the stored row no longer matches
// what the window loaded, write nothing and reload the row.
void tst_TransactionEdit::a_row_changed_since_it_was_shown_is_not_overwritten() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestDatabase db;
    addTwoDeposits(db);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);

    // Changes the row behind the open window, which still holds the old narration.
    db.exec(QStringLiteral("UPDATE tblTransactions SET Narration = 'OTHER CLERK' WHERE Code = 1"));
    type(edit, "txtDebit", QStringLiteral("50"));
    press(edit, "cmdSave");

    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.lastText().contains(QStringLiteral("nada foi gravado")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Narration FROM tblTransactions WHERE Code = 1")),
             QVariant(QStringLiteral("OTHER CLERK")));
    QCOMPARE(db.scalar(QStringLiteral("SELECT Debit FROM tblTransactions WHERE Code = 1")),
             QVariant(TestDatabase::units("500")));
    QVERIFY(editWindow(b) && edit->isVisible());
    // The window now shows the row as stored: a second save keeps the other clerk's change.
    QCOMPARE(field(edit, "txtNarration"), QStringLiteral("OTHER CLERK"));
    // The reload also drops the 50 that was typed, so the clerk has to enter the correction again
    // on top of the current row.
    QCOMPARE(field(edit, "txtDebit"), QStringLiteral("500"));
    boxes.clear();
    press(edit, "cmdSave");
    QCOMPARE(db.scalar(QStringLiteral("SELECT Narration FROM tblTransactions WHERE Code = 1")),
             QVariant(QStringLiteral("OTHER CLERK")));
}

// A save belongs to the row that was loaded, whatever is typed into the code box. If the typed 2
// took effect, the correction would land on the other deposit.
void tst_TransactionEdit::code_box_cannot_redirect_the_save() {
    TestDatabase db;
    addTwoDeposits(db);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    type(edit, "txtCode", QStringLiteral("2"));
    QCOMPARE(field(edit, "txtCode"), QStringLiteral("1"));
    // Gives the save a visible change to write. It must show up in row 1 only, with row 2 keeping
    // its default narration.
    edit->findChild<QPlainTextEdit *>(QStringLiteral("txtNarration"))->setPlainText("FIXED");
    press(edit, "cmdSave");
    QCOMPARE(db.column(QStringLiteral("SELECT Narration FROM tblTransactions ORDER BY Code")),
             (QVariantList{QStringLiteral("FIXED"), QStringLiteral("MOVIMENTO")}));
}

// Moving the 500 deposit takes it out of one customer's balances and adds it to the other's: 1700
// - 500 = 1200 and 100 + 500 = 600. The running balance of the row left behind drops to 1200 too.
void tst_TransactionEdit::moving_a_row_to_another_customer_moves_its_amount() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestDatabase db;
    addTwoDeposits(db);
    // Added after addTwoDeposits(), whose balance update would otherwise set this customer to 1700
    // as well.
    db.addCustomer(QStringLiteral("2004002"), QStringLiteral("RUI"), QStringLiteral("ACC2"),
                   QStringLiteral("100"));
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    type(edit, "txtCustomerID", QStringLiteral("2004002"));
    press(edit, "cmdSave");
    QCOMPARE(boxes.texts(), QStringList{"Correção gravada. O saldo do cliente 2004002 agora é 600; "
                                        "o do cliente 2004001, 1200."});
    // SQL concatenation yields the raw stored integers, so 6000000 is 600 and 12000000 is 1200.
    QCOMPARE(db.column(QStringLiteral("SELECT CustomerID || '|' || Balance FROM tblTransactions "
                                      "ORDER BY Code")),
             (QVariantList{"2004002|6000000", "2004001|12000000"}));
    QCOMPARE(db.column(QStringLiteral("SELECT Balance FROM tblBalances ORDER BY CustomerID")),
             (QVariantList{TestDatabase::units("1200"), TestDatabase::units("600")}));
}

// The two deposits share customer, date, narration and amount and differ only in mode and check
// number. The correction must follow the row to its own voucher, since a match on the shared
// values could hit either one.
void tst_TransactionEdit::correcting_one_of_two_look_alike_deposits_writes_its_own_voucher_only() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestDatabase db;
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("ANA"), QStringLiteral("ACC1"));
    post(books::Kind::Deposit, "1001", "2004001", "100", "CHEQUE", "123456");
    post(books::Kind::Deposit, "1002", "2004001", "100");
    MsgBoxCatcher boxes;
    Browser b;
    // Selects the second posting; the mode checked below proves that the cash deposit was opened
    // and not the check.
    b.list()->setSelectedIndex(1);
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    QCOMPARE(field(edit, "txtMode"), QStringLiteral("DINHEIRO"));
    type(edit, "txtDebit", QStringLiteral("150"));
    press(edit, "cmdSave");
    // The customer starts at the default 1000, so the corrected total is 1000 + 100 + 150 = 1250.
    QCOMPARE(boxes.texts(),
             QStringList{"Correção gravada. O saldo do cliente 2004001 agora é 1250."});
    // Voucher 1001 keeps 1000000, which is 100, while voucher 1002 goes to 1500000, which is 150.
    QCOMPARE(db.column(QStringLiteral("SELECT TransactionID || ' ' || AmountDeposited || ' ' || "
                                      "Mode || ' ' || CheckNO FROM tblDeposits ORDER BY "
                                      "TransactionID")),
             (QVariantList{"1001 1000000 CHEQUE 123456", "1002 1500000 DINHEIRO N/A"}));
    QCOMPARE(findings(db), QStringList());
}

// Deposits and withdrawals keep their vouchers in separate tables, so the move is checked once for
// each.
void tst_TransactionEdit::a_moved_row_and_its_voucher_take_the_new_customers_account_number_data() {
    QTest::addColumn<bool>("deposit");
    QTest::addColumn<QString>("voucherTable");
    QTest::newRow("deposit") << true << "tblDeposits";
    QTest::newRow("withdrawal") << false << "tblWithdrawals";
}

// Only the customer number is typed and the account number box is left alone, so "ACC2" has to
// come from the new customer's record. The ledger row and its voucher must both receive it, or the
// two would disagree about the account.
void tst_TransactionEdit::a_moved_row_and_its_voucher_take_the_new_customers_account_number() {
    QFETCH(bool, deposit);
    QFETCH(QString, voucherTable);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestDatabase db;
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("ANA"), QStringLiteral("ACC1"));
    db.addCustomer(QStringLiteral("2004002"), QStringLiteral("RUI"), QStringLiteral("ACC2"));
    post(deposit ? books::Kind::Deposit : books::Kind::Withdrawal, "1001", "2004001", "300");
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    type(edit, "txtCustomerID", QStringLiteral("2004002"));
    press(edit, "cmdSave");
    QCOMPARE(boxes.count(), 1);
    QVERIFY(boxes.lastText().startsWith(QStringLiteral("Correção gravada.")));
    const QVariant moved = QStringLiteral("2004002 ACC2");
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT CustomerID || ' ' || AccountNo FROM tblTransactions")),
        moved);
    // The table name is put into the text because SQL cannot bind an identifier as a parameter.
    QCOMPARE(db.scalar(
                 QStringLiteral("SELECT CustomerID || ' ' || AccountNo FROM %1").arg(voucherTable)),
             moved);
    QCOMPARE(findings(db), QStringList());
}

// An empty refusedIn marks a row that must be saved; otherwise it names the box that must get the
// focus. The amount may drop to 0, but a deposit must keep 0 in Credito and a withdrawal 0 in
// Debito.
void tst_TransactionEdit::an_amount_may_become_zero_but_not_cross_into_the_other_column_data() {
    QTest::addColumn<bool>("deposit");
    QTest::addColumn<QString>("debit");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("refusedIn"); // the box a refusal points to; "" when saved
    QTest::addColumn<QString>("message");
    // With the 300 taken back, the balance returns to the opening 1000, for a deposit as for a
    // withdrawal.
    QTest::newRow("deposit to 0") << true << "0"
                                  << "0"
                                  << ""
                                  << "Correção gravada. O saldo do cliente 2004001 agora é 1000.";
    QTest::newRow("withdrawal to 0")
        << false << "0"
        << "0"
        << ""
        << "Correção gravada. O saldo do cliente 2004001 agora é 1000.";
    const QString deposit = "Esta transação é um depósito, e um depósito não leva valor em "
                            "Credito: informe o valor em Debito e 0 em Credito. Nada foi gravado.";
    const QString withdrawal = "Esta transação é um saque, e um saque não leva valor em Debito: "
                               "informe o valor em Credito e 0 em Debito. Nada foi gravado.";
    QTest::newRow("deposit moved into Credito") << true << "0"
                                                << "300"
                                                << "txtCredit" << deposit;
    // The debit alone would be valid here, so it is the 5 in the other column that causes the
    // refusal.
    QTest::newRow("deposit given a Credito too") << true << "300"
                                                 << "5"
                                                 << "txtCredit" << deposit;
    QTest::newRow("withdrawal moved into Debito") << false << "300"
                                                  << "0"
                                                  << "txtDebit" << withdrawal;
    QTest::newRow("withdrawal to 0 in Debito") << false << "5"
                                               << "0"
                                               << "txtDebit" << withdrawal;
    // The sign is checked as well as the column: a negative debit would turn a deposit into a
    // withdrawal without touching Credito.
    QTest::newRow("negative deposit") << true << "-5"
                                      << "0"
                                      << "txtDebit"
                                      << "O valor em Debito não pode ser negativo. Nada foi "
                                         "gravado.";
}

// Posts 300 of the given kind, types both amounts and saves. Both boxes are always filled, so each
// data row fully decides what the save sees.
void tst_TransactionEdit::an_amount_may_become_zero_but_not_cross_into_the_other_column() {
    QFETCH(bool, deposit);
    QFETCH(QString, debit);
    QFETCH(QString, credit);
    QFETCH(QString, refusedIn);
    QFETCH(QString, message);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestDatabase db;
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("ANA"), QStringLiteral("ACC1"));
    post(deposit ? books::Kind::Deposit : books::Kind::Withdrawal, "1001", "2004001", "300");
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    // Taken after posting and opening, so a refused save can be shown to have left the database
    // byte for byte as it was.
    const QByteArray file = db.bytes();
    type(edit, "txtDebit", debit);
    type(edit, "txtCredit", credit);
    press(edit, "cmdSave");
    QCOMPARE(boxes.texts(), QStringList{message});
    if (!refusedIn.isEmpty()) {
        QCOMPARE(db.bytes(), file);
        QVERIFY(editWindow(b) && edit->isVisible());
        QCOMPARE(edit->focusWidget(), edit->findChild<QWidget *>(refusedIn));
        // Refused rows end here; the checks below hold only for a correction that was saved.
        return;
    }
    // Both amounts are 0 and the running balance is back at 10000000, which is 1000.
    QCOMPARE(db.column(QStringLiteral("SELECT Debit || ' ' || Credit || ' ' || Balance FROM "
                                      "tblTransactions")),
             QVariantList{"0 0 10000000"});
    // The voucher has to drop to 0 together with the ledger row, or the book checks that follow
    // would find the two apart.
    QCOMPARE(db.scalar(deposit ? "SELECT AmountDeposited FROM tblDeposits"
                               : "SELECT AmountWithdrawn FROM tblWithdrawals"),
             QVariant(0));
    QCOMPARE(findings(db), QStringList());
}

// A missing date must stay visibly missing. If the picker fell back on some date, a save would
// quietly store one that nobody entered.
void tst_TransactionEdit::row_without_a_date_shows_none_and_its_save_asks_for_one() {
    TestDatabase db;
    addTwoDeposits(db);
    db.exec(QStringLiteral("UPDATE tblTransactions SET Dated = NULL WHERE Code = 2"));
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    frmTransaction *edit = editWindow(b);
    // Loads row 2 straight into the window already open on row 1, so the picker must also drop the
    // date it was showing.
    edit->DisplayTransaction(QStringLiteral("2"));
    auto *date = edit->findChild<toolkit::DatePicker *>(QStringLiteral("txtDated"));
    QVERIFY(!date->value().isValid());
    // Trimmed because a picker may show blanks in place of an empty text.
    QCOMPARE(date->text().trimmed(), QString());
    const QByteArray file = db.bytes();
    press(edit, "cmdSave");
    QCOMPARE(boxes.texts(), QStringList{"Informe a data da transação. Nada foi gravado."});
    QCOMPARE(db.bytes(), file);
}

// Closing discards typed changes without asking: no message box appears and the database bytes
// stay the same.
void tst_TransactionEdit::fechar_writes_nothing() {
    TestDatabase db;
    addTwoDeposits(db);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    QPointer<frmTransaction> edit = editWindow(b);
    const QByteArray file = db.bytes();

    type(edit, "txtDebit", QStringLiteral("1"));
    type(edit, "txtMode", QStringLiteral("X"));
    press(edit, "cmdClose");
    // Waits until the window is really gone, so that a write made while closing would be caught by
    // the comparison below.
    QTRY_VERIFY(!edit);
    QCOMPARE(db.bytes(), file);
    QCOMPARE(boxes.count(), 0);
}

// A double click and the edit button lead to one shared window, which is refilled with the row now
// selected instead of a second one being opened.
void tst_TransactionEdit::double_click_and_a_second_editar_fill_the_same_window() {
    TestDatabase db;
    addTwoDeposits(db);
    Browser b;
    toolkit::ListView *list = b.list();
    // Makes sure that the second row is code 2 before its position is used for the double click.
    QCOMPARE(list->cellText(1, kCodeColumn), QStringLiteral("2"));

    // Item views take mouse events on their viewport, and visualRect() gives the cell's place in
    // viewport coordinates, so the click must be sent there and not to the list itself.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(1, 0)).center());
    QPointer<frmTransaction> edit = editWindow(b);
    QVERIFY(edit && edit->isVisible());
    QCOMPARE(field(edit, "txtCode"), QStringLiteral("2"));
    QCOMPARE(field(edit, "txtDebit"), QStringLiteral("200"));

    list->setSelectedIndex(0);
    b.click(QStringLiteral("cmdEdit"));
    // The same pointer shows the window was reused, and the count of one rules out a second window
    // left hidden behind it.
    QCOMPARE(editWindow(b), edit.data());
    QCOMPARE(b.window()->findChildren<frmTransaction *>().size(), 1);
    QCOMPARE(field(edit, "txtCode"), QStringLiteral("1"));
    QCOMPARE(field(edit, "txtDebit"), QStringLiteral("500"));
}

// Supplies main() with an application object and runs the slots. The moc output has to be included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_TransactionEdit)
#include "tst_transaction_edit.moc"
