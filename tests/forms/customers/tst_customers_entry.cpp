/*
 * Checks how the customer window takes input and what its add, edit, cancel and save do to the
 * tables. A test seeds a TestDatabase, builds the window on it, presses cmdAdd or cmdEdit to
 * unlock the boxes, fills them and presses cmdSave, then compares messages, focus, enabled buttons
 * and table contents. The MsgBoxCatcher is mostly made just before the step under test, so its
 * list holds that step's messages alone. Amounts are stored as whole ten-thousandths, so a typed
 * 1500,5 is expected as 15005000.
 */
#include "Insertion.h"
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "customers_helper.h"
#include "data/Mdl.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/MaskedEdit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QString kIncomplete = QStringLiteral("Esteja certo de que todos os campos estão completos.");
// The letter boxes show this once for each refused key, but once for a whole paste or drop however
// many letters it loses.
const QString kInvalid = QStringLiteral("Entrada Inválida");

QLocale brazil() {
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}
// Used by the minimum balance rows to show that amounts are read and written in the current
// locale: 500.25 here, 500,25 in Brazil.
QLocale us() {
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Two customers and the account types the saves pick from.
void seed(TestDatabase &db) {
    // Corrente accepts an opening of zero and Poupança needs 500. With the highest code at
    // 2004002, the window proposes 2004003 for a new entry, which many tests expect.
    db.addAccountType("1001", "Corrente", "0");
    db.addAccountType("1002", "Poupança", "500");
    db.addCustomer("2004001", "PRIMEIRO", "AC1");
    db.addCustomer("2004002", "SEGUNDO", "AC2", "1000", "Poupança");
}

// Adds up the three tables a save may touch, so that an unchanged sum shows that no row was added
// to one of them.
int rows(TestDatabase &db) {
    return db.count("tblCustomers") + db.count("tblBalances") + db.count("tblTransactions");
}

} // namespace

class TestCustomersEntry : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test row, which also undoes the en_US default that the minimum balance test
    // leaves behind.
    void init() { QLocale::setDefault(brazil()); }

    void keys_are_converted_or_refused_data();
    void keys_are_converted_or_refused();
    void insertions_follow_the_box_rules_data();
    void insertions_follow_the_box_rules();
    void letter_boxes_refuse_escape_and_the_clipboard_keys_data();
    void letter_boxes_refuse_escape_and_the_clipboard_keys();
    void enter_moves_the_focus_in_order_data();
    void enter_moves_the_focus_in_order();
    void long_texts_warn_and_select_all_so_the_next_key_replaces_data();
    void long_texts_warn_and_select_all_so_the_next_key_replaces();
    void stored_long_texts_warn_during_display_and_clearing_warns_nothing();
    void masked_boxes_show_their_prompts_and_select_all_on_focus();

    void empty_fields_stop_the_save_data();
    void empty_fields_stop_the_save();
    void empty_email_becomes_na_and_takes_a_second_save();
    void opening_balance_against_the_minimum_data();
    void opening_balance_against_the_minimum();
    void unreadable_amounts_are_refused_data();
    void unreadable_amounts_are_refused();
    void new_customer_writes_one_customer_and_one_balance_row();
    void saved_customer_is_the_one_edit_and_delete_act_on();
    void edit_moves_the_balances_by_the_opening_change_and_the_code_carries_postings();
    void edit_meets_the_minimum_only_when_it_changes_type_or_opening_data();
    void edit_meets_the_minimum_only_when_it_changes_type_or_opening();
    void failed_balance_write_leaves_neither_row();
    void edit_of_a_customer_changed_elsewhere_is_refused();
    void codes_in_use_are_refused_data();
    void codes_in_use_are_refused();
    void codes_of_deleted_customers_are_not_given_again();
    void typed_account_type_that_is_not_registered_is_refused();
    void wrong_typed_opening_balance_is_shown_as_stored_and_refused();
    void edited_code_must_be_a_free_whole_number_data();
    void edited_code_must_be_a_free_whole_number();
    void code_left_only_in_the_ledger_is_never_given_again();
    void add_then_cancel_shows_the_last_customer_and_writes_nothing();
    void window_keeps_its_own_entry_state_data();
    void window_keeps_its_own_entry_state();
    void new_at_the_code_limit_stays_in_browse();
    void first_customer_of_an_empty_register_gets_2004001();
    void arrow_keys_pick_the_account_type_in_a_fresh_entry();
    void accents_rule_lets_the_letter_boxes_take_accented_letters_data();
    void accents_rule_lets_the_letter_boxes_take_accented_letters();
};

// One row for each conversion rule. Name and city boxes upper-case plain letters and refuse the
// rest with one warning a key, so "a-b2" keeps "AB" and warns twice. Title and account number
// upper-case anything, e-mail lower-cases, and the amount, ID number, postal code and address keep
// what is typed, because amounts are judged at the save.
void TestCustomersEntry::keys_are_converted_or_refused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("warnings");
    QTest::newRow("first name upper-cased") << "txtFirstName"
                                            << "maria jose"
                                            << "MARIA JOSE" << 0;
    QTest::newRow("accented letter alone refused") << "txtFirstName"
                                                   << "joão"
                                                   << "JOO" << 1;
    QTest::newRow("apostrophe refused") << "txtLastName"
                                        << "o'neil"
                                        << "ONEIL" << 1;
    QTest::newRow("hyphen and digit refused") << "txtLastName"
                                              << "a-b2"
                                              << "AB" << 2;
    QTest::newRow("digit in the city") << "txtLocation"
                                       << "porto1"
                                       << "PORTO" << 1;
    QTest::newRow("title upper-cased") << "cboContactTitle"
                                       << "dr."
                                       << "DR." << 0;
    QTest::newRow("account number upper-cased, accents too") << "txtAccountNo"
                                                             << "ac-ç1"
                                                             << "AC-Ç1" << 0;
    QTest::newRow("e-mail lower-cased") << "txtEmail"
                                        << "Ana.É@X1.PT"
                                        << "ana.é@x1.pt" << 0;
    QTest::newRow("letters in the opening balance") << "txtOpeningBal"
                                                    << "12ab"
                                                    << "12ab" << 0;
    QTest::newRow("letters in the ID number") << "txtIDNO"
                                              << "ab12"
                                              << "ab12" << 0;
    QTest::newRow("letters in the postal code") << "txtPostalCode"
                                                << "ab1"
                                                << "ab1" << 0;
    QTest::newRow("address takes anything") << "txtAddress"
                                            << "Rua d'Ó, 3"
                                            << "Rua d'Ó, 3" << 0;
}

