/*
 * Drives the browser of ledger transactions as a clerk would, through its buttons, combos, date
 * pickers and column headers, and checks what it lists, says and prints. A test builds its
 * database before it opens the browser, because the window reads the ledger as it opens; a
 * MsgBoxCatcher made before the Browser also catches the messages of that opening. Controls are
 * found by their object names, so renaming one in the form breaks these tests. The default locale
 * and the progress threshold belong to the whole process, so what a test changes there is put back
 * in cleanup.
 */
#include "MsgBoxCatcher.h"
#include "ProgressWatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "browser_helper.h"
#include "data/sqlite/SqliteConnection.h"
#include "reports/deBank.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"
#include "toolkit/ReportPreview.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>
#include <sqlite3.h>

namespace {

constexpr int kCodeColumn = 9;
const QString kSelect = QStringLiteral("Selecionar...");
const QString kInvalid = QStringLiteral("Invalid customer ID/Name/Account NO. Please Try Again");
const QString kNoDates =
    QStringLiteral("No Transactions Were carried out between these Dates. Please Try Again");

QStringList comboTexts(const Browser &b) {
    QStringList out;
    for (const char *name : {"cboCustomerID", "cboFirst", "cboAccNo"})
        out << b.find<toolkit::ComboBox>(QString::fromLatin1(name))->text();
    return out;
}

// The combo's list as the window filled it.
QStringList comboItems(const Browser &b, const char *name) {
    auto *c = b.find<toolkit::ComboBox>(QString::fromLatin1(name));
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

QStringList codes(std::initializer_list<int> list) {
    QStringList out;
    for (int c : list)
        out << QString::number(c);
    return out;
}

// n more ledger rows of 2004001, dated 22 Nov 2004, in one statement.
void addLedgerRows(TestDatabase &db, int n) {
    // The recursive query counts i from 1 to n and the Balance grows with it: i = 3 gives 30000.
    // Only the ledger is written; no customer is added.
    db.exec(
        QStringLiteral("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, "
                       "Dated, Debit, Mode, Credit, Balance) WITH RECURSIVE n(i) AS (SELECT 1 "
                       "UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT '2004001', 'ACC1', "
                       "'MOVIMENTO', 'N/A', '2004-11-22', 10000, 'DINHEIRO', 0, i * 10000 "
                       "FROM n"),
        {n});
}

} // namespace

class tst_Transactions : public QObject {
    Q_OBJECT
private slots:
    // Fixes the texts expected for dates and amounts, such as "1,000.00", whatever the machine's
    // own settings are. A test about another locale sets it after this has run.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Qt Test calls this after a failed test function too, so a locale or a threshold of 0 set by
    // one test does not reach the next.
    void cleanup() {
        QLocale::setDefault(QLocale::c());
        toolkit::Progress::setThreshold(500);
    }

    void opening_lists_the_whole_ledger_with_the_filters_off();
    void filters_list_their_rows_or_say_why_not_data();
    void filters_list_their_rows_or_say_why_not();
    void empty_ledger_opens_silently_and_ver_todos_says_database_empty();
    void cells_follow_the_regional_settings_data();
    void cells_follow_the_regional_settings();
    void money_stored_in_the_wrong_type_is_shown_as_stored();
    void header_clicks_sort_by_text_and_toggle_on_the_same_column();
    void buttons_that_need_a_row_say_so_on_an_empty_list();
    void print_all_before_any_statement_says_none_was_printed_yet();
    void print_statement_runs_the_selected_rows_customer();
    void statement_customer_is_the_leading_number_data();
    void statement_customer_is_the_leading_number();
    void sair_unloads_the_window();
    void leaving_a_filter_combo_runs_no_filter();
    void the_frame_opens_it_as_a_fixed_window_over_itself();
    void filters_show_a_modal_progress_and_the_list_only_when_whole();
    void database_error_mid_load_keeps_the_list_and_says_so();
};

// In the small ledger, Codes 1 and 4 belong to customer 2004001, Code 2 to 2004002 and Code 3 to
// 2004003. Customer 2004004 has no rows, which the filter tests rely on.
void tst_Transactions::opening_lists_the_whole_ledger_with_the_filters_off() {
    TestDatabase db;
    addSmallLedger(db);
    MsgBoxCatcher boxes;
    Browser b;

    QCOMPARE(b.window()->windowTitle(), QStringLiteral("Transações"));
    QCOMPARE(b.column(kCodeColumn), codes({1, 2, 3, 4}));
    QCOMPARE(b.list()->selectedIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), b.list());
    QCOMPARE(boxes.count(), 0);

