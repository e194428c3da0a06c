/*
 * Runs the history and balance check windows against a small set of books and compares their
 * lists, messages and printed reports with what the database holds. Most tests start from
 * addBooks, whose writes leave twelve numbered history rows, and the expected codes throughout
 * depend on that order. Some tests then change tables by direct SQL and seal the history again, to
 * see how the check reports changes made outside the program. The windows share the connection
 * held by Mdl, which cleanup releases after each test.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Posting.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "forms/balance_check/frmBalanceCheck.h"
#include "forms/history/frmHistory.h"
#include "reports/Report.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"
#include "toolkit/ReportPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

// The history window lists what was changed, newest first, filters it and shows a row's values
// before and after; the balance check window lists the findings or says the books agree. Both
// print through the report engine and change nothing.
class tst_history_window : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rows_are_listed_newest_first_with_the_values_side_by_side_data();
    void rows_are_listed_newest_first_with_the_values_side_by_side();
    void a_long_history_comes_in_whole_newest_first_and_a_filter_replaces_it();
    void filters_narrow_the_list_data();
    void filters_narrow_the_list();
    void a_filter_that_finds_nothing_says_so_and_keeps_the_list();
    void history_prints_and_exports_to_pdf_what_it_lists();
    void an_empty_history_lists_nothing_and_has_nothing_to_print();
    void the_windows_change_nothing();
    void balance_check_window_lists_findings_or_says_the_books_agree();
    void balance_check_window_compares_the_history_with_the_anchors_beside_the_copies();
    void an_outside_change_acknowledged_with_a_reason_is_told_as_such();
};

namespace {

const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);

// Two customers written by the builders, then a deposit and a withdrawal posted from the
// posting windows' buttons.
void addBooks(TestDatabase &db) {
    // The order of the writes fixes the history codes the tests expect: a customer gives two rows,
    // so ANA has 1 and 2 and RUI 3 and 4. The deposit then gives 5 to 8 and the withdrawal 9 to
    // 12. Adding or moving a write here shifts those numbers.
    db.addCustomer("2004001", "ANA", "A1", "1000");
    db.addCustomer("2004002", "RUI", "A2", "50");
    // Posting goes through the shared connection, so it must be open before Post dereferences it.
    Mdl::OpenDatabase();
    {
        // The context supplies the window and action names recorded in the history rows. It ends
        // with its block, so the withdrawal is not recorded under the deposit's window.
        const data::WriteContextScope scope({"frmDeposits", "cmdSave"});
        // Parsing with the C locale makes the text 500.5 mean the same amount whichever default
        // locale a test has set.
        books::Post(*Mdl::cnDatabase, {books::Kind::Deposit, "1001", "2004001", "DEP",
                                       data::Money::parse("500.5", QLocale::c())->toString(),
                                       "DINHEIRO", "N/A", QDate(2026, 12, 1)});
    }
    {
        const data::WriteContextScope scope({"frmWithdrawal", "cmdSave"});
        // Takes 20 from RUI's 50, which gives the change from 50 to 30 that several tests look
        // for.
        books::Post(
            *Mdl::cnDatabase,
            {books::Kind::Withdrawal, "1001", "2004002", "SAQ", "20", {}, {}, QDate(2026, 12, 2)});
    }
}

// The window, loaded and shown.
template <typename Window> std::unique_ptr<Window> opened() {
    auto w = std::make_unique<Window>();
    w->Form_Load();
    w->show();
    return w;
}

// Reads one column from top to bottom, so a single comparison checks the values, their order and
// the number of rows.
QStringList column(const toolkit::ListView *list, int c) {
    QStringList out;
    for (int r = 0; r < list->count(); ++r)
        out << list->cellText(r, c);
    return out;
}

// Stops the whole run when a control is missing or has another type, so callers can use the result
// without a null check.
template <typename T> T *child(QWidget *w, const char *name) {
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// Finds the visible preview among the top-level windows and hands it to owner, which deletes it
// when it goes out of scope. Without that, a later call could pick up a preview left from an
// earlier print. Returns null, leaving owner as it was, when none is shown.
toolkit::ReportPreview *takePreview(std::unique_ptr<QWidget> &owner) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *preview = qobject_cast<toolkit::ReportPreview *>(w);
            preview && preview->isVisible()) {
            owner.reset(preview);
            return preview;
        }
    return nullptr;
}

} // namespace

// The expected texts use Portuguese number and date forms, such as 1500,5. Setting the locale
// before each test also undoes the en_US row of the test that changes it.
void tst_history_window::init() {
    QLocale::setDefault(ptBR);
}

// Runs after a failed check too, so the next test does not start on a connection to the previous
// database.
void tst_history_window::cleanup() {
    Mdl::ReleaseDatabase();
}

void tst_history_window::rows_are_listed_newest_first_with_the_values_side_by_side_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("balance"); // the withdrawn customer's balance, before and after
    // Whole amounts have no decimal sign, so both locales expect the same text here; the 500.5
    // checked later is where they differ.
    QTest::newRow("pt_BR") << ptBR << "50 -> 30";
    QTest::newRow("en_US") << enUS << "50 -> 30";
}

void tst_history_window::rows_are_listed_newest_first_with_the_values_side_by_side() {
    QFETCH(QLocale, locale);
    QFETCH(QString, balance);
    QLocale::setDefault(locale);
    TestDatabase db;
    addBooks(db);
    auto w = opened<frmHistory>();
    auto *list = child<toolkit::ListView>(w.get(), "lvwHistory");
    // The codes count down, so row r holds code 12 - r. The row numbers used below follow from
    // that: row 0 is code 12 and row 9 is code 3.
    QCOMPARE(column(list, 0),
             (QStringList{"12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    QCOMPARE(column(list, 5).mid(0, 4), (QStringList{"tblBalances", "tblLedgerVouchers",
                                                     "tblTransactions", "tblWithdrawals"}));
    // The newest row comes from the withdrawal, and row 9 from adding RUI, so the names show that
    // rows keep the context they were written under.
    QCOMPARE(list->cellText(0, 3), QString("frmWithdrawal"));
    QCOMPARE(list->cellText(0, 4), QString("cmdSave"));
    QCOMPARE(list->cellText(9, 3), QString("frmCustomers"));
    // The stored time is ISO text with milliseconds, while the window shows local time to the
    // second with the date in the locale's short form. The expectation is built from the stored
    // row because the time of the write is not known beforehand.
    const QDateTime at = QDateTime::fromString(
        db.scalar("SELECT At FROM tblHistory WHERE Code = 12").toString(), Qt::ISODateWithMs);
    QCOMPARE(list->cellText(0, 1), locale.toString(at.toLocalTime().date(), QLocale::ShortFormat) +
                                       at.toLocalTime().toString(" HH:mm:ss"));

    auto *values = child<toolkit::ListView>(w.get(), "lvwValues");
    // Loading already selects the newest row, so the values list is filled without a click.
    QCOMPARE(list->selectedIndex(), 0);
    QCOMPARE(column(values, 0), (QStringList{"CustomerID", "AccountNo", "Balance"}));
    QCOMPARE(values->cellText(2, 1) + " -> " + values->cellText(2, 2), balance);
    // The last column marks the fields that differ: the customer and the account stay the same,
    // and the balance alone gets the mark.
    QCOMPARE(column(values, 3), (QStringList{"", "", "sim"}));

    list->setSelectedIndex(7); // the deposit's voucher: added, so nothing before
    // Row 7 is code 5, the first row the deposit wrote. An added row still lists its fields, with
    // the before column left empty.
    QCOMPARE(values->cellText(4, 0), QString("AmountDeposited"));
    QCOMPARE(values->cellText(4, 1), QString());
    // Parsed as en_US and written in the row's locale, so the expected text takes the decimal sign
    // the window should use.
    QCOMPARE(values->cellText(4, 2), data::Money::parse("500.5", enUS)->toString(locale));
    QCOMPARE(values->cellText(7, 2), locale.toString(QDate(2026, 12, 1), QLocale::ShortFormat));
}

void tst_history_window::a_long_history_comes_in_whole_newest_first_and_a_filter_replaces_it() {
    TestDatabase db;
    // One statement inserts 30000 account types, each leaving a history row, so the list is too
    // long to arrive at once. The customer added next brings the two newest rows, for 30002 in
    // all.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
            "INSERT INTO tblAccTypes (AccountID, AccountName) SELECT i, 'TIPO ' || i FROM n");
    db.addCustomer("2004001", "ANA", "A1");
    auto w = opened<frmHistory>();
    auto *list = child<toolkit::ListView>(w.get(), "lvwHistory");
    // A first part must be there as soon as the window opens, beginning with the newest row. The
    // rest arrives while the event loop runs, so the full count is waited for.
    QVERIFY(list->count() >= 4096);
    QCOMPARE(list->cellText(0, 0), QString("30002"));
    QTRY_COMPARE(list->count(), 30002);
    QCOMPARE(list->cellText(30001, 0), QString("1"));

    child<QPushButton>(w.get(), "cmdAll")->click(); // read again, then a filter while it reads
    child<QLineEdit>(w.get(), "txtCustomerID")->setText("2004001");
    child<QPushButton>(w.get(), "cmdOk")->click();
    // No events are processed between the clicks, so the long read is still under way when the
    // filter starts. The two matching rows must replace whatever it had listed.
    QCOMPARE(column(list, 0), (QStringList{"30002", "30001"}));
    QCoreApplication::processEvents(); // what the stopped read had told the window of
    // A late part of the stopped read would show up here as more than two rows.
    QCOMPARE(list->count(), 2);
}

void tst_history_window::filters_narrow_the_list_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<int>("days"); // a period of the last n days up to today; 0 for none
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("codes");
    // RUI's own two rows and three of the withdrawal's four. Code 11, the ledger voucher, is not
    // among the rows found for a customer.
    QTest::newRow("customer") << "2004002" << 0 << "" << QStringList{"12", "10", "9", "4", "3"};
    QTest::newRow("period that holds today")
        << "" << 1 << ""
        << QStringList{"12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"};
    QTest::newRow("action") << "" << 0 << "frmDeposits: cmdSave" << QStringList{"8", "7", "6", "5"};
    QTest::newRow("builders' window")
        << "" << 0 << "frmCustomers: cmdSave" << QStringList{"4", "3", "2", "1"};
    // Both conditions must hold: the deposit wrote 5 to 8, and the customer filter leaves out its
    // voucher, code 7.
    QTest::newRow("customer and action")
        << "2004001" << 0 << "frmDeposits: cmdSave" << QStringList{"8", "6", "5"};
}

void tst_history_window::filters_narrow_the_list() {
    QFETCH(QString, customer);
    QFETCH(int, days);
    QFETCH(QString, action);
    QFETCH(QStringList, codes);
    TestDatabase db;
    addBooks(db);
    auto w = opened<frmHistory>();
    child<QLineEdit>(w.get(), "txtCustomerID")->setText(customer);
    if (days > 0) {
        child<QCheckBox>(w.get(), "chkDates")->setChecked(true);
        // Counts today as one of the days: for 1 the start is today itself, so both ends fall on
        // the same date and must include it.
        child<toolkit::DatePicker>(w.get(), "dtFrom")
            ->setValue(QDate::currentDate().addDays(1 - days));
        child<toolkit::DatePicker>(w.get(), "dtTo")->setValue(QDate::currentDate());
    }
    if (!action.isEmpty()) {
        auto *combo = child<QComboBox>(w.get(), "cboAction");
        // Rejects -1, an action that is not offered, and also 0, the entry that stands for no
        // choice of action.
        QVERIFY(combo->findText(action) > 0);
        combo->setCurrentIndex(combo->findText(action));
    }
    MsgBoxCatcher boxes;
    child<QPushButton>(w.get(), "cmdOk")->click();
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(column(child<toolkit::ListView>(w.get(), "lvwHistory"), 0), codes);
    // Clears the filter's effect: all twelve rows must come back whatever was filtered before.
    child<QPushButton>(w.get(), "cmdAll")->click();
    QCOMPARE(child<toolkit::ListView>(w.get(), "lvwHistory")->count(), 12);
}

void tst_history_window::a_filter_that_finds_nothing_says_so_and_keeps_the_list() {
    TestDatabase db;
    addBooks(db);
    auto w = opened<frmHistory>();
    MsgBoxCatcher boxes;
    child<QCheckBox>(w.get(), "chkDates")->setChecked(true);
    // A period years before the rows were written, so the filter is valid but matches nothing.
    child<toolkit::DatePicker>(w.get(), "dtFrom")->setValue(QDate(2004, 1, 1));
    child<toolkit::DatePicker>(w.get(), "dtTo")->setValue(QDate(2004, 1, 31));
    child<QPushButton>(w.get(), "cmdOk")->click();
    QCOMPARE(boxes.texts(), QStringList{"Nenhuma alteração registrada com esses filtros."});
    // The twelve rows from before stay listed, so an unsuccessful filter does not empty the
    // window.
    QCOMPARE(child<toolkit::ListView>(w.get(), "lvwHistory")->count(), 12);
    boxes.clear();
    // Moves the start past the end, which is still 31/01/2004. This is refused with a warning
    // about the dates instead of the message for no matches.
    child<toolkit::DatePicker>(w.get(), "dtFrom")->setValue(QDate(2005, 1, 1));
    child<QPushButton>(w.get(), "cmdOk")->click();
    QCOMPARE(boxes.texts(), QStringList{"A data inicial é posterior à final."});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
}

void tst_history_window::history_prints_and_exports_to_pdf_what_it_lists() {
    TestDatabase db;
    addBooks(db);
    auto w = opened<frmHistory>();
    child<QLineEdit>(w.get(), "txtCustomerID")->setText("2004002");
    child<QPushButton>(w.get(), "cmdOk")->click();
    child<QPushButton>(w.get(), "cmdPrint")->click();
    std::unique_ptr<QWidget> owner;
    toolkit::ReportPreview *preview = takePreview(owner);
    QVERIFY(preview);
    // Casting to a reference throws if the preview holds another kind of document, so no null
    // check follows.
    const auto &report = dynamic_cast<const reports::Report &>(preview->document());
    const reports::ReportData &data = report.data();
    // The report holds the five filtered rows, codes 12, 10, 9, 4 and 3 in that order, and not the
    // twelve of the whole history.
    QCOMPARE(data.rowCount(), 5);
    // It says what it lists.
    QCOMPARE(report.layout().section(reports::SectionKind::ReportHeader).items.at(0).text,
             QString("Filtro: cliente 2004002, todo o período, todas as janelas e ações. 5 "
                     "alteração(ões)."));
    QCOMPARE(data.text(0, data.column("Code")), QString("12"));
    // The name depends on the machine and user running the test, so it is asked for through a
    // connection to the same database and not written out.
    const QString who = data::history::who(*data::Connection::open(db.path()));
    QCOMPARE(data.text(0, data.column("Who")), who + "\nfrmWithdrawal: cmdSave");
    QCOMPARE(data.text(0, data.column("TableName")), QString("tblBalances\n2004002"));
    // Row 3 is code 4, written when RUI was added, so its window is the customers form and not the
    // withdrawal's.
    QCOMPARE(data.text(3, data.column("Who")), who + "\nfrmCustomers: cmdSave");
    // A changed row: the fields that changed; an added one: every field with a value.
    QCOMPARE(data.text(0, data.column("Before")), QString("Balance: 50"));
    QCOMPARE(data.text(0, data.column("After")), QString("Balance: 30"));
    // Row 4 is code 3, the added customer, so nothing stands before and the fields with values are
    // listed after.
    QCOMPARE(data.text(4, data.column("Before")), QString());
    QVERIFY(data.text(4, data.column("After")).startsWith("CustomerID: 2004002\nFirstName: RUI\n"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("historico.pdf");
    QCOMPARE(toolkit::writePdf(report, pdf), toolkit::Outcome::Done);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // PDF files begin with these five bytes; the check shows that a PDF was written, not what its
    // pages say.
    QVERIFY(file.read(5) == "%PDF-");
}

void tst_history_window::an_empty_history_lists_nothing_and_has_nothing_to_print() {
    TestDatabase db;
    auto w = opened<frmHistory>();
    QCOMPARE(child<toolkit::ListView>(w.get(), "lvwHistory")->count(), 0);
    // With no history there are no actions to offer, which leaves the combo with its one general
    // entry.
    QCOMPARE(child<QComboBox>(w.get(), "cboAction")->count(), 1);
    MsgBoxCatcher boxes;
    child<QPushButton>(w.get(), "cmdPrint")->click();
    QCOMPARE(boxes.texts(), QStringList{"Nenhuma alteração a imprimir."});
    std::unique_ptr<QWidget> owner;
    // The message takes the place of the report, so no preview may be on screen.
    QVERIFY(!takePreview(owner));
}

void tst_history_window::the_windows_change_nothing() {
    TestDatabase db;
    addBooks(db);
    // Sealing fills in the rows' hashes, so it comes before the snapshot; otherwise a later seal
    // would change the column being compared.
    db.seal();
    // Drops the connection the posting used, so the windows have to open the database for
    // themselves as they would in the program.
    Mdl::ReleaseDatabase();
    const QVariantList before = db.column("SELECT Hash FROM tblHistory ORDER BY Code");
    const int rows = db.count("tblHistory");
    {
        auto history = opened<frmHistory>();
        child<QPushButton>(history.get(), "cmdOk")->click();
        child<toolkit::ListView>(history.get(), "lvwHistory")->setSelectedIndex(2);
        auto check = opened<frmBalanceCheck>();
        child<QPushButton>(check.get(), "cmdCheck")->click();
    }
    // The count catches added or removed rows, and the hashes, read in code order, catch a row
    // whose sealed content was replaced.
    QCOMPARE(db.count("tblHistory"), rows);
    QCOMPARE(db.column("SELECT Hash FROM tblHistory ORDER BY Code"), before);
}

void tst_history_window::balance_check_window_lists_findings_or_says_the_books_agree() {
    TestDatabase db;
    addBooks(db);
    auto w = opened<frmBalanceCheck>();
    // The check runs as the window loads, so the result is there before any button is pressed.
    QCOMPARE(child<QLabel>(w.get(), "lblResult")->text(), books::kBooksAgree);
    auto *list = child<toolkit::ListView>(w.get(), "lvwFindings");
    QCOMPARE(list->count(), 0);

    // Balances are stored as whole ten-thousandths, so 12345 is shown as 1,2345. The movements
    // give ANA 1000 + 500,5 = 1500,5, which is what the finding must expect. Direct SQL has no
    // window context, so the same statement is also reported as a change from outside.
    db.exec("UPDATE tblBalances SET Balance = 12345 WHERE CustomerID = '2004001'");
    db.seal();
    child<QPushButton>(w.get(), "cmdCheck")->click();
    // The balance, then the same change as another program's.
    QCOMPARE(child<QLabel>(w.get(), "lblResult")->text(), QString("2 ponto(s) não confere(m):"));
    QCOMPARE(list->count(), 2);
    QVERIFY(list->cellText(1, 1).contains("fora do Caixolo"));
    QCOMPARE(
        (QStringList{list->cellText(0, 0), list->cellText(0, 1), list->cellText(0, 3),
                     list->cellText(0, 4)}),
        (QStringList{"2004001", "saldo não é a abertura mais os movimentos", "1,2345", "1500,5"}));
    child<QPushButton>(w.get(), "cmdPrint")->click();
    std::unique_ptr<QWidget> owner;
    toolkit::ReportPreview *preview = takePreview(owner);
    QVERIFY(preview);
    // The report stays owned by the preview, so this reference holds as long as owner does.
    const auto &data = dynamic_cast<const reports::Report &>(preview->document()).data();
    QCOMPARE(data.rowCount(), 2);
    QCOMPARE(data.text(0, data.column("Expected")), QString("1500,5"));
}

void tst_history_window::
    balance_check_window_compares_the_history_with_the_anchors_beside_the_copies() {
    if (TestDatabase::onServer()) QSKIP("a server's anchors are kept away from it (--anchor)");
    TestDatabase db;
    addBooks(db);
    // Where the chain stands now, kept beside the copies with the day's first anchor.
    const QString anchors = data::history::anchorFile(db.path(), db.folder() + "/backups");
    // The head tells how far the chain reaches. It is appended to the anchor file and the file is
    // read back whole, so kept also counts anchors that were already there.
    const books::ChainHead head = books::checkBooks(*Mdl::cnDatabase, {}).head;
    data::history::appendAnchor(anchors, head);
    const std::vector<books::ChainHead> kept = data::history::readAnchors(anchors);
    auto w = opened<frmBalanceCheck>();
    // Prints and returns the first text of the report's footer, or an empty string when no preview
    // appeared. The preview is deleted at the end of the call, so the second use reads the new
    // report and not the first one.
    const auto foot = [&] {
        child<QPushButton>(w.get(), "cmdPrint")->click();
        std::unique_ptr<QWidget> owner;
        toolkit::ReportPreview *preview = takePreview(owner);
        return preview ? dynamic_cast<const reports::Report &>(preview->document())
                             .layout()
                             .section(reports::SectionKind::ReportFooter)
                             .items.at(0)
                             .text
                       : QString();
    };
    QCOMPARE(child<QLabel>(w.get(), "lblResult")->text(), books::kBooksAgree);
    // The footer gives the chain's head and then the number of anchors compared, taken from the
    // file because the test does not fix how many there are.
    QCOMPARE(
        foot(),
        books::headText(head) +
            QString("\nO histórico confere com as %1 âncora(s) encontradas.").arg(kept.size()));

    // Who made the third change, rewritten, and the chain sealed again from there: the anchors
    // past it no longer agree.
    db.exec("UPDATE tblHistory SET Who = 'caixa@outro' WHERE Sealed = 3");
    // Clears the seals from place 3 on, since the changed row no longer fits its old hash and
    // later hashes build on it.
    db.exec("UPDATE tblHistory SET Hash = NULL, Sealed = NULL WHERE Sealed >= 3");
    // Sets the recorded end of the chain back to place 2, with that row's hash, so sealing
    // continues from there. The new chain agrees with itself, and the anchors kept outside the
    // database are what shows the rewriting.
    db.exec("UPDATE tblHistorySeal SET Sealed = 2, Hash = (SELECT Hash FROM tblHistory WHERE "
            "Sealed = 2)");
    db.seal();
    // Anchors at places 1 and 2 still match, because those rows were not touched; those at 3 or
    // later hold hashes that no longer exist.
    const auto broken = std::count_if(kept.begin(), kept.end(),
                                      [](const books::ChainHead &a) { return a.place >= 3; });
    // The head appended above lies past place 3, so at least one anchor must break. Without this
    // check the comparisons below could pass on zero findings.
    QVERIFY(broken > 0);
    child<QPushButton>(w.get(), "cmdCheck")->click();
    auto *list = child<toolkit::ListView>(w.get(), "lvwFindings");
    // One finding per broken anchor and no others: the balances were not changed, so nothing else
    // may be reported.
    QCOMPARE(list->count(), int(broken));
    for (int r = 0; r < list->count(); ++r)
        QVERIFY2(list->cellText(r, 1).startsWith("histórico reescrito antes da âncora de "),
                 qPrintable(list->cellText(r, 1)));
    QVERIFY(foot().endsWith(QString("\nO histórico não confere com %1 das %2 âncora(s) "
                                    "encontradas.")
                                .arg(broken)
                                .arg(kept.size())));
}

void tst_history_window::an_outside_change_acknowledged_with_a_reason_is_told_as_such() {
    TestDatabase db;
    addBooks(db);
    // Written by direct SQL with no window context, so the history names its origin as outside the
    // program.
    db.exec("UPDATE tblCustomers SET FirstName = 'ANNA' WHERE CustomerID = '2004001'");
    db.seal();
    // The highest such code is the change just made, kept as text to compare with the list and the
    // message.
    const QString code =
        db.scalar("SELECT max(Code) FROM tblHistory WHERE WindowName = 'fora do Caixolo'")
            .toString();
    // Runs the check anew at each call and gives a line for each finding of at least the Outside
    // weight. The [told] mark is added when the finding does not count as a disagreement, so one
    // string shows both the wording and the standing.
    const auto outside = [&] {
        QStringList out;
        for (const books::Finding &f : books::checkBooks(*Mdl::cnDatabase))
            if (f.weight >= books::Finding::Weight::Outside)
                out << f.toLine() + (f.disagrees() ? "" : " [told]");
        return out;
    };
    // Sealed by the program's next write, and still named.
    QCOMPARE(outside().size(), 1);
    QVERIFY2(outside()[0].endsWith(", não reconhecida"), qPrintable(outside()[0]));

    auto w = opened<frmHistory>();
    auto *list = child<toolkit::ListView>(w.get(), "lvwHistory");
    auto *acknowledge = child<QPushButton>(w.get(), "cmdAcknowledge");
    list->setSelectedIndex(1); // the program's own
    QVERIFY(!acknowledge->isEnabled());
    // The outside change is the newest row, and the button is enabled for it; the row below
    // belongs to the withdrawal and offers nothing to acknowledge.
    list->setSelectedIndex(0);
    QCOMPARE(list->cellText(0, 0), code);
    QVERIFY(acknowledge->isEnabled());
    MsgBoxCatcher boxes;
    // The click below does not return while the reason dialog is open, so the answer is queued
    // first. The timer fires inside the dialog's own event loop, types the reason and closes it
    // with Return.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QString("dlgReason"));
        auto *reason = dialog->findChild<QLineEdit *>();
        QTest::keyClicks(reason, "Conferido com a ficha");
        QTest::keyClick(reason, Qt::Key_Return);
    });
    acknowledge->click();
    QCOMPARE(boxes.texts(), QStringList{"Alteração nº " + code + " reconhecida."});

    const QString who = data::history::who(*data::Connection::open(db.path()));
    // Acknowledging does not remove the finding: it is still listed, now with who accepted it and
    // why.
    QCOMPARE(outside().size(), 1);
    QVERIFY2(outside()[0].contains(", reconhecida por " + who + " em ") &&
                 outside()[0].endsWith(": Conferido com a ficha [told]"),
             qPrintable(outside()[0]));
    // With the one outside change explained, the books as a whole count as agreeing again.
    QVERIFY(!books::checkBooks(*Mdl::cnDatabase, {}).disagrees());
    // The acknowledgement is itself in the history, as the window's.
    QCOMPARE(db.scalar("SELECT count(*) FROM tblHistory WHERE TableName = 'tblHistoryAcks' AND "
                       "WindowName = 'frmHistory' AND Action = 'cmdAcknowledge'")
                 .toInt(),
             1);
    // Once is enough.
    boxes.clear();
    // The dialog still opens for a change already acknowledged, so it needs an answer too;
    // otherwise the click would wait without end.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(), "de novo");
        QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Return);
    });
    acknowledge->click();
    // The second reason is turned down after it is entered, and the message says that the change
    // was already acknowledged.
    QCOMPARE(boxes.texts(), QStringList{"Essa alteração já foi reconhecida."});
}

QTEST_MAIN(tst_history_window)
#include "tst_history_window.moc"