void TestCustomersEntry::keys_are_converted_or_refused() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, warnings);
    TestDatabase db;
    CustomersWindow w;
    w.click("cmdAdd");
    MsgBoxCatcher boxes;
    QWidget *target = w.get(qPrintable(field));
    // Typing in a combo happens in its inner line edit, so the focus and the keys must go there
    // and not to the combo itself.
    if (auto *combo = qobject_cast<toolkit::ComboBox *>(target)) target = combo->lineEdit();
    target->setFocus();
    typeText(target, typed);

    QCOMPARE(w.text(qPrintable(field)), kept);
    // Builds a list of as many copies as there are warnings; zero gives an empty list, so silent
    // rows are checked as well.
    QCOMPARE(boxes.texts(), QStringList(warnings, kInvalid));
    for (const auto &box : boxes.boxes())
        QCOMPARE(box.icon, QMessageBox::Warning);
}

// The same text can reach a box by a key, a menu, an input method or a drop, and each way has to
// meet the box's rules. A row gives the box, the way, the text sent, the text left and the one
// message expected, or none.
void TestCustomersEntry::insertions_follow_the_box_rules_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Insertion>("way");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("message");
    const auto row = [](const char *field, Insertion way, const QString &inserted,
                        const QString &kept, const QString &message = QString()) {
        // A line break in the inserted text is written as a bar, so the row name stays on one
        // line.
        QTest::addRow("%s, %s, %s", field, nameOf(way),
                      qPrintable(QString(inserted).replace(u'\n', u'|')))
            << field << way << inserted << kept << message;
    };
    // Ctrl+V is a character code the letter filter refuses; the other ways filter each letter.
    row("txtFirstName", Insertion::CtrlV, "jose", "", kInvalid);
    // J, S and the space pass while 0, 3 and ç are dropped, all under a single message.
    row("txtFirstName", Insertion::ShiftInsert, "J0S3 ç", "JS ", kInvalid);
    row("txtFirstName", Insertion::MenuPaste, "maria jose", "MARIA JOSE");
    row("txtFirstName", Insertion::InputMethod, "ã", "", kInvalid);
    row("txtFirstName", Insertion::Drop, "jo1ão", "JOO", kInvalid);
    row("txtLastName", Insertion::InputMethod, "ç", "", kInvalid);
    // The apostrophe and the á are dropped and the rest is upper-cased, so DVILA remains.
    row("txtLastName", Insertion::MenuPaste, "d'ávila", "DVILA", kInvalid);
    row("txtLocation", Insertion::CtrlV, "porto", "", kInvalid);
    row("txtLocation", Insertion::MenuPaste, "são paulo", "SO PAULO", kInvalid);
    row("txtLocation", Insertion::InputMethod, "ç", "", kInvalid);
    // The title box has no letter filter, so here Ctrl+V pastes, where the name boxes refuse the
    // key itself.
    row("cboContactTitle", Insertion::CtrlV, "dr.", "DR.");
    row("cboContactTitle", Insertion::InputMethod, "é", "É");
    row("txtAccountNo", Insertion::ShiftInsert, "ac-ç1", "AC-Ç1");
    // The box holds a single line: the line break becomes a space and the text after it is kept.
    row("txtAccountNo", Insertion::Drop, "cc\n9", "CC 9");
    row("txtEmail", Insertion::InputMethod, "É", "é");
    row("txtEmail", Insertion::CtrlV, "Ana.É@X1.PT", "ana.é@x1.pt");
    row("txtIDNO", Insertion::CtrlV, "ab12", "ab12");
    row("txtOpeningBal", Insertion::InputMethod, "ã", "ã");
    row("txtAddress", Insertion::Drop, "Rua d'Ó, 3", "Rua d'Ó, 3");
    row("txtPostalCode", Insertion::MenuPaste, "ab1", "ab1");
    // Bare digits are spread over the mask: the first three go in the brackets and the other eight
    // follow, giving (021)-98765432.
    row("txtPhoneNo", Insertion::CtrlV, "02198765432", "(021)-98765432");
    row("txtMobileNo", Insertion::Drop, "0912654321", "(0912)-(654321)");
}

void TestCustomersEntry::insertions_follow_the_box_rules() {
    QFETCH(QString, field);
    QFETCH(Insertion, way);
    QFETCH(QString, inserted);
    QFETCH(QString, kept);
    QFETCH(QString, message);
    TestDatabase db;
    CustomersWindow w;
    w.click("cmdAdd");
    QWidget *target = w.get(qPrintable(field));
    // The focus is set before the catcher exists and before the text is sent, so the insertion
    // meets the box as a user would have it.
    target->setFocus();
    MsgBoxCatcher boxes;
    insertText(target, way, inserted);

    QCOMPARE(w.text(qPrintable(field)), kept);
    QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    for (const auto &box : boxes.boxes())
        QCOMPARE(box.icon, QMessageBox::Warning);
}

// The three letter boxes see Escape, Ctrl+C and Ctrl+X as characters that are not letters and
// warn, while Delete and Ctrl+A are editing keys and pass silently. The two address rows show that
// a box without the filter lets the same keys through.
void TestCustomersEntry::letter_boxes_refuse_escape_and_the_clipboard_keys_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("warnings");
    for (const char *field : {"txtFirstName", "txtLastName", "txtLocation"}) {
        QTest::addRow("%s, Escape", field) << field << int(Qt::Key_Escape) << 0 << 1;
        QTest::addRow("%s, Ctrl+C", field) << field << int(Qt::Key_C) << int(Qt::CTRL) << 1;
        QTest::addRow("%s, Ctrl+X", field) << field << int(Qt::Key_X) << int(Qt::CTRL) << 1;
        QTest::addRow("%s, Delete", field) << field << int(Qt::Key_Delete) << 0 << 0;
        QTest::addRow("%s, Ctrl+A", field) << field << int(Qt::Key_A) << int(Qt::CTRL) << 0;
    }
    QTest::newRow("address, Escape") << "txtAddress" << int(Qt::Key_Escape) << 0 << 0;
    QTest::newRow("address, Ctrl+C") << "txtAddress" << int(Qt::Key_C) << int(Qt::CTRL) << 0;
}

void TestCustomersEntry::letter_boxes_refuse_escape_and_the_clipboard_keys() {
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, warnings);
    TestDatabase db;
    CustomersWindow w;
    w.click("cmdAdd");
    QLineEdit *target = w.box(qPrintable(field));
    target->setText("ANA");
    target->setFocus();
    // Puts the cursor before the first letter with nothing selected, so that Delete turns ANA into
    // NA and a refused key has to leave ANA whole.
    target->setCursorPosition(0);
    MsgBoxCatcher boxes;
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(boxes.texts(), QStringList(warnings, kInvalid));
    // Delete is an editing key: it deletes.
    QCOMPARE(target->text(), QString(key == Qt::Key_Delete ? "NA" : "ANA"));
}