    QStringList headers;
    for (int c = 0; c < b.list()->columnHeaderCount(); ++c)
        headers << b.list()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Customer ID", "Account No:", "Narration", "Dated", "Debit",
                                   "Credit", "Mode Of Payment", "Cheque No.", "Balance", "Code"}));

    QCOMPARE(comboTexts(b), (QStringList{kSelect, kSelect, kSelect}));
    QCOMPARE(b.find<toolkit::DatePicker>(QStringLiteral("dtFrom"))->value(), QDate(2004, 11, 20));
    QCOMPARE(b.find<toolkit::DatePicker>(QStringLiteral("dtTo"))->value(), QDate(2004, 11, 20));

    auto *filters = b.find<QGroupBox>(QStringLiteral("Frame1"));
    auto *custom = b.find<QRadioButton>(QStringLiteral("Option1"));
    auto *all = b.find<QRadioButton>(QStringLiteral("Option2"));
    // The two radio buttons must not be children of this group: Qt disables children along with
    // their parent, and then no filter could be reached.
    QVERIFY(!filters->isEnabled());
    QVERIFY(!custom->isChecked() && !all->isChecked());
    QVERIFY(custom->isEnabled() && all->isEnabled());

    b.click(QStringLiteral("Option1"));
    QVERIFY(filters->isEnabled());
    // By the time they can be opened, the three lists are parallel, in table order, duplicates
    // kept.
    QCOMPARE(comboItems(b, "cboCustomerID"),
             (QStringList{"2004001", "2004002", "2004003", "2004004"}));
    QCOMPARE(comboItems(b, "cboFirst"), (QStringList{"ANA", "O'NEIL", "ANA", "RUI"}));
    QCOMPARE(comboItems(b, "cboAccNo"), (QStringList{"ACC1", "ACC2", "ACC3", "ACC4"}));
    b.click(QStringLiteral("Option2"));
    QVERIFY(!filters->isEnabled());
    QCOMPARE(b.column(kCodeColumn), codes({1, 2, 3, 4}));
    QCOMPARE(boxes.count(), 0);
}

