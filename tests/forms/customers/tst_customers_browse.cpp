/*
 * Drives the customer window through its browsing buttons and checks what it then shows and what
 * is left in the tables. A test first makes a TestDatabase and fills it, then constructs the
 * CustomersWindow, because the window loads its first customer while it is being built. Clicks
 * follow, and the controls are compared with fixed texts and the tables with direct SQL. The
 * window shares its connection and cursors with other windows through Mdl, so two tests replace or
 * close these while it is open.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "books/Posting.h"
#include "customers_helper.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "forms/acctypes/frmAccTypes.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/MaskedEdit.h"

#include <QPushButton>
#include <QtTest>

namespace {

// Compared whole, dots included, so a change of wording in the window has to be made here too.
const QString kNoRecords = QStringLiteral("Não há registros disponíveis para este módulo.");
const QString kFirst = QStringLiteral("Este é o primeiro registro....");
const QString kLast = QStringLiteral("Este é o último registro....");

// The plain line edits, which are read-only while browsing and are emptied when no customer is
// left. The masked, date and combo controls follow other rules, so the tests check them one by
// one.
const char *const kTextBoxes[] = {"txtCustomerID", "txtFirstName",  "txtLastName", "txtIDNO",
                                  "txtAccountNo",  "txtOpeningBal", "txtAddress",  "txtPostalCode",
                                  "txtLocation",   "txtEmail"};

// Codes count up from 2004001 in insertion order: n = 3 gives 2004001 to 2004003, named CLIENTE1
// to CLIENTE3 with accounts AC1 to AC3. Tests rely on that order when they expect a position in
// the status label.
void addCustomers(TestDatabase &db, int n) {
    for (int i = 1; i <= n; ++i)
        db.addCustomer(QString::number(2004000 + i), QStringLiteral("CLIENTE%1").arg(i),
                       QStringLiteral("AC%1").arg(i));
}

} // namespace

class TestCustomersBrowse : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test row. The expected amounts are written with a decimal comma, so they
    // hold only under this locale.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void opening_shows_the_first_customer_locked_data();
    void opening_shows_the_first_customer_locked();
    void empty_register_shows_nothing_and_navigation_warns();
    void lists_offer_the_titles_and_every_account_type();
    void missing_or_refused_values_keep_what_was_shown();
    void navigation_messages_leave_the_status_at_the_end_data();
    void navigation_messages_leave_the_status_at_the_end();
    void navigation_continues_from_the_customer_shown_after_cursors_are_replaced();
    void deleting_the_third_of_five_shows_the_first_and_keeps_the_status();
    void deleting_the_only_customer_disables_delete_and_edit();
    void delete_on_an_empty_register_says_nothing_to_delete_once();
    void closing_closes_the_connection_and_other_windows_keep_working();
};

void TestCustomersBrowse::opening_shows_the_first_customer_locked_data() {
    QTest::addColumn<int>("n");
    QTest::newRow("one") << 1;
    QTest::newRow("twelve") << 12;
}

// Run with one customer and with twelve, so the total in the status is seen to come from the
// table. No account type is registered here, yet the combo must show the stored "Corrente".
void TestCustomersBrowse::opening_shows_the_first_customer_locked() {
    QFETCH(int, n);
    TestDatabase db;
    addCustomers(db, n);
    db.exec("UPDATE tblCustomers SET OpeningBalance = ? WHERE CustomerID = '2004001'",
            {TestDatabase::units("1500.5")});
    MsgBoxCatcher boxes;
    CustomersWindow w;

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w.status(), QStringLiteral("Registro :1 de %1").arg(n));
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004001"));
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("CLIENTE1"));
    QCOMPARE(w.text("cboContactTitle"), QStringLiteral("Sr."));
    QCOMPARE(w.text("txtOpeningBal"), QStringLiteral("1500,5"));
    QCOMPARE(w.text("cboAccType"), QStringLiteral("Corrente"));
    QCOMPARE(w.masked("txtPhoneNo")->text(), QStringLiteral("(011)-12345678"));
    QCOMPARE(w.masked("txtMobileNo")->text(), QStringLiteral("(0911)-(123456)"));
    QCOMPARE(w.get<toolkit::DatePicker>("txtDateJoined")->value(), QDate(2004, 11, 2));
    QCOMPARE(w.text("lblMin"), QStringLiteral("0"));
    for (const char *name : kTextBoxes)
        QVERIFY2(w.box(name)->isReadOnly(), name);
    QVERIFY(w.combo("cboAccType")->isLocked());
    QVERIFY(w.combo("cboContactTitle")->isLocked());
    // Unlike the text boxes, the masked boxes stay enabled in the browse state.
    QVERIFY(w.masked("txtPhoneNo")->isEnabled());
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
    for (const char *nav : {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"})
        QVERIFY(w.enabled(nav));
    QCOMPARE(w.window().windowTitle(), QStringLiteral("Clientes"));
    QCOMPARE(w.text("Label1"), QStringLiteral("C"));
}

// With no customer the window opens silently and warns only when a navigation button is pressed,
// one message per press. Delete stays enabled at this point, while Edit is not offered.
void TestCustomersBrowse::empty_register_shows_nothing_and_navigation_warns() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    CustomersWindow w;

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w.status(), QStringLiteral("Registro :0 de 0"));
    for (const char *name : kTextBoxes)
        QCOMPARE(w.text(name), QString());
    QCOMPARE(w.text("lblMin"), QStringLiteral("0"));
    QCOMPARE(w.get<toolkit::DatePicker>("txtDateJoined")->value(), QDate(2004, 11, 2));
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Deletar &Sair"));

    for (const char *nav : {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"})
        w.click(nav);
    QCOMPARE(boxes.texts(), QStringList(4, kNoRecords));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(boxes.boxes().front().title, QStringLiteral("Caixolo"));
    QCOMPARE(w.status(), QStringLiteral("Registro :0 de 0"));
    for (const char *name : kTextBoxes)
        QCOMPARE(w.text(name), QString());
}

// Inserts 33000 types, above the 32767 a signed 16-bit counter reaches, and checks both ends of
// the list: index 0 is "TIPO 1" and index 32999 is "TIPO 33000".
void TestCustomersBrowse::lists_offer_the_titles_and_every_account_type() {
    TestDatabase db;
    // More types than a 16-bit count holds.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000) "
            "INSERT INTO tblAccTypes (AccountID, AccountName, Description, InterestRate, "
            "MinBalance) SELECT 1000 + i, 'TIPO ' || i, 'D', 1.0, 0 FROM n");
    CustomersWindow w;

    QStringList titles;
    for (int i = 0; i < w.combo("cboContactTitle")->count(); ++i)
        titles << w.combo("cboContactTitle")->itemText(i);
    QCOMPARE(titles,
             QStringList({"Sr.", "Sra.", "Srta.", "DR.", "Prof.", "Rev.", "Pe", "Caro(a)"}));
    toolkit::ComboBox *types = w.combo("cboAccType");
    QCOMPARE(types->count(), 33000);
    QCOMPARE(types->itemText(0), QStringLiteral("TIPO 1"));
    QCOMPARE(types->itemText(32999), QStringLiteral("TIPO 33000"));
}

// A NULL column, or a phone that does not fit its mask, leaves the control as the previous
// customer filled it. So customer 2 appears with the first one's e-mail "N/A", surname and phone,
// while its valid mobile number replaces the old one.
void TestCustomersBrowse::missing_or_refused_values_keep_what_was_shown() {
    TestDatabase db;
    addCustomers(db, 2);
    db.exec("UPDATE tblCustomers SET Email = 'N/A' WHERE CustomerID = '2004001'");
    db.exec("UPDATE tblCustomers SET Email = NULL, DateJoined = NULL, LastName = NULL, "
            "PhoneNo = 'not a phone', MobileNo = '(0922)-(765432)' WHERE CustomerID = '2004002'");
    MsgBoxCatcher boxes;
    CustomersWindow w;
    w.click("cmdNext");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004002"));
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("CLIENTE2"));
    QCOMPARE(w.text("txtEmail"), QStringLiteral("N/A"));
    QCOMPARE(w.text("txtLastName"), QStringLiteral("Silva"));
    QCOMPARE(w.masked("txtPhoneNo")->text(), QStringLiteral("(011)-12345678"));
    QCOMPARE(w.masked("txtMobileNo")->text(), QStringLiteral("(0922)-(765432)"));
    QCOMPARE(w.get<toolkit::DatePicker>("txtDateJoined")->value(), QDate(2004, 11, 2));
    QCOMPARE(w.text("txtAccountNo"), QStringLiteral("AC2"));
    QCOMPARE(w.status(), QStringLiteral("Registro :2 de 2"));
}

void TestCustomersBrowse::navigation_messages_leave_the_status_at_the_end_data() {
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("status");
    QTest::newRow("next past the last")
        << QStringList{"cmdLast", "cmdNext"} << QStringList{kLast} << "2004003"
        << "Registro :3 de 3";
    QTest::newRow("previous before the first")
        << QStringList{"cmdPrevious"} << QStringList{kFirst} << "2004001"
        << "Registro :1 de 3";
    // First and Last are silent even when already there, unlike Next and Previous, so the second
    // cmdLast raises nothing.
    QTest::newRow("next, previous, first, last silent")
        << QStringList{"cmdNext", "cmdPrevious", "cmdFirst", "cmdLast", "cmdLast"} << QStringList{}
        << "2004003"
        << "Registro :3 de 3";
    // The third Next finds the last customer, warns and stays on 2004003, so the step back lands
    // on 2004002 and not on 2004003.
    QTest::newRow("next twice then back")
        << QStringList{"cmdNext", "cmdNext", "cmdNext", "cmdPrevious"} << QStringList{kLast}
        << "2004002"
        << "Registro :2 de 3";
}

// The messages are compared as a list, so their order and number count, and the status must agree
// with the customer shown after the last press.
void TestCustomersBrowse::navigation_messages_leave_the_status_at_the_end() {
    QFETCH(QStringList, presses);
    QFETCH(QStringList, messages);
    QFETCH(QString, shown);
    QFETCH(QString, status);
    TestDatabase db;
    addCustomers(db, 3);
    MsgBoxCatcher boxes;
    CustomersWindow w;
    for (const QString &b : presses)
        w.click(qPrintable(b));

    QCOMPARE(boxes.texts(), messages);
    QCOMPARE(w.text("txtCustomerID"), shown);
    QCOMPARE(w.status(), status);
}

void TestCustomersBrowse::
    navigation_continues_from_the_customer_shown_after_cursors_are_replaced() {
    TestDatabase db;
    addCustomers(db, 5);
    MsgBoxCatcher boxes;
    CustomersWindow w;
    w.click("cmdNext");
    w.click("cmdNext");
    // Another window loads: fresh cursors, and its list loader walks the customers to the end.
    Mdl::OpenDatabase();
    data::RowBlock codes;
    // Leaves the shared cursor at its end. The window must find its place again from the customer
    // it shows, 2004003, or the next step would not reach 2004004.
    Mdl::rsCustomers->readToEnd({QStringLiteral("CustomerID")}, codes);

    w.click("cmdNext");
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004004"));
    QCOMPARE(w.status(), QStringLiteral("Registro :4 de 5"));
    QCOMPARE(boxes.count(), 0);
}

// Deletion asks nothing and removes only the customer's row: the five balance rows and the ledger
// row stay. The screen returns to the first customer, but the status keeps "3 de 5" until the next
// navigation, and Edit is no longer offered.
void TestCustomersBrowse::deleting_the_third_of_five_shows_the_first_and_keeps_the_status() {
    TestDatabase db;
    addCustomers(db, 5);
    db.addLedgerRow("2004003", "AC3", "2004-11-20", "500", "0", "1500");
    MsgBoxCatcher boxes;
    CustomersWindow w;
    w.click("cmdNext");
    w.click("cmdNext");
    w.click("cmdDelete");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004001"));
    QCOMPARE(w.status(), QStringLiteral("Registro :3 de 5"));
    QCOMPARE(db.column("SELECT CustomerID FROM tblCustomers ORDER BY rowid"),
             QVariantList({"2004001", "2004002", "2004004", "2004005"}));
    QCOMPARE(db.count("tblBalances"), 5);
    QCOMPARE(db.count("tblTransactions"), 1);
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Deletar &Sair"));

    // The customer on screen is the one the next deletion removes.
    w.click("cmdDelete");
    // Had the deletion followed the position in the status label, 2004004 would be gone; it
    // follows the code on screen, so 2004001 is.
    QCOMPARE(db.column("SELECT CustomerID FROM tblCustomers ORDER BY rowid"),
             QVariantList({"2004002", "2004004", "2004005"}));
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004002"));
    w.click("cmdNext");
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004004"));
    // Navigating counts again: three customers are left, and 2004004 is the second of them.
    QCOMPARE(w.status(), QStringLiteral("Registro :2 de 3"));
}

// With nobody left to show, the text boxes and the type are emptied, but the phone and the status
// keep their last values. Both Delete and Edit go off.
void TestCustomersBrowse::deleting_the_only_customer_disables_delete_and_edit() {
    TestDatabase db;
    addCustomers(db, 1);
    MsgBoxCatcher boxes;
    CustomersWindow w;
    const QString phone = w.masked("txtPhoneNo")->text();
    w.click("cmdDelete");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.count("tblCustomers"), 0);
    QCOMPARE(db.count("tblBalances"), 1);
    for (const char *name : kTextBoxes)
        QCOMPARE(w.text(name), QString());
    QCOMPARE(w.text("cboAccType"), QString());
    QCOMPARE(w.masked("txtPhoneNo")->text(), phone);
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Sair"));
    QCOMPARE(w.status(), QStringLiteral("Registro :1 de 1"));
}

// On an empty register Delete starts enabled; the first press tells that there is nothing to
// delete and disables it, so the message cannot be repeated.
void TestCustomersBrowse::delete_on_an_empty_register_says_nothing_to_delete_once() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    CustomersWindow w;
    w.click("cmdDelete");

    QCOMPARE(boxes.texts(), QStringList{"NADA a EXCLUIR"});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QVERIFY(!w.enabled("cmdDelete"));
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Sair"));
}

void TestCustomersBrowse::closing_closes_the_connection_and_other_windows_keep_working() {
    TestDatabase db;
    addCustomers(db, 2);
    MsgBoxCatcher boxes;
    CustomersWindow w;
    frmAccTypes types;
    types.Form_Load();
    types.show();
    // Holds a reference of its own, so the very connection in use before the window closes can
    // still be examined afterwards.
    const std::shared_ptr<data::Connection> shared = Mdl::cnDatabase;
    w.click("cmdQuit");
    QVERIFY(!w.window().isVisible());
    QVERIFY(!shared->isOpen());

    // The account types window saves a new type; a deposit is posted.
    types.findChild<QPushButton *>("cmdAdd")->click();
    const std::pair<const char *, const char *> typed[] = {{"txtAccountName", "Poupança"},
                                                           {"txtDescription", "Conta"},
                                                           {"txtInterestRate", "1,5"},
                                                           {"txtMinBalance", "100"}};
    for (const auto &[name, text] : typed)
        types.findChild<QLineEdit *>(name)->setText(QString::fromUtf8(text));
    types.findChild<QPushButton *>("cmdSave")->click();
    // Posted through whatever connection Mdl holds now, after the old one was closed. Customer
    // 2004002 has 1000, and 750 more must give 1750.
    books::Voucher deposit;
    deposit.transactionId = "1001";
    deposit.customerId = "2004002";
    deposit.narration = "DEPOSITO";
    deposit.amount = "750";
    deposit.mode = "DINHEIRO";
    deposit.checkNo = "N/A";
    deposit.dated = QDate(2004, 11, 20);
    books::Post(*Mdl::cnDatabase, deposit);

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.scalar("SELECT AccountName FROM tblAccTypes").toString(),
             QStringLiteral("Poupança"));
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004002'").toLongLong(),
             TestDatabase::units("1750"));
}

QTEST_MAIN(TestCustomersBrowse)
#include "tst_customers_browse.moc"