// The table lists the boxes in the order Enter visits them, and each neighbouring pair becomes a
// row. txtEmail stands twice at the end because Enter there keeps the focus. The date is left out
// of the chain: the opening balance goes straight to the address, and Enter in the date goes there
// too.
void TestCustomersEntry::enter_moves_the_focus_in_order_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("next");
    const char *const order[] = {"txtFirstName",  "txtLastName",  "cboContactTitle", "txtIDNO",
                                 "cboAccType",    "txtAccountNo", "txtOpeningBal",   "txtAddress",
                                 "txtPostalCode", "txtLocation",  "txtPhoneNo",      "txtMobileNo",
                                 "txtEmail",      "txtEmail"};
    // Stops one short of the end, since each row also reads the entry after it; 14 entries give 13
    // rows.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QTest::newRow(order[i]) << order[i] << order[i + 1];
    QTest::newRow("txtDateJoined") << "txtDateJoined"
                                   << "txtAddress";
}

void TestCustomersEntry::enter_moves_the_focus_in_order() {
    QFETCH(QString, field);
    QFETCH(QString, next);
    TestDatabase db;
    CustomersWindow w;
    w.click("cmdAdd");
    MsgBoxCatcher boxes;
    QWidget *target = w.get(qPrintable(field));
    if (auto *combo = qobject_cast<toolkit::ComboBox *>(target)) target = combo->lineEdit();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);

    // For a combo the key goes to the inner line edit, but focusName() reports the combo's own
    // name, so the names in the table fit both kinds of control.
    QCOMPARE(w.focusName(), next);
    QCOMPARE(boxes.count(), 0);
}

// The limit counts characters and not digits: "1234A" already fills the postal code, although the
// message speaks of numerics.
void TestCustomersEntry::long_texts_warn_and_select_all_so_the_next_key_replaces_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("limitText");
    QTest::addColumn<QString>("message");
    QTest::newRow("ID number") << "txtIDNO"
                               << "12345678"
                               << "Limited to 8 Numerics";
    QTest::newRow("postal code") << "txtPostalCode"
                                 << "1234A"
                                 << "Limited to 5 Numerics";
}

void TestCustomersEntry::long_texts_warn_and_select_all_so_the_next_key_replaces() {
    QFETCH(QString, field);
    QFETCH(QString, limitText);
    QFETCH(QString, message);
    TestDatabase db;
    CustomersWindow w;
    w.click("cmdAdd");
    MsgBoxCatcher boxes;
    QLineEdit *box = w.box(qPrintable(field));
    box->setFocus();
    QTest::keyClicks(box, limitText);
    QCOMPARE(boxes.count(), 0);

    QTest::keyClicks(box, "9");
    // The character over the limit is kept, not cut off. The box warns and selects its whole text,
    // so the next key replaces the nine characters with "7", which is short enough to bring no
    // second message.
    QCOMPARE(box->text(), limitText + "9");
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(box->selectedText(), limitText + "9");

    QTest::keyClicks(box, "7");
    QCOMPARE(box->text(), QStringLiteral("7"));
    QCOMPARE(boxes.count(), 1);
}

// The check on length also runs when a stored customer is displayed. The long values belong to the
// second customer, so opening on the first is silent and cmdNext warns twice, ID number before
// postal code. The stored value is shown uncut, and emptying the boxes for a new entry warns of
// nothing.
void TestCustomersEntry::stored_long_texts_warn_during_display_and_clearing_warns_nothing() {
    TestDatabase db;
    seed(db);
    db.exec("UPDATE tblCustomers SET IDNO = '123456789', PostalCode = '123456' "
            "WHERE CustomerID = '2004002'");
    MsgBoxCatcher boxes;
    CustomersWindow w;
    QCOMPARE(boxes.count(), 0);
    w.click("cmdNext");
    QCOMPARE(boxes.texts(), QStringList({"Limited to 8 Numerics", "Limited to 5 Numerics"}));
    QCOMPARE(w.text("txtIDNO"), QStringLiteral("123456789"));

    boxes.clear();
    w.click("cmdAdd");
    QCOMPARE(w.text("txtIDNO"), QString());
    QCOMPARE(boxes.count(), 0);
}

void TestCustomersEntry::masked_boxes_show_their_prompts_and_select_all_on_focus() {
    TestDatabase db;
    CustomersWindow w;
    toolkit::MaskedEdit *phone = w.masked("txtPhoneNo");
    toolkit::MaskedEdit *mobile = w.masked("txtMobileNo");
    // An empty phone mask shows spaces for its open places and the mobile mask shows underscores,
    // so displayedText() must be compared with the prompts included.
    QCOMPARE(phone->displayedText(), QStringLiteral("(   )-           "));
    QCOMPARE(mobile->displayedText(), QStringLiteral("(____)-(______)"));

    phone->setText(QStringLiteral("(021)-987"));
    w.box("txtLocation")->setFocus();
    QTest::keyClick(w.box("txtLocation"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), phone);
    // Retries while events are processed, because the selection may be made only after the focus
    // has arrived.
    QTRY_COMPARE(phone->selectedText(), phone->displayedText());
    // Locked browse state: the masked boxes still take typing, over the selection.
    QTest::keyClicks(phone, "55");
    QCOMPARE(phone->text(), QStringLiteral("(55)-"));

    // Takes the focus away first, so that the mobile box really gains it through the click. A
    // plain click would set the cursor at that point; here the whole text has to end up selected.
    w.box("txtEmail")->setFocus();
    QTest::mouseClick(mobile, Qt::LeftButton, {}, QPoint(20, mobile->height() / 2));
    QCOMPARE(QApplication::focusWidget(), mobile);
    QTRY_COMPARE(mobile->selectedText(), mobile->displayedText());
}

// Twelve fields must be filled for a save, and one row empties each. The last two rows empty a
// pair and name it in the opposite order to the expected focus, which shows that the window's own
// order of checks decides and not the order of emptying. E-mail is absent because it is completed
// by the window instead of refused.
void TestCustomersEntry::empty_fields_stop_the_save_data() {
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QString>("focus");
    const char *const steps[] = {"txtFirstName", "txtLastName", "cboContactTitle", "txtIDNO",
                                 "txtAccountNo", "txtAddress",  "txtPostalCode",   "txtLocation",
                                 "txtPhoneNo",   "txtMobileNo", "txtOpeningBal",   "cboAccType"};
    for (const char *step : steps)
        QTest::newRow(step) << QStringList{step} << step;
    QTest::newRow("both names: the first")
        << QStringList{"txtLastName", "txtFirstName"} << "txtFirstName";
    QTest::newRow("phone before opening balance")
        << QStringList{"txtOpeningBal", "txtPhoneNo"} << "txtPhoneNo";
}