// The steps of a case run in turn on one open window. A step is a word with its arguments after
// colons: "id:3" picks the fourth entry of the customer combo, and "dates" takes the first and the
// last day. The list and combos are those after the last step, while messages holds each box shown
// on the way.
void tst_Transactions::filters_list_their_rows_or_say_why_not_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("listed"); // the Code column afterwards
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("combos"); // customer code, first name, account number

    const QStringList all = codes({1, 2, 3, 4});
    const QStringList ana{"2004001", "ANA", "ACC1"};
    const QStringList rui{"2004004", "RUI", "ACC4"};
    const QStringList untouched{kSelect, kSelect, kSelect};

    // Picking in one combo sets the other two to the same customer: entry 0 also brings up ANA and
    // ACC1.
    QTest::newRow("customer code") << QStringList{"id:0"} << codes({1, 4}) << QStringList{} << ana;
    QTest::newRow("first name with an apostrophe")
        << QStringList{"first:1"} << codes({2}) << QStringList{}
        << QStringList{"2004002", "O'NEIL", "ACC2"};
    // Entry 2 is the ANA of customer 2004003, but the name alone is looked up and the first ANA,
    // 2004001, is taken. The rows listed and the other combos both follow that customer.
    QTest::newRow("same first name twice takes the first customer")
        << QStringList{"first:2"} << codes({1, 4}) << QStringList{} << ana;
    QTest::newRow("account number") << QStringList{"acc:2"} << codes({3}) << QStringList{}
                                    << QStringList{"2004003", "ANA", "ACC3"};
    // The first step narrows the list to Codes 1 and 4. The second finds nothing for 2004004, so
    // those rows stay, while the combos already show RUI.
    QTest::newRow("customer code without ledger rows keeps the list")
        << QStringList{"id:0", "id:3"} << codes({1, 4})
        << QStringList{"No Transactions bearing this customer ID. Please Try Again"} << rui;
    QTest::newRow("first name without ledger rows")
        << QStringList{"first:3"} << all
        << QStringList{"No Transactions bearing this customers' first name. Please Try Again"}
        << rui;
    // This filter reports an empty result with the same text as an unknown customer, unlike the
    // customer code and first name filters.
    QTest::newRow("account number without ledger rows")
        << QStringList{"acc:3"} << all << QStringList{kInvalid} << rui;
    // The combos were filled before the delete, so the entry can still be picked. Ledger rows 1
    // and 4 are still there, yet the list is not narrowed to them, because the customer has to be
    // found first.
    QTest::newRow("customer deleted since the lists were filled")
        << QStringList{"delete:2004001", "id:0"} << all << QStringList{kInvalid}
        << QStringList{"2004001", kSelect, kSelect}; // only the pick itself shows
    QTest::newRow("one-day range") << QStringList{"dates:2004-11-20:2004-11-20"} << codes({2, 3})
                                   << QStringList{} << untouched;
    // The range is not combined with the customer picked before it: all four rows come back,
    // though the combos still show 2004002.
    QTest::newRow("whole range") << QStringList{"id:1", "dates:2004-11-19:2004-11-21"} << all
                                 << QStringList{} << QStringList{"2004002", "O'NEIL", "ACC2"};
    QTest::newRow("reversed range goes to the database as it is")
        << QStringList{"dates:2004-11-21:2004-11-19"} << all << QStringList{kNoDates} << untouched;
    QTest::newRow("range without rows")
        << QStringList{"id:2", "dates:2005-01-01:2005-12-31"} << codes({3}) << QStringList{kNoDates}
        << QStringList{"2004003", "ANA", "ACC3"};
    // The row added by "post" is Code 5. It stays out of the list here, because this button does
    // not read the database again; the next case does read it, and drops the customer filter as
    // well.
    QTest::newRow("Atualiza only redraws")
        << QStringList{"post", "refresh"} << all << QStringList{} << untouched;
    QTest::newRow("Ver Todos lists the ledger as it is now")
        << QStringList{"id:0", "post", "all"} << codes({1, 2, 3, 4, 5}) << QStringList{} << ana;
}

void tst_Transactions::filters_list_their_rows_or_say_why_not() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, combos);

    TestDatabase db;
    addSmallLedger(db);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("Option1"));
    for (const QString &step : steps) {
        // Browser::take carries out the steps that act on the window and tells whether it did.
        // What is left, delete and post, changes the database behind the open window.
        if (b.take(step)) continue;
        const QStringList part = step.split(u':');
        if (part[0] == u"delete")
            db.exec(QStringLiteral("DELETE FROM tblCustomers WHERE CustomerID = ?"), {part[1]});
        else if (part[0] == u"post")
            db.addLedgerRow(QStringLiteral("2004002"), QStringLiteral("ACC2"),
                            QStringLiteral("2004-11-22"), QStringLiteral("1"), QStringLiteral("0"),
                            QStringLiteral("1021"));
    }

    QCOMPARE(b.column(kCodeColumn), listed);
    QCOMPARE(boxes.texts(), messages);
    for (const auto &box : boxes.boxes()) {
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.title, QStringLiteral("Caixolo"));
    }
    QCOMPARE(comboTexts(b), combos);
    QCOMPARE(b.list()->selectedIndex(), 0);
}

