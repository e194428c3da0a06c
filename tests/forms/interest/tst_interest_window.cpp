/*
 * Drives the interest window through the controls a clerk uses and checks what it shows, which
 * message boxes open and what the tables hold. Each test seeds its own TestDatabase with account
 * types and customers, loads the window, sets the period and the posting date, and presses
 * "cmdCalculate" before any posting. MsgBoxCatcher stands in for the clerk at the boxes, so an
 * answer is given before the click that asks for it. Amounts on screen have two decimals, while
 * the tables hold ten-thousandths: 4,93 is stored as 49300.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "data/Mdl.h"
#include "forms/interest/frmInterest.h"
#include "interest_helper.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"
#include "toolkit/ReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The interest window: nothing is written until "Lançar", which credits what "Calcular" listed;
// "Estornar" takes a run back whole.
class tst_interest_window : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The expected texts are in Brazilian form, such as
    // 2.000,00 and 4,93, so Qt's default locale must not be left to the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void calculate_lists_each_customer_and_post_credits_them_once();
    void a_list_prints_as_a_report_and_a_past_run_shows_again();
    void post_asks_first_and_writes_nothing_unless_told_yes_data();
    void post_asks_first_and_writes_nothing_unless_told_yes();
};

// Follows one run from calculation through posting to reversal, with one customer who earns and
// one who is overdrawn. The expected 4,93 is simple interest with both end dates counted: 1000 ×
// 6% × 30 / 365 = 4,9315, rounded to cents.
void tst_interest_window::calculate_lists_each_customer_and_post_credits_them_once() {
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    db.addCustomer("2004001", "Ana", "A1", "1000", "Poupança");
    db.addCustomer("2004002", "Rui", "A2", "-50", "Poupança");
    MsgBoxCatcher boxes;
    frmInterest w;
    w.Form_Load();
    w.show();
    auto *types = child<toolkit::ListView>(w, "lvwAccTypes");
    QCOMPARE(types->cellText(0, 0), QStringLiteral("Poupança"));
    QCOMPARE(types->cellText(0, 1), QStringLiteral("6"));
    QVERIFY(!child<QPushButton>(w, "cmdPost")->isEnabled());
    child<toolkit::DatePicker>(w, "dtpFrom")->setValue(QDate(2025, 6, 1));
    child<toolkit::DatePicker>(w, "dtpTo")->setValue(QDate(2025, 6, 30));
    child<toolkit::DatePicker>(w, "dtpPosted")->setValue(QDate(2025, 7, 1));

    child<QPushButton>(w, "cmdCalculate")->click();
    auto *list = child<toolkit::ListView>(w, "lvwInterest");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->cellText(0, 6), QStringLiteral("4,93"));
    QCOMPARE(list->cellText(1, 6), QStringLiteral("0,00")); // overdrawn: earns nothing
    QCOMPARE(child<QLabel>(w, "lblTotal")->text(), QStringLiteral("Total: 4,93 para 1 cliente(s)"));
    QCOMPARE(db.count("tblDeposits"), 0); // nothing written yet

    // Has to come before the click: both boxes are already counted on the line after it.
    boxes.answer(QMessageBox::Yes);
    child<QPushButton>(w, "cmdPost")->click();
    QCOMPARE(boxes.count(), 2); // the question, then what was posted
    QCOMPARE(boxes.lastText(), QStringLiteral("Juros lançados (nº 1): 4,93 para 1 cliente(s)."));
    QCOMPARE(db.scalar("SELECT AmountDeposited FROM tblDeposits").toLongLong(), 49300);
    QVERIFY(!child<QPushButton>(w, "cmdPost")->isEnabled()); // one press, one run
    QCOMPARE(child<QComboBox>(w, "cboRuns")->count(), 1);
    // The list shows the books as they stand now: that period is already credited.
    QVERIFY(list->cellText(0, 7).startsWith(QStringLiteral("já creditado de 01/06/2025")));
    QVERIFY(!child<QPushButton>(w, "cmdPost")->isEnabled());

    // A reversal asks nothing first, so the count rises by one, from 2 to 3, for the result alone.
    child<QPushButton>(w, "cmdReverse")->click();
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.lastText(), QStringLiteral("Juros nº 1 estornados: 4,93 de 1 cliente(s)."));
    // Posting had brought the balance to 1004,93; taking the run back returns it to exactly 1000,
    // held as 10000000.
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
             10000000);
    // A reversed run keeps its place in the list with its mark, and cannot be reversed a second
    // time.
    QCOMPARE(child<QComboBox>(w, "cboRuns")->currentText(),
             QStringLiteral("Nº 1: 01/06/2025 a 30/06/2025 — 4,93 (estornado)"));
    QVERIFY(!child<QPushButton>(w, "cmdReverse")->isEnabled());
    QCOMPARE(list->cellText(0, 7), QString()); // free to be credited again
    QVERIFY(child<QPushButton>(w, "cmdPost")->isEnabled());
}

namespace {

// The text of the report the window opened, exported as a PDF.
QString reportText(const QString &pdf) {
    toolkit::ReportPreview *preview = nullptr;
    // Should several previews be visible, the last one found is used. With none, the empty text
    // returned makes the caller's check fail.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<toolkit::ReportPreview *>(top); p && p->isVisible()) preview = p;
    if (!preview) return {};
    preview->exportTo(pdf);
    // Once closed, this preview is no longer visible, so the next call finds the next report and
    // not this one.
    preview->close();
    QProcess text;
    // Needs pdftotext on the path. "-layout" keeps the cells of a table row on one line, and "-"
    // sends the text to standard output.
    text.start("pdftotext", {"-layout", pdf, "-"});
    text.waitForFinished(20000);
    // Runs of blanks and line breaks become one space, so the expected rows can be written with
    // single spaces whatever the column widths.
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

} // namespace

// Prints the same window's list twice: first as calculated and not posted, then as a stored run
// shown again after another list has replaced it.
void tst_interest_window::a_list_prints_as_a_report_and_a_past_run_shows_again() {
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    // No customer has this type, yet the report's line of rates must name it too: "Corrente 0,5;
    // Poupança 6".
    db.addAccountType("1002", "Corrente", "0", "0.5");
    db.addCustomer("2004001", "Ana", "A1", "1000", "Poupança");
    db.addCustomer("2004002", "Rui", "A2", "2000", "Poupança", "Sá");
    MsgBoxCatcher boxes;
    boxes.answer(QMessageBox::Yes);
    frmInterest w;
    w.Form_Load();
    w.show();
    child<toolkit::DatePicker>(w, "dtpFrom")->setValue(QDate(2025, 6, 1));
    child<toolkit::DatePicker>(w, "dtpTo")->setValue(QDate(2025, 6, 30));
    child<toolkit::DatePicker>(w, "dtpPosted")->setValue(QDate(2025, 7, 1));
    QVERIFY(!child<QPushButton>(w, "cmdReport")->isEnabled()); // nothing listed yet
    child<QPushButton>(w, "cmdCalculate")->click();
    QTemporaryDir dir;
    child<QPushButton>(w, "cmdReport")->click();
    const QString calculated = reportText(dir.filePath("calculado.pdf"));
    QVERIFY2(calculated.contains("Calculado por ") && calculated.contains("não lançado"),
             qPrintable(calculated));
    child<QPushButton>(w, "cmdPost")->click();
    // The day the posting is made, which the report prints after "em"; it is not the posting date
    // of 1 July set above.
    const QString posted = QDateTime::currentDateTime().toString("dd/MM/yyyy");

    // Another list on screen, then the run picked again.
    child<toolkit::DatePicker>(w, "dtpTo")->setValue(QDate(2025, 6, 15));
    // Puts a list of 15 days on screen in place of the posted one, so the 30 days and the 9,86
    // checked below must come from the stored run.
    child<QPushButton>(w, "cmdCalculate")->click();
    child<QPushButton>(w, "cmdShowRun")->click();
    auto *list = child<toolkit::ListView>(w, "lvwInterest");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->cellText(1, 6), QStringLiteral("9,86"));
    QCOMPARE(list->cellText(1, 4), QStringLiteral("2.000,00")); // average balance
    QCOMPARE(child<QLabel>(w, "lblTotal")->text(),
             QStringLiteral("Lançamento nº 1: 14,79 para 2 cliente(s)"));
    child<QPushButton>(w, "cmdReport")->click();
    const QString text = reportText(dir.filePath("juros.pdf"));
    for (const QString &expected :
         {QStringLiteral("JUROS LANÇADOS"), QStringLiteral("Período: 01/06/2025 a 30/06/2025"),
          QStringLiteral("Taxas de juros (% ao ano): Corrente 0,5; Poupança 6"),
          QStringLiteral("Lançamento nº 1, por "), QStringLiteral(" em %1 ").arg(posted),
          QStringLiteral("2004001 Ana Silva Poupança 1.000,00 30 4,93"),
          QStringLiteral("2004002 Rui Sá Poupança 2.000,00 30 9,86"),
          QStringLiteral("Total: 14,79 para 2 cliente(s)")})
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
}

// One row for each way out of the question: agreed and posted, declined, and agreed but refused
// because of the posting date.
void tst_interest_window::post_asks_first_and_writes_nothing_unless_told_yes_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("posted"); // the posting date
    QTest::addColumn<QString>("told");   // after the question; "" for nothing
    QTest::newRow("Sim") << int(QMessageBox::Yes) << "2025-07-01"
                         << "Juros lançados (nº 1): 14,79 para 2 cliente(s).";
    QTest::newRow("Não") << int(QMessageBox::No) << "2025-07-01"
                         << "";
    // The customer's last movement is on 1 July, so 30 June is one day too early, while 1 July
    // itself is accepted in the first row.
    QTest::newRow("Sim, dated before a movement")
        << int(QMessageBox::Yes) << "2025-06-30"
        << "A data do lançamento (30/06/2025) é anterior ao último movimento do cliente 2004002, "
           "de 01/07/2025: os juros devem ser lançados nessa data ou depois. Nada foi gravado.";
}

void tst_interest_window::post_asks_first_and_writes_nothing_unless_told_yes() {
    QFETCH(int, answer);
    QFETCH(QString, posted);
    QFETCH(QString, told);
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    db.addCustomer("2004001", "Ana", "A1", "1000", "Poupança");
    db.addCustomer("2004002", "Rui", "A2", "2000", "Poupança");
    // A movement of zero after the period: it leaves the interest at 9,86 and matters only to the
    // check of the posting date.
    db.addLedgerRow("2004002", "A2", "2025-07-01", "0", "0", "2000");
    MsgBoxCatcher boxes;
    frmInterest w;
    w.Form_Load();
    w.show();
    child<toolkit::DatePicker>(w, "dtpFrom")->setValue(QDate(2025, 6, 1));
    child<toolkit::DatePicker>(w, "dtpTo")->setValue(QDate(2025, 6, 30));
    child<toolkit::DatePicker>(w, "dtpPosted")->setValue(QDate::fromString(posted, Qt::ISODate));
    child<QPushButton>(w, "cmdCalculate")->click();
    // Taken after calculating, so a difference found later can only come from "cmdPost".
    const QByteArray before = db.bytes();

    boxes.answer(QMessageBox::StandardButton(answer));
    child<QPushButton>(w, "cmdPost")->click();
    // value(0) gives an empty text when no box was opened, so the test stops here and front()
    // below is not called on an empty list.
    QCOMPARE(boxes.texts().value(0),
             QStringLiteral("Lançar juros de 14,79 para 2 cliente(s), com data de %1?")
                 .arg(QDate::fromString(posted, Qt::ISODate).toString("dd/MM/yyyy")));
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Question);
    // All that followed the question: nothing after "Não", otherwise exactly one message.
    QCOMPARE(boxes.texts().mid(1), told.isEmpty() ? QStringList() : QStringList{told});
    // Declined or refused, the database must be the same byte for byte; posted, the run has one
    // row for each of the two customers.
    if (!told.startsWith("Juros lançados"))
        QCOMPARE(db.bytes(), before);
    else
        QCOMPARE(db.count("tblInterestRuns"), 2);
}

QTEST_MAIN(tst_interest_window)
#include "tst_interest_window.moc"