// An incomplete entry brings one warning, puts the focus in the first empty field, adds no row and
// stays in the adding state, so the user can go on from there.
void TestCustomersEntry::empty_fields_stop_the_save() {
    QFETCH(QStringList, emptied);
    QFETCH(QString, focus);
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid();
    for (const QString &name : emptied) {
        QWidget *field = w.get(qPrintable(name));
        // A combo is emptied through its own setText. The other branch casts without a run-time
        // check, so a field added to the rows must be either a combo or a line edit.
        if (auto *combo = qobject_cast<toolkit::ComboBox *>(field))
            combo->setText(QString());
        else
            static_cast<QLineEdit *>(field)->setText(QString());
    }
    const int before = rows(db);
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.texts(), QStringList{kIncomplete});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    QCOMPARE(w.focusName(), focus);
    QCOMPARE(rows(db), before);
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar &Cancelar"));
}

// With the e-mail empty the first save writes nothing: it puts N/A in the box, moves the focus
// there and shows no message. The user can correct it or press Salvar again, and only then is the
// customer stored, with N/A as the address.
void TestCustomersEntry::empty_email_becomes_na_and_takes_a_second_save() {
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid();
    w.box("txtEmail")->setText(QString());
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(w.text("txtEmail"), QStringLiteral("N/A"));
    QCOMPARE(w.focusName(), QStringLiteral("txtEmail"));
    QCOMPARE(db.count("tblCustomers"), 2);

    w.click("cmdSave");
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.scalar("SELECT Email FROM tblCustomers WHERE CustomerID = '2004003'").toString(),
             QStringLiteral("N/A"));
}

void TestCustomersEntry::opening_balance_against_the_minimum_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("minimum");   // C-locale amount of the type picked, none when none
    QTest::addColumn<QString>("typedType"); // typed over the pick, which leaves its minimum
    QTest::addColumn<QString>("opening");   // as typed
    QTest::addColumn<QString>("refusal");   // the message, or none when the save passes
    const QString prefix = QStringLiteral("Saldo de abertura deverá ser no mínimo de ");
    const QString suffix = QStringLiteral(" para este tipo de conta");
    // A minimum given here registers a third type, Especial, which the test then picks. Without
    // one the entry keeps fillValid's default type, Corrente, whose minimum is zero.
    const auto row = [](const char *name, const QLocale &locale, const QString &minimum,
                        const QString &typedType, const QString &opening, const QString &refusal) {
        QTest::newRow(name) << locale << minimum << typedType << opening << refusal;
    };
    row("pt_BR equal passes", brazil(), "500", "", "500", "");
    // An opening equal to the minimum passes, so the nearest refusal is a hundredth below it.
    row("pt_BR a hundredth less", brazil(), "500", "", "499,99", prefix + "500" + suffix);
    // The message writes the minimum as the locale does and without padding zeros: 500.5 is shown
    // as 500,5.
    row("pt_BR decimal minimum shown as held", brazil(), "500.5", "", "500,49",
        prefix + "500,5" + suffix);
    row("en_US equal passes", us(), "500.25", "", "500.25", "");
    row("en_US a hundredth less", us(), "500.25", "", "500.24", prefix + "500.25" + suffix);
    // Especial is picked with a minimum of 0, then Poupança is typed over it. The 500 of the typed
    // name must hold, so 100 is refused.
    row("typed type's own minimum holds, not the picked one's", brazil(), "0", "Poupança", "100",
        prefix + "500" + suffix);
    // The reverse: picked with 500, then overtyped with Corrente, whose minimum is zero, so 100
    // passes.
    row("typed type with a lower minimum than the picked one", brazil(), "500", "Corrente", "100",
        "");
    row("no type picked: zero", brazil(), "", "", "0", "");
    row("no type picked: any amount", us(), "", "", "0.01", "");
    // A minimum of zero still refuses a negative opening, even one of a single hundredth.
    row("no type picked: negative", brazil(), "", "", "-0,01", prefix + "0" + suffix);
}

// Saves a new customer and expects either success, with a third row and the browse buttons back,
// or a refusal that selects the opening balance for retyping and leaves two rows in each table.
void TestCustomersEntry::opening_balance_against_the_minimum() {
    QFETCH(QLocale, locale);
    QFETCH(QString, minimum);
    QFETCH(QString, typedType);
    QFETCH(QString, opening);
    QFETCH(QString, refusal);
    // Has to come before the window is built and filled, since amounts are shown and read in the
    // default locale.
    QLocale::setDefault(locale);
    TestDatabase db;
    seed(db);
    if (!minimum.isEmpty()) db.addAccountType("1003", "Especial", minimum);
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid(opening);
    if (!minimum.isEmpty()) w.pick("cboAccType", "Especial");
    if (!typedType.isEmpty()) {
        QLineEdit *typed = w.combo("cboAccType")->lineEdit();
        typed->clear();
        typeText(typed, typedType);
        // Confirms that the combo kept the typed name as it was, so the save is judged on that
        // type and not on a completion of it.
        QCOMPARE(w.text("cboAccType"), typedType);
    }
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    if (refusal.isEmpty()) {
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(db.count("tblCustomers"), 3);
        QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{refusal});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QCOMPARE(w.box("txtOpeningBal")->selectedText(), opening);
    QCOMPARE(db.count("tblCustomers"), 2);
    QCOMPARE(db.count("tblBalances"), 2);
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar &Cancelar"));
}

void TestCustomersEntry::unreadable_amounts_are_refused_data() {
    QTest::addColumn<QString>("opening");
    QTest::addColumn<bool>("typeWithoutMinimum");
    QTest::addColumn<QString>("focus");
    QTest::newRow("opening balance not an amount") << "12ab" << false << "txtOpeningBal";
    // Runs under the Brazilian locale, where 1500,5 is accepted elsewhere in these tests; what is
    // refused is the dot between the thousands.
    QTest::newRow("opening balance in the other locale's form")
        << "1.500,00" << false << "txtOpeningBal";
    QTest::newRow("account type without a minimum") << "1500" << true << "cboAccType";
}