// An empty ledger is reported only when the clerk asks for all rows; merely opening the window
// shows no box. With no customers either, the combo has no entries.
void tst_Transactions::empty_ledger_opens_silently_and_ver_todos_says_database_empty() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    Browser b;
    QCOMPARE(b.list()->count(), 0);
    QCOMPARE(b.find<toolkit::ComboBox>(QStringLiteral("cboCustomerID"))->count(), 0);
    QCOMPARE(boxes.count(), 0);

    b.click(QStringLiteral("Option2"));
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Database Empty..")});
    QCOMPARE(b.list()->count(), 0);
}

// A zero amount shows as "00,00" in Brazil, and debit and credit get grouping and two decimals:
// 1500.5 becomes "1.500,50". The balance takes only the decimal mark of the locale: "-1500,5". The
// year has four digits in the Brazilian case and two in the American one.
void tst_Transactions::cells_follow_the_regional_settings_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("row");

    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil)
                           << QStringList{"2004001",  "ACC1",     "SALARIO", "20/11/2004", "00,00",
                                          "1.500,50", "DINHEIRO", "",        "-1500,5",    "1"};
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << QStringList{"2004001",  "ACC1",     "SALARIO", "11/20/04", "00.00",
                                          "1,500.50", "DINHEIRO", "",        "-1500.5",  "1"};
}

void tst_Transactions::cells_follow_the_regional_settings() {
    QFETCH(QLocale, locale);
    QFETCH(QStringList, row);
    QLocale::setDefault(locale);

    TestDatabase db;
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-20"),
                    QStringLiteral("0"), QStringLiteral("1500.5"), QStringLiteral("-1500.5"),
                    QStringLiteral("SALARIO"));
    db.exec(QStringLiteral("UPDATE tblTransactions SET CheckNO = NULL"));
    Browser b;

    QStringList shown;
    for (int c = 0; c < 10; ++c)
        shown << b.list()->cellText(0, c);
    QCOMPARE(shown, row);

    // One letter for each column makes the row comparable as a single string: Narration is
    // centred, Debit and Credit stand to the right, and the rest, Balance included, to the left.
    QStringList aligned;
    for (int c = 0; c < 10; ++c) {
        const auto a =
            b.list()->model()->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        aligned << (a & Qt::AlignRight ? "R" : a & Qt::AlignHCenter ? "C" : "L");
    }
    QCOMPARE(aligned.join(QString()), QStringLiteral("LLCLRRLLLL"));
}

void tst_Transactions::money_stored_in_the_wrong_type_is_shown_as_stored() {
    if (TestDatabase::onServer()) QSKIP("a server's amount columns hold only whole numbers");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TestDatabase db;
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-20"),
                    QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("-5"));
    db.execUnchecked(QStringLiteral("UPDATE tblTransactions SET Debit = 'abc', Credit = 2.5"));
    Browser b;
    constexpr int debit = 4, credit = 5;
    QCOMPARE(b.list()->cellText(0, debit), QStringLiteral("abc")); // never shown as 0
    // A point, not the comma of the Brazilian locale, and no second decimal: such a value bypasses
    // the money formatting.
    QCOMPARE(b.list()->cellText(0, credit), QStringLiteral("2.5"));
}

