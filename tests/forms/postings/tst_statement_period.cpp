/*
 * Checks the statement for a period, from the choice of customer and dates to the rows of the
 * printed report. Each test starts from the same ledger built in init, which holds one row written
 * out of date order, and works through the window's own controls. The result is read from the
 * report behind the preview, without a PDF. The running balances are the point: they must follow
 * the dates and begin with the balance carried from before the period.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "forms/statement/frmStatementPeriod.h"
#include "postings_helper.h"
#include "reports/Report.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ReportPreview.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// Used both to wait for the preview and, with the opposite sense, to prove that a refused request
// opened none.
toolkit::ReportPreview *shownPreview() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<toolkit::ReportPreview *>(top); p && p->isVisible()) return p;
    return nullptr;
}

// Each row the report prints as "Narration|Dated|Debit|Credit|Balance".
QStringList printedRows(const reports::Report &report) {
    const reports::ReportData &d = report.data();
    QStringList out;
    for (int r = 0; r < d.rowCount(); ++r) {
        QStringList cells;
        for (const char *field : {"Narration", "Dated", "Debit", "Credit", "Balance"})
            cells << d.text(r, d.column(field));
        out << cells.join('|');
    }
    return out;
}

std::unique_ptr<frmStatementPeriod> openWindow() {
    auto w = std::make_unique<frmStatementPeriod>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

void choosePeriod(QWidget *w, QDate from, QDate to) {
    control<toolkit::DatePicker>(w, "dtFrom")->setValue(from);
    control<toolkit::DatePicker>(w, "dtTo")->setValue(to);
}

} // namespace

class tst_statement_period : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statement_carries_the_balance_before_the_period_and_lists_its_rows_only();
    void a_period_without_rows_prints_the_carried_balance_alone();
    void a_period_ending_before_it_starts_or_an_unknown_customer_is_refused();
    void opens_from_the_reports_menu();

private:
    std::unique_ptr<TestDatabase> db;
};

// The two amounts of a row are Debit and then Credit, and here Debit raises the balance: 1000 +
// 200 = 1200, then 1200 - 50 = 1150. The row of 2004002 also falls in June, so it would show up if
// the statement did not select by customer.
void tst_statement_period::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "1000");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
    db->addLedgerRow("2004001", "CC-1", "2025-05-10", "200", "0", "1200");
    db->addLedgerRow("2004001", "CC-1", "2025-06-05", "0", "50", "1150");
    db->addLedgerRow("2004002", "CC-2", "2025-06-10", "70", "0", "370");
    db->addLedgerRow("2004001", "CC-1", "2025-06-20", "100", "0", "1250");
    db->addLedgerRow("2004001", "CC-1", "2025-07-02", "500", "0", "1750");
    // Written last, dated inside the period: its running balance follows the dates.
    db->addLedgerRow("2004001", "CC-1", "2025-06-01", "10", "0", "1760", "ESTORNO");
}

// Runs after a failed test as well. A preview left open would be found by shownPreview in the next
// test, so previews are deleted here, before the database is released.
void tst_statement_period::cleanup() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<toolkit::ReportPreview *>(top)) delete top;
    db.reset();
}

void tst_statement_period::
    statement_carries_the_balance_before_the_period_and_lists_its_rows_only() {
    MsgBoxCatcher boxes;
    auto w = openWindow();
    QCOMPARE(listed(control<toolkit::ComboBox>(w.get(), "cboCustomerNo")),
             QStringList({"2004001", "2004002"}));
    pick(control<toolkit::ComboBox>(w.get(), "cboCustomerNo"), "2004001");
    // Picking the number has to look up the customer and show the name beside it.
    QCOMPARE(control<QLabel>(w.get(), "lblCustomerName")->text(), QString("ANA Silva"));
    choosePeriod(w.get(), QDate(2025, 6, 1), QDate(2025, 6, 30));
    buttonOf(w.get(), "cmdPrint")->click();
    QCOMPARE(boxes.count(), 0);
    QTRY_VERIFY(shownPreview());
    // A cast to a reference throws if the document is not a reports::Report, so the checks below
    // never run on something else.
    const auto &report = dynamic_cast<const reports::Report &>(shownPreview()->document());
    QCOMPARE(report.caption(), QString("Extrato por período"));
    // The balances are worked out anew in date order, not copied from the stored rows: 1000 + 200
    // = 1200 is carried, then 1200 + 10 = 1210, 1210 - 50 = 1160 and 1160 + 100 = 1260. ESTORNO
    // comes first although it was written last with a stored balance of 1760, and the rows of May
    // and July are left out.
    QCOMPARE(printedRows(report),
             QStringList({"SALDO ANTERIOR||||1200", "ESTORNO|01/06/2025|10|0|1210",
                          "MOVIMENTO|05/06/2025|0|50|1160", "MOVIMENTO|20/06/2025|100|0|1260"}));
    const QStringList page = report.pageTexts(0);
    QVERIFY2(page.contains("Período: 01/06/2025 a 30/06/2025"), qPrintable(page.join('\n')));
    QVERIFY(page.indexOf("SALDO ANTERIOR") < page.indexOf("ESTORNO"));
}

// August has no rows, so what is carried is the sum of them all: 1000 + 200 + 10 - 50 + 100 + 500
// = 1760.
void tst_statement_period::a_period_without_rows_prints_the_carried_balance_alone() {
    MsgBoxCatcher boxes;
    auto w = openWindow();
    pick(control<toolkit::ComboBox>(w.get(), "cboCustomerNo"), "2004001");
    choosePeriod(w.get(), QDate(2025, 8, 1), QDate(2025, 8, 31));
    buttonOf(w.get(), "cmdPrint")->click();
    QTRY_VERIFY(shownPreview());
    const auto &report = dynamic_cast<const reports::Report &>(shownPreview()->document());
    QCOMPARE(printedRows(report), QStringList({"SALDO ANTERIOR||||1760"}));
    QCOMPARE(boxes.count(), 0);
}

// Each refusal puts the focus on the field to correct: dtTo for the reversed dates, cboCustomerNo
// for the unknown number. The dates are put in order before the second attempt, so that only the
// customer is wrong then.
void tst_statement_period::a_period_ending_before_it_starts_or_an_unknown_customer_is_refused() {
    MsgBoxCatcher boxes;
    auto w = openWindow();
    pick(control<toolkit::ComboBox>(w.get(), "cboCustomerNo"), "2004001");
    choosePeriod(w.get(), QDate(2025, 6, 30), QDate(2025, 6, 1));
    buttonOf(w.get(), "cmdPrint")->click();
    QCOMPARE(boxes.texts(), QStringList({"O período termina antes de começar: informe datas de "
                                         "início e fim em ordem."}));
    QCOMPARE(focusName(w.get()), QString("dtTo"));
    // Set as text, because the number is not in the list and so cannot be picked from it.
    control<toolkit::ComboBox>(w.get(), "cboCustomerNo")->setText("2009999");
    choosePeriod(w.get(), QDate(2025, 6, 1), QDate(2025, 6, 30));
    buttonOf(w.get(), "cmdPrint")->click();
    QCOMPARE(boxes.lastText(), QString("O cliente \"2009999\" não está cadastrado."));
    QCOMPARE(focusName(w.get()), QString("cboCustomerNo"));
    QVERIFY(!shownPreview());
}

void tst_statement_period::opens_from_the_reports_menu() {
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    QMenu *menu = frame.findChild<QMenu *>("mnuRelatorios");
    // The entry is taken by its place, so the test also holds it to being the last one in the
    // menu.
    QAction *entry = menu->actions().last();
    QCOMPARE(entry->text(), QString("&Extrato por período..."));
    entry->trigger();
    QWidget *window = frame.openWindow("frmStatementPeriod");
    QVERIFY(window && window->isVisible());
    QCOMPARE(boxes.count(), 0);
}

QTEST_MAIN(tst_statement_period)
#include "tst_statement_period.moc"