// An amount that cannot be read is refused with a warning before anything is written, and the
// focus goes to the field to correct: the opening balance, or the type when it is the type's
// minimum that is missing.
void TestCustomersEntry::unreadable_amounts_are_refused() {
    QFETCH(QString, opening);
    QFETCH(bool, typeWithoutMinimum);
    QFETCH(QString, focus);
    TestDatabase db;
    seed(db);
    // Names no MinBalance, so this type has no minimum to compare an opening with.
    db.exec("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('1003', 'Sem Minimo')");
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid(opening);
    if (typeWithoutMinimum) w.pick("cboAccType", "Sem Minimo");
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    // The message must either quote the unreadable amount as it was typed or speak of the missing
    // minimum, so the user can tell which field it means.
    QVERIFY2(boxes.lastText().contains(typeWithoutMinimum ? "mínimo" : opening),
             qPrintable(boxes.lastText()));
    QCOMPARE(w.focusName(), focus);
    QCOMPARE(db.count("tblCustomers"), 2);
    QCOMPARE(db.count("tblBalances"), 2);
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar &Cancelar"));
}

// Follows one complete entry. The proposed code is locked, the focus starts at the first name, and
// the save writes one customer row and one balance row, equal to the opening, but no ledger row.
void TestCustomersEntry::new_customer_writes_one_customer_and_one_balance_row() {
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click("cmdAdd");
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004003"));
    QVERIFY(w.box("txtCustomerID")->isReadOnly());
    QVERIFY(!w.box("txtFirstName")->isReadOnly());
    QCOMPARE(w.focusName(), QStringLiteral("txtFirstName"));
    // The shared flag is -1 while a customer is being added and 0 while one is edited.
    QCOMPARE(Mdl::blnNewRecord, -1);
    w.fillValid("1500,5");
    w.pick("cboAccType", "Poupança");
    w.get<toolkit::DatePicker>("txtDateJoined")->setValue(QDate(2005, 1, 31));
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.count("tblTransactions"), 0);
    // Joins the fifteen columns into one text, so a single comparison covers them. In SQL a NULL
    // in any of them makes the whole result NULL, so a column left unwritten fails the test too.
    QCOMPARE(db.column("SELECT CustomerID || '|' || FirstName || '|' || LastName || '|' || "
                       "ContactTitle || '|' || IDNO || '|' || AccountNo || '|' || Address || '|' "
                       "|| PostalCode || '|' || Location || '|' || PhoneNo || '|' || MobileNo || "
                       "'|' || Email || '|' || DateJoined || '|' || OpeningBalance || '|' || "
                       "AccountType FROM tblCustomers WHERE CustomerID = '2004003'"),
             QVariantList{"2004003|ANA|SOUSA|Sra.|87654321|AC-77|Rua B, 2|54321|PORTO|"
                          "(021)-98765432|(0912)-(654321)|ana@x.pt|2005-01-31|15005000|Poupança"});
    QCOMPARE(db.column("SELECT CustomerID || '|' || AccountNo || '|' || Balance FROM tblBalances "
                       "WHERE CustomerID = '2004003'"),
             QVariantList{"2004003|AC-77|15005000"});
    QCOMPARE(db.count("tblCustomers"), 3);
    QCOMPARE(db.count("tblBalances"), 3);

    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
    QVERIFY(w.box("txtFirstName")->isReadOnly());
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("ANA"));
    // The status is not refreshed by a save: it still reads 1 of 2 although the table holds three
    // customers. The shared flag also keeps its value until another action sets it.
    QCOMPARE(w.status(), QStringLiteral("Registro :1 de 2"));
    QCOMPARE(Mdl::blnNewRecord, -1);
}

// After a save the new customer stays on screen, and that row is the one later buttons act on, not
// the first one that the status still names. Editing must rename the third row and deleting must
// remove it, leaving the two seeded customers.
void TestCustomersEntry::saved_customer_is_the_one_edit_and_delete_act_on() {
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid();
    MsgBoxCatcher boxes;
    w.click("cmdSave");
    w.click("cmdEdit");
    // An edit offers no Cancelar, unlike an add, and it unlocks the customer code as well.
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar"));
    QVERIFY(!w.box("txtCustomerID")->isReadOnly());
    w.box("txtFirstName")->setText("ANABELA");
    w.click("cmdSave");
    QCOMPARE(db.column("SELECT FirstName FROM tblCustomers ORDER BY rowid"),
             QVariantList({"PRIMEIRO", "SEGUNDO", "ANABELA"}));

    w.click("cmdDelete");
    QCOMPARE(db.column("SELECT FirstName FROM tblCustomers ORDER BY rowid"),
             QVariantList({"PRIMEIRO", "SEGUNDO"}));
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("PRIMEIRO"));
    QCOMPARE(boxes.count(), 0);
}

void TestCustomersEntry::
    edit_moves_the_balances_by_the_opening_change_and_the_code_carries_postings() {
    // Changing the opening shifts what was built on it. From 1000 to 1200,25 is 200,25 more, so
    // the balance and the ledger row both go from 1500 to 1700,25, stored as 17002500. The new
    // code 2004009 is carried to the balance and ledger rows and the new account number to the
    // balance row, while the second customer stays as it was.
    TestDatabase db;
    seed(db);
    // 1000 opened, 500 deposited since.
    db.exec("UPDATE tblBalances SET Balance = ? WHERE CustomerID = '2004001'",
            {TestDatabase::units("1500")});
    db.addLedgerRow("2004001", "AC1", "2004-11-20", "500", "0", "1500");
    CustomersWindow w;
    w.click("cmdEdit");
    QCOMPARE(Mdl::blnNewRecord, 0);
    w.box("txtOpeningBal")->setText("1200,25");
    w.box("txtCustomerID")->setText("2004009");
    w.box("txtAccountNo")->setText("AC9");
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.column("SELECT CustomerID || '|' || AccountNo || '|' || Balance FROM tblBalances "
                       "ORDER BY rowid"),
             QVariantList({"2004009|AC9|17002500", "2004002|AC2|10000000"}));
    QCOMPARE(db.column("SELECT CustomerID || '|' || OpeningBalance FROM tblCustomers "
                       "ORDER BY rowid"),
             QVariantList({"2004009|12002500", "2004002|10000000"}));
    QCOMPARE(db.column("SELECT CustomerID || '|' || Balance FROM tblTransactions"),
             QVariantList{"2004009|17002500"});
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
}