// Sorting compares the cell texts: "100.00" comes before "20.00" because 1 comes before 2. The
// first click on a column sorts it ascending, and each further click on it turns the order round.
void tst_Transactions::header_clicks_sort_by_text_and_toggle_on_the_same_column() {
    TestDatabase db;
    addSmallLedger(db); // debits 500, 20, 0, 100
    Browser b;
    constexpr int debit = 4;

    b.clickHeader(debit);
    QCOMPARE(b.column(debit), (QStringList{"00.00", "100.00", "20.00", "500.00"}));
    b.clickHeader(debit);
    QCOMPARE(b.column(debit), (QStringList{"500.00", "20.00", "100.00", "00.00"}));
    b.clickHeader(debit);
    QCOMPARE(b.column(debit), (QStringList{"00.00", "100.00", "20.00", "500.00"}));

    db.addLedgerRow(QStringLiteral("2004002"), QStringLiteral("ACC2"), QStringLiteral("2004-11-22"),
                    QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("2020"));
    b.click(QStringLiteral("Option2")); // a refill keeps the sort: text, so 1,000 before 20
    // The comma sorts before the digit 0, which puts "1,000.00" ahead of "100.00" as well.
    QCOMPARE(b.column(debit), (QStringList{"00.00", "1,000.00", "100.00", "20.00", "500.00"}));

    b.clickHeader(kCodeColumn); // another column starts ascending
    QCOMPARE(b.column(kCodeColumn), codes({1, 2, 3, 4, 5}));
    b.clickHeader(kCodeColumn);
    QCOMPARE(b.column(kCodeColumn), codes({5, 4, 3, 2, 1}));
    // Coming back to a column counts as a first click, so Debit is ascending again, not turned
    // round from its last order.
    b.clickHeader(debit);
    QCOMPARE(b.column(debit), (QStringList{"00.00", "1,000.00", "100.00", "20.00", "500.00"}));
}

void tst_Transactions::buttons_that_need_a_row_say_so_on_an_empty_list() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdEdit"));
    b.click(QStringLiteral("cmdPrint"));
    const QString message = QStringLiteral("Selecione uma transação na lista.");
    QCOMPARE(boxes.texts(), (QStringList{message, message}));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    QVERIFY(!b.window()->findChild<QWidget *>(QStringLiteral("frmTransaction")));
}

// Keep this declared ahead of the test that prints statements. Qt Test runs the slots in the order
// of their declaration, and the statement is reached through the shared
// reports::deBank::instance(), so a later place could find one already run.
void tst_Transactions::print_all_before_any_statement_says_none_was_printed_yet() {
    TestDatabase db;
    addSmallLedger(db);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("cmdPrintAll")); // a row is selected, but no statement ran yet
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral(
                 "Nenhum extrato foi impresso ainda. Use \"Print Statement\" primeiro.")});
}

void tst_Transactions::print_statement_runs_the_selected_rows_customer() {
    TestDatabase db;
    addSmallLedger(db);
    MsgBoxCatcher boxes;
    Browser b;
    // Counts previews over the whole application, hidden ones too. The counts below expect none
    // left over from before, and the end of the test deletes its own.
    const auto previews = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<toolkit::ReportPreview *>(w) != nullptr;
        return n;
    };
    const auto statement = [] {
        const auto data = reports::deBank::instance().rscmdStatement_Grouping();
        QStringList ids;
        for (int r = 0; r < data->rowCount(); ++r)
            ids << data->text(r, data->column(QStringLiteral("CustomerID")));
        return ids;
    };

    b.list()->setSelectedIndex(1);
    b.click(QStringLiteral("cmdPrint"));
    QCOMPARE(statement(), QStringList{QStringLiteral("2004002")});
    QCOMPARE(previews(), 1);

    // Listed alone, a row still prints all of its customer's rows.
    b.click(QStringLiteral("Option1"));
    b.find<toolkit::DatePicker>(QStringLiteral("dtFrom"))->setValue(QDate(2004, 11, 19));
    b.find<toolkit::DatePicker>(QStringLiteral("dtTo"))->setValue(QDate(2004, 11, 19));
    b.click(QStringLiteral("cmdOk"));
    QCOMPARE(b.column(kCodeColumn), codes({1}));
    b.click(QStringLiteral("cmdPrint"));
    // The list shows Code 1 alone, but the statement holds Codes 1 and 4: it is run for the
    // customer, not for the rows listed.
    QCOMPARE(statement(), (QStringList{"2004001", "2004001"}));

    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-23"),
                    QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1701"));
    b.click(QStringLiteral("cmdPrintAll")); // the last statement again, not run anew
    QCOMPARE(statement(), (QStringList{"2004001", "2004001"}));
    QCOMPARE(previews(), 3);
    QCOMPARE(boxes.count(), 0);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<toolkit::ReportPreview *>(w)) delete w;
}