// The customer opened with 1000 and Poupança now asks for 2000. An edit that touches neither type
// nor opening passes, even when the stored type is no longer registered or is spelled differently,
// and keeps that spelling. Once either is changed, the opening must reach the minimum of the type.
void TestCustomersEntry::edit_meets_the_minimum_only_when_it_changes_type_or_opening_data() {
    QTest::addColumn<QString>("stored");  // the type the customer's row holds
    QTest::addColumn<QString>("type");    // typed over it; "" keeps it
    QTest::addColumn<QString>("opening"); // typed over 1000; "" keeps it
    QTest::addColumn<QString>("savedType");
    QTest::addColumn<QString>("refusal");
    const QString below = "Saldo de abertura deverá ser no mínimo de 2000 para este tipo de conta";
    QTest::newRow("name changed, minimum raised since opening") << "Poupança"
                                                                << ""
                                                                << ""
                                                                << "Poupança"
                                                                << "";
    QTest::newRow("type stored in another case and without accents") << "POUPANCA"
                                                                     << ""
                                                                     << ""
                                                                     << "POUPANCA"
                                                                     << "";
    QTest::newRow("type no longer registered") << "Antiga"
                                               << ""
                                               << ""
                                               << "Antiga"
                                               << "";
    // 1500 is nearer to the minimum but still under 2000; changing the amount is enough to have it
    // checked.
    QTest::newRow("opening changed, still below") << "Poupança"
                                                  << ""
                                                  << "1500"
                                                  << "" << below;
    QTest::newRow("type changed to one not met") << "Corrente"
                                                 << "Poupança"
                                                 << ""
                                                 << "" << below;
    // Typed names match without regard to case or accents, and the row then stores the registered
    // spelling, Poupança, not the typed one.
    QTest::newRow("type changed, typed in another case and without accents") << "Corrente"
                                                                             << "poupanca"
                                                                             << "2000"
                                                                             << "Poupança"
                                                                             << "";
}

void TestCustomersEntry::edit_meets_the_minimum_only_when_it_changes_type_or_opening() {
    QFETCH(QString, stored);
    QFETCH(QString, type);
    QFETCH(QString, opening);
    QFETCH(QString, savedType);
    QFETCH(QString, refusal);
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "0");
    db.addAccountType("1002", "Poupança", "2000"); // raised since the customer opened with 1000
    db.addCustomer("2004001", "PRIMEIRO", "AC1", "1000", stored);
    CustomersWindow w;
    w.click("cmdEdit");
    // The name changes in every row, so the stored first name tells whether the save went through:
    // OUTRO when it did, PRIMEIRO when it was refused.
    w.box("txtFirstName")->setText("OUTRO");
    if (!type.isEmpty()) w.combo("cboAccType")->setText(type);
    if (!opening.isEmpty()) w.box("txtOpeningBal")->setText(opening);
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(db.scalar("SELECT FirstName || '|' || AccountType FROM tblCustomers").toString(),
             refusal.isEmpty() ? "OUTRO|" + savedType : "PRIMEIRO|" + stored);
    // A refused edit stays an edit, with Salvar alone, so the user can correct it.
    QCOMPARE(w.buttons(), refusal.isEmpty() ? QStringLiteral("&Novo &Editar &Deletar &Sair")
                                            : QStringLiteral("&Salvar"));
}

// The customer row and the balance row are written together or not at all. The balance insert is
// made to fail, and then neither table may have grown, the message must carry the database's own
// words, and the entry must stay open.
void TestCustomersEntry::failed_balance_write_leaves_neither_row() {
    TestDatabase db;
    seed(db);
    db.failWrites("tblBalances", "INSERT", "disk full");
    CustomersWindow w;
    w.click("cmdAdd");
    w.fillValid();
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains("disk full"), qPrintable(boxes.lastText()));
    QCOMPARE(db.count("tblCustomers"), 2);
    QCOMPARE(db.count("tblBalances"), 2);
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar &Cancelar"));

    // Once the fault is gone the same entry saves, once.
    db.allowWrites("tblBalances");
    // The entry is repeated without retyping, and it must give one customer under the same code
    // 2004003, with nothing doubled by the failed attempt.
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(db.column("SELECT CustomerID FROM tblCustomers ORDER BY rowid"),
             QVariantList({"2004001", "2004002", "2004003"}));
    QCOMPARE(db.count("tblBalances"), 3);
    w.click("cmdLast");
    // Navigation counts the table again, so the new customer is included here.
    QCOMPARE(w.status(), QStringLiteral("Registro :3 de 3"));
}

// The save compares the stored row with the one the edit began from. Another program has changed
// the name meanwhile, so nothing is written: neither the new opening of 2000 nor a shift of the
// balance, which stays at 1000.
void TestCustomersEntry::edit_of_a_customer_changed_elsewhere_is_refused() {
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click("cmdEdit");
    w.box("txtOpeningBal")->setText("2000");
    db.exec("UPDATE tblCustomers SET FirstName = 'OUTRO' WHERE CustomerID = '2004001'");
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains("alterado"), qPrintable(boxes.lastText()));
    QCOMPARE(db.column("SELECT FirstName || '|' || OpeningBalance FROM tblCustomers "
                       "WHERE CustomerID = '2004001'"),
             QVariantList{"OUTRO|10000000"});
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
             TestDatabase::units("1000"));
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar"));

    // The window shows the row as stored now: a second save keeps the other program's change.
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("OUTRO"));
    // The typed 2000 is given up along with the rest of the edit and must be entered again; that
    // is why the second save changes nothing.
    QCOMPARE(w.text("txtOpeningBal"), QStringLiteral("1000"));
    boxes.clear();
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.column("SELECT FirstName || '|' || OpeningBalance FROM tblCustomers "
                       "WHERE CustomerID = '2004001'"),
             QVariantList{"OUTRO|10000000"});
}

void TestCustomersEntry::typed_account_type_that_is_not_registered_is_refused() {
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click("cmdAdd");
    // Begins with the name of a registered type, so a match on the first letters alone would
    // wrongly let it through.
    w.fillValid("1500", "Corrente Especial");
    MsgBoxCatcher boxes;
    w.click("cmdSave");
    QCOMPARE(boxes.texts(), QStringList{"O tipo de conta \"Corrente Especial\" não está "
                                        "cadastrado. Escolha um tipo da lista. Nada foi gravado."});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    QCOMPARE(w.focusName(), QStringLiteral("cboAccType"));
    QCOMPARE(db.count("tblCustomers"), 2);
}

// SQLite can hold text in an amount column, so the window has to cope with it: it shows abc as
// stored and refuses the edit, since no difference can be worked out from it. The message names
// the column and the customer, and the database stays byte for byte the same.
void TestCustomersEntry::wrong_typed_opening_balance_is_shown_as_stored_and_refused() {
    if (TestDatabase::onServer()) QSKIP("a server's amount columns hold only whole numbers");
    TestDatabase db;
    seed(db);
    db.execUnchecked("UPDATE tblCustomers SET OpeningBalance = 'abc' WHERE CustomerID = "
                     "'2004001'");
    CustomersWindow w;
    QCOMPARE(w.text("txtOpeningBal"), QStringLiteral("abc"));
    w.click("cmdEdit");
    w.box("txtOpeningBal")->setText("1200");
    const QByteArray file = db.bytes();
    MsgBoxCatcher boxes;
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains("OpeningBalance") && boxes.lastText().contains("2004001"),
             qPrintable(boxes.lastText()));
    QCOMPARE(db.bytes(), file);
}

// The code is not trimmed: the customer's own 2004001 is refused with a space on either side. A
// code that no customer has is refused too when ledger rows still carry it, because those rows
// would fall to this customer.
void TestCustomersEntry::edited_code_must_be_a_free_whole_number_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString notWhole = "O código do cliente \"%1\" não é válido: informe um número inteiro "
                             "de 0 a 2147483647, sem espaços. Nada foi gravado.";
    for (const char *code : {"", "ABC", " 2004001", "2004001 "})
        QTest::newRow(code) << QString(code) << notWhole.arg(code);
    QTest::newRow("code left in the ledger")
        << "2004005"
        << "O código 2004005 já pertence a outro cliente ou a uma conta existente. Nada foi "
           "gravado.";
}

void TestCustomersEntry::edited_code_must_be_a_free_whole_number() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestDatabase db;
    seed(db);
    // A ledger row without a customer, added for every row of the data but needed only by the one
    // that types 2004005.
    db.addLedgerRow("2004005", "AC5", "2004-11-20", "5", "0", "5");
    CustomersWindow w;
    w.click("cmdEdit");
    w.box("txtCustomerID")->setText(typed);
    const QByteArray file = db.bytes();
    MsgBoxCatcher boxes;
    w.click("cmdSave");
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(w.focusName(), QStringLiteral("txtCustomerID"));
    // Comparing the whole database, and not just counts, also shows that no existing row was
    // altered.
    QCOMPARE(db.bytes(), file);
}

// The proposal looks beyond the customers. They end at 2004002, but the ledger still has 2004003
// and the withdrawals 2004004, so the next code is 2004005; a lower one would inherit old
// movements.
void TestCustomersEntry::code_left_only_in_the_ledger_is_never_given_again() {
    TestDatabase db;
    seed(db);
    // A customer moved away from 2004003 before the fix left its movements there.
    db.addLedgerRow("2004003", "AC3", "2004-11-20", "5", "0", "5");
    db.exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AmountWithdrawn) "
            "VALUES ('900', '2004004', 10000)");
    CustomersWindow w;
    w.click("cmdAdd");
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004005"));
}

void TestCustomersEntry::codes_in_use_are_refused_data() {
    QTest::addColumn<bool>("adding");
    QTest::newRow("edit to another customer's code") << false;
    QTest::newRow("code taken elsewhere while adding") << true;
}

// A code may be taken in two ways: typed over in an edit, or given to another customer after this
// window proposed it. The save must check again at the moment of writing, name the code in its
// message and leave the entry open.
void TestCustomersEntry::codes_in_use_are_refused() {
    QFETCH(bool, adding);
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    if (adding) {
        w.click("cmdAdd");
        w.fillValid();
        // Inserted after cmdAdd has already proposed 2004003, so the code is free when it is
        // offered and taken when it is saved.
        db.addCustomer("2004003", "OUTRO", "AC3");
    } else {
        w.click("cmdEdit");
        w.box("txtCustomerID")->setText("2004002");
    }
    // Read after the other customer went in, so the comparison below shows what the save did and
    // nothing else.
    const QVariantList customers = db.column("SELECT FirstName FROM tblCustomers ORDER BY rowid");
    const QVariantList balances = db.column("SELECT CustomerID FROM tblBalances ORDER BY rowid");
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(adding ? "2004003" : "2004002"),
             qPrintable(boxes.lastText()));
    QCOMPARE(db.column("SELECT FirstName FROM tblCustomers ORDER BY rowid"), customers);
    QCOMPARE(db.column("SELECT CustomerID FROM tblBalances ORDER BY rowid"), balances);
    QCOMPARE(w.buttons(), adding ? QStringLiteral("&Salvar &Cancelar") : QStringLiteral("&Salvar"));
}

// Deleting 2004002 leaves its balance and ledger rows, so the code must count as used and the new
// customer gets 2004003. Otherwise the save would meet the old balance row, which has to remain
// with its 1000 beside the new one.
void TestCustomersEntry::codes_of_deleted_customers_are_not_given_again() {
    TestDatabase db;
    seed(db);
    db.addLedgerRow("2004002", "AC2", "2004-11-20", "500", "0", "1500");
    CustomersWindow w;
    w.click("cmdLast");
    w.click("cmdDelete");
    w.click("cmdAdd");
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004003"));
    w.fillValid();
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.column("SELECT CustomerID || '|' || Balance FROM tblBalances ORDER BY rowid"),
             QVariantList({"2004001|10000000", "2004002|10000000", "2004003|15000000"}));
}

// Add empties the text boxes but keeps the date and the phone already shown, and it turns
// navigation off. Cancel writes nothing and shows the last customer, not the one seen before.
void TestCustomersEntry::add_then_cancel_shows_the_last_customer_and_writes_nothing() {
    TestDatabase db;
    seed(db);
    db.addCustomer("2004003", "TERCEIRO", "AC3");
    CustomersWindow w;
    w.get<toolkit::DatePicker>("txtDateJoined")->setValue(QDate(2006, 6, 6));
    w.click("cmdAdd");
    QCOMPARE(w.buttons(), QStringLiteral("&Salvar &Cancelar"));
    for (const char *nav : {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"})
        QVERIFY(!w.enabled(nav));
    QCOMPARE(w.get<toolkit::DatePicker>("txtDateJoined")->value(), QDate(2006, 6, 6));
    QCOMPARE(w.masked("txtPhoneNo")->text(), QStringLiteral("(011)-12345678"));
    w.fillValid();
    // Taken after the form is filled, so the comparison covers the cancel itself.
    const QByteArray file = db.bytes();
    MsgBoxCatcher boxes;
    w.click("cmdCancel");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.bytes(), file);
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("TERCEIRO"));
    // The label says 1 although the third customer is shown; the step back to SEGUNDO proves that
    // the window really stands on the last one.
    QCOMPARE(w.status(), QStringLiteral("Registro :1 de 3"));
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
    QCOMPARE(Mdl::blnNewRecord, 0);
    w.click("cmdPrevious");
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("SEGUNDO"));
}

void TestCustomersEntry::window_keeps_its_own_entry_state_data() {
    QTest::addColumn<bool>("adding");
    QTest::newRow("another window's edit during an add") << true;
    QTest::newRow("another window's add during an edit") << false;
}