// The text is read as a number from its start and written back in short form: blanks and leading
// zeros go, "12.50x" stops at the x and becomes "12.5", and text that begins with no number gives
// "0".
void tst_Transactions::statement_customer_is_the_leading_number_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("code") << "2004001"
                          << "2004001";
    QTest::newRow("leading blanks") << "  2004001"
                                    << "2004001";
    QTest::newRow("leading zeros") << "0042"
                                   << "42";
    QTest::newRow("stops where the number ends") << "12a3"
                                                 << "12";
    QTest::newRow("decimal") << "12.50x"
                             << "12.5";
    QTest::newRow("negative") << "-7"
                              << "-7";
    QTest::newRow("no number") << "ABC"
                               << "0";
    QTest::newRow("empty") << ""
                           << "0";
}

void tst_Transactions::statement_customer_is_the_leading_number() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(statementCustomerCode(text), code);
}

void tst_Transactions::sair_unloads_the_window() {
    TestDatabase db;
    Browser b;
    b.click(QStringLiteral("cmdQuit"));
    // Closing finishes in the event loop, so the check is repeated for a while until window() is
    // null.
    QTRY_VERIFY(!b.window());
    QVERIFY(Mdl::cnDatabase->isOpen()); // the shared connection stays open
}

// A filter runs when an entry is picked, not when a combo with typed text loses the focus, be it
// by Tab or by a click elsewhere.
void tst_Transactions::leaving_a_filter_combo_runs_no_filter() {
    TestDatabase db;
    addSmallLedger(db);
    Browser b;
    b.window()->activateWindow();
    // Without an active window the focus would not move between the combos, and the test would
    // pass without trying anything.
    QVERIFY(QTest::qWaitForWindowActive(b.window()));
    b.click(QStringLiteral("Option1"));
    MsgBoxCatcher boxes;
    auto *id = b.find<toolkit::ComboBox>(QStringLiteral("cboCustomerID"));
    auto *first = b.find<toolkit::ComboBox>(QStringLiteral("cboFirst"));
    auto *account = b.find<toolkit::ComboBox>(QStringLiteral("cboAccNo"));
    id->setFocus();
    id->lineEdit()->selectAll();
    // This customer has a ledger row, so a filter run on leaving would cut the list down to Code
    // 2. RUI, typed further on, has none, so a filter there would show a message.
    QTest::keyClicks(id, "2004002");
    QTest::keyClick(id, Qt::Key_Tab);
    QTest::mouseClick(first->lineEdit(), Qt::LeftButton);
    first->lineEdit()->selectAll();
    QTest::keyClicks(first, "RUI");
    QTest::mouseClick(account->lineEdit(), Qt::LeftButton);
    QTest::mouseClick(id->lineEdit(), Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(b.column(kCodeColumn), codes({1, 2, 3, 4}));
}

void tst_Transactions::the_frame_opens_it_as_a_fixed_window_over_itself() {
    TestDatabase db;
    addSmallLedger(db);
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QVERIFY(frame);
    frame->Toolbar1_ButtonClick(10);
    auto *w = qobject_cast<frmTransactions *>(frame->openWindow(QStringLiteral("frmTransactions")));
    // isWindow holds although the frame is its parent: Qt keeps such a window above its parent and
    // deletes it along with it.
    QVERIFY(w && w->isVisible() && w->isWindow());
    QCOMPARE(w->parentWidget(), frame.get());
    // Its own title bar buttons: close only.
    QVERIFY(w->windowFlags() & Qt::CustomizeWindowHint);
    QVERIFY(!(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(w->size(), QSize(694, 429));
    QCOMPARE(w->findChild<toolkit::ListView *>(QStringLiteral("lvwTransactions"))->count(), 4);
}

void tst_Transactions::filters_show_a_modal_progress_and_the_list_only_when_whole() {
    TestDatabase db;
    addSmallLedger(db);
    addLedgerRows(db, 3000);
    toolkit::Progress::setThreshold(0); // every load counts as long
    MsgBoxCatcher boxes;
    ProgressWatcher progress;
    auto b = std::make_unique<Browser>();
    QCOMPARE(b->list()->count(), 3004);
    QVERIFY(progress.shown.empty()); // the opening reads in the window itself

    // A filter that lists a few rows shows none; "Ver Todos" shows it over the list as it was.
    std::vector<int> listed;
    // Notes how many rows are listed at the moment a progress appears. The single value 1 expected
    // below shows two things: the pick brought up no progress, and the old list was still in place
    // while the 3004 rows were being read.
    ProgressWatcher again([&] { listed.push_back(b->list()->count()); });
    b->click(QStringLiteral("Option1"));
    // Entry 1 is customer 2004002 with one row; the 3000 added rows all belong to 2004001.
    b->pick(QStringLiteral("cboCustomerID"), 1);
    QCOMPARE(b->list()->count(), 1);
    b->click(QStringLiteral("Option2"));
    QCOMPARE(b->list()->count(), 3004);
    QCOMPARE(listed, std::vector<int>{1});
    QCOMPARE(again.shown.size(), size_t(1));
    QCOMPARE(again.shown[0].label, QStringLiteral("Lendo as transações..."));
    QCOMPARE(again.shown[0].steps, 3004);
    QVERIFY(again.allModal());
    QCOMPARE(boxes.count(), 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_Transactions::database_error_mid_load_keeps_the_list_and_says_so() {
    if (TestDatabase::onServer()) QSKIP("the read is broken off through SQLite's own handle");
    TestDatabase db;
    addSmallLedger(db);
    addLedgerRows(db, 3000);
    MsgBoxCatcher boxes;
    Browser b;
    b.click(QStringLiteral("Option1"));
    b.pick(QStringLiteral("cboCustomerID"), 1);
    QCOMPARE(b.column(kCodeColumn), codes({2}));

    toolkit::Progress::setThreshold(0);
    {
        // The read is broken off once its progress shows, after the first thousand rows or so.
        ProgressWatcher interrupt([] {
            // sqlite3_interrupt makes the running query fail with SQLITE_INTERRUPT. The
            // static_cast is valid only for an SQLite connection, which is why the test is skipped
            // on a server.
            sqlite3_interrupt(static_cast<data::SqliteConnection &>(*Mdl::cnDatabase).handle());
        });
        // The watcher lives only in this block: it must be gone before the second click, or it
        // would break off that load too.
        b.click(QStringLiteral("Option2"));
        QCOMPARE(interrupt.shown.size(), size_t(1));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
        QVERIFY2(boxes.lastText().startsWith(QStringLiteral("O banco de dados não pôde ser lido")),
                 qPrintable(boxes.lastText()));
        // Nothing read before the failure reaches the list: it still holds the one row of the
        // pick, and that row is still selected.
        QCOMPARE(b.column(kCodeColumn), codes({2}));
        QCOMPARE(b.list()->selectedIndex(), 0);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QApplication::overrideCursor());
    }
    // Once the failed load is over, the same click lists the whole ledger.
    b.click(QStringLiteral("Option2"));
    QCOMPARE(b.list()->count(), 3004);
    QCOMPARE(boxes.count(), 1);
}

QTEST_MAIN(tst_Transactions)
#include "tst_transactions.moc"