// Whether a save inserts or updates has to come from the window itself. If it followed the shared
// flag, an add would overwrite a customer, or an edit would insert a second one with another
// balance row.
void TestCustomersEntry::window_keeps_its_own_entry_state() {
    QFETCH(bool, adding);
    TestDatabase db;
    seed(db);
    CustomersWindow w;
    w.click(adding ? "cmdAdd" : "cmdEdit");
    if (adding)
        w.fillValid();
    else
        w.box("txtFirstName")->setText("PRIMA");
    // Another window sets the shared flag and reloads the shared cursors.
    Mdl::blnNewRecord = adding ? 0 : -1;
    // Replaces the shared cursors as well, so the save cannot lean on the position of the one it
    // started with.
    Mdl::OpenDatabase();
    MsgBoxCatcher boxes;
    w.click("cmdSave");

    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.column("SELECT FirstName FROM tblCustomers ORDER BY rowid"),
             adding ? QVariantList({"PRIMEIRO", "SEGUNDO", "ANA"})
                    : QVariantList({"PRIMA", "SEGUNDO"}));
    QCOMPARE(db.count("tblBalances"), adding ? 3 : 2);
}

// 2147483647 is the largest signed 32-bit number, so no next code exists. The window says so once
// and does not begin the entry: the customer stays on screen, the browse buttons remain and the
// shared flag is 0.
void TestCustomersEntry::new_at_the_code_limit_stays_in_browse() {
    TestDatabase db;
    db.addCustomer("2147483647", "ULTIMO", "AC1");
    CustomersWindow w;
    MsgBoxCatcher boxes;
    w.click("cmdAdd");

    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains("limite"), qPrintable(boxes.lastText()));
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
    QCOMPARE(w.text("txtFirstName"), QStringLiteral("ULTIMO"));
    QCOMPARE(Mdl::blnNewRecord, 0);
}

// With no code in use the numbering starts at 2004001. Edit is off until a customer exists, and
// the first save turns it on.
void TestCustomersEntry::first_customer_of_an_empty_register_gets_2004001() {
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "0");
    CustomersWindow w;
    QVERIFY(!w.enabled("cmdEdit"));
    w.click("cmdAdd");
    QCOMPARE(w.text("txtCustomerID"), QStringLiteral("2004001"));
    w.fillValid();
    MsgBoxCatcher boxes;
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.column("SELECT CustomerID FROM tblCustomers"), QVariantList{"2004001"});
    QCOMPARE(w.buttons(), QStringLiteral("&Novo &Editar &Deletar &Sair"));
}

// A fresh entry must forget the pick of the one before as well as its text. If Poupança, the last
// entry, were still current, Down would have nowhere to go; from no pick it gives Corrente, the
// first entry, and Up gives Poupança, the last.
void TestCustomersEntry::arrow_keys_pick_the_account_type_in_a_fresh_entry() {
    TestDatabase db;
    seed(db);
    MsgBoxCatcher boxes;
    CustomersWindow w;
    w.click("cmdAdd");
    w.pick("cboAccType", "Poupança"); // the last entry
    w.click("cmdCancel");
    w.click("cmdAdd");
    toolkit::ComboBox *type = w.combo("cboAccType");
    QCOMPARE(type->text(), QString());
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Down);
    QCOMPARE(type->text(), QString("Corrente"));
    QTest::keyClick(type, Qt::Key_Down);
    QCOMPARE(type->text(), QString("Poupança"));
    QTest::keyClick(type, Qt::Key_Up);
    QCOMPARE(type->text(), QString("Corrente"));
    w.click("cmdCancel");
    w.click("cmdAdd");
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Up);
    QCOMPARE(type->text(), QString("Poupança"));
    QCOMPARE(boxes.count(), 0);
}

// The rule is off unless the settings turn it on. The key and its value are read without regard to
// case or to spaces around the equals sign, so "acentos = SIM" works like "Acentos=sim".
void TestCustomersEntry::accents_rule_lets_the_letter_boxes_take_accented_letters_data() {
    QTest::addColumn<QString>("settings"); // the [Digitacao] lines of Caixolo.ini
    QTest::addColumn<QString>("field");
    QTest::addColumn<Insertion>("way"); // how the accented letters come; the others are typed
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("warnings");
    for (Insertion way : {Insertion::InputMethod, Insertion::MenuPaste}) {
        const QByteArray how = way == Insertion::InputMethod ? "typed and dead keys" : "pasted";
        QTest::newRow("on, first name, " + how) << "Acentos=sim"
                                                << "txtFirstName" << way << "JOSÉ ÇÃÜ" << 0;
        QTest::newRow("on, city, " + how) << "acentos = SIM"
                                          << "txtLocation" << way << "SÃO PAULO ÇÃÜ" << 0;
        // One warning comes from the typed é and one from the inserted group of three letters, so
        // two in all, and JOS with its space is left.
        QTest::newRow("off by default, last name, " + how) << ""
                                                           << "txtLastName" << way << "JOS " << 2;
        QTest::newRow("off, city, " + how) << "Acentos=não"
                                           << "txtLocation" << way << "SO PAULO " << 2;
    }
}

void TestCustomersEntry::accents_rule_lets_the_letter_boxes_take_accented_letters() {
    QFETCH(QString, settings);
    QFETCH(QString, field);
    QFETCH(Insertion, way);
    QFETCH(QString, kept);
    QFETCH(int, warnings);
    TestDatabase db;
    if (TestDatabase::onServer()) QSKIP("a server's settings file lies beside the program");
    // The settings file lies in the database's folder and must be written and closed before the
    // window is built, so that the window finds it complete.
    QFile ini(QDir(db.folder()).filePath("Caixolo.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(("[Digitacao]\n" + settings + "\n").toUtf8());
    ini.close();
    CustomersWindow w;
    w.click("cmdAdd");
    MsgBoxCatcher boxes;
    QLineEdit *box = w.box(qPrintable(field));
    box->setFocus();
    // The first accented letter typed by its key; the others as the keyboard's dead keys or a
    // paste deliver them (each refusal told once per insertion).
    typeText(box, field == "txtLocation" ? "são paulo " : "josé ");
    // Sends three accented letters in one insertion after the typed ones, so both routes into the
    // box are tried in the same row; a refusal here adds a single message.
    insertText(box, way, "çãü");
    QCOMPARE(box->text(), kept);
    QCOMPARE(boxes.texts(), QStringList(warnings, "Entrada Inválida"));
}

QTEST_MAIN(TestCustomersEntry)
#include "tst_customers_entry.moc"
