/*
 * Checks the receipt of a posting from the saved voucher to the printed page, and the wording of
 * amounts separately. The printing tests let the program open its report preview, export that to a
 * PDF and search the text pdftotext reads from it, so the pdftotext program must be installed. One
 * test goes through the deposit and withdrawal windows and follows when the print button is
 * enabled; another posts straight through books::Post. Both start from a balance of 1500, so the
 * balance after the posting can be predicted on the receipt.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "books/Posting.h"
#include "books/Receipt.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "postings_helper.h"
#include "reports/AmountInWords.h"
#include "reports/Institution.h"
#include "reports/Reports.h"
#include "toolkit/ReportPreview.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Serves both as the default locale of each test and as the explicit locale for parsing amounts,
// so "0,01" has a decimal comma in either use.
const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);

// The report preview on the screen, or nullptr.
toolkit::ReportPreview *shownPreview() {
    // The program creates the preview itself and hands the tests no pointer to it, so it is looked
    // for among the top-level widgets. Hidden ones are passed over.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<toolkit::ReportPreview *>(top); p && p->isVisible()) return p;
    return nullptr;
}

// The preview's report saved as a PDF and read back by pdftotext in its layout, blanks run
// together; the preview closed.
QString previewText(const QString &pdf) {
    // Takes ownership, so the preview is deleted on return and a later search will not find it
    // again. Without a preview the result is empty, and the callers' searches in the text then
    // fail.
    std::unique_ptr<toolkit::ReportPreview> preview(shownPreview());
    if (!preview) return {};
    preview->exportTo(pdf);
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // Waits at most 20 seconds. If pdftotext cannot be started or prints nothing, the result is
    // empty, which shows up as a missing text in the calling test.
    text.waitForFinished(20000);
    // The amount in words can be broken over several printed lines. Running the blanks and line
    // breaks together lets it match an expected text written with single spaces.
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

// Hides which form is under test, so one test body can run for deposits and for withdrawals. Both
// parts are std::function because a data row has to be copied in and out of the test table.
struct Window {
    std::function<QWidget *()> open;
    std::function<void(QWidget *)> fill; // a new voucher for 2004001, typed
};

// The caller owns the returned window. As a template it gives a plain function for each form,
// which fits Window::open.
template <typename W> QWidget *opened() {
    auto *w = new W;
    w->Form_Load();
    showActive(w);
    return w;
}

} // namespace

// Needed for addColumn and QFETCH to carry a Window. The macro has to stand at global scope, after
// the type and before its first use as a table column.
Q_DECLARE_METATYPE(Window)

class tst_receipts : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(ptBR); }

    void amount_in_words_data();
    void amount_in_words();
    void print_waits_for_a_save_and_prints_the_saved_postings_receipt_data();
    void print_waits_for_a_save_and_prints_the_saved_postings_receipt();
    void receipt_prints_the_amount_in_figures_and_in_words_data();
    void receipt_prints_the_amount_in_figures_and_in_words();
};

// The rows cover the turns of Portuguese number wording. Round millions take "de" before "reais",
// but 1500000 does not, because thousands follow. The last group is joined with "e" in "mil e
// quinhentos" and "onze mil e dezessete", but with a comma in "mil, duzentos e cinquenta".
void tst_receipts::amount_in_words_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("words");
    QTest::newRow("0,01") << "0,01"
                          << "um centavo";
    QTest::newRow("1") << "1"
                       << "um real";
    QTest::newRow("1.000.000,50") << "1000000,50"
                                  << "um milhão de reais e cinquenta centavos";
    // 2147483647 is the largest signed 32-bit integer, and it fills every group from billions down
    // to units.
    QTest::newRow("2.147.483.647")
        << "2147483647"
        << "dois bilhões, cento e quarenta e sete milhões, quatrocentos e oitenta e três mil, "
           "seiscentos e quarenta e sete reais";
    QTest::newRow("cem") << "100"
                         << "cem reais";
    QTest::newRow("mil e quinhentos") << "1500"
                                      << "mil e quinhentos reais";
    QTest::newRow("mil, duzentos e cinquenta") << "1250,99"
                                               << "mil, duzentos e cinquenta reais e noventa e "
                                                  "nove centavos";
    QTest::newRow("onze mil e dezessete") << "11017"
                                          << "onze mil e dezessete reais";
    QTest::newRow("um milhão e quinhentos mil") << "1500000"
                                                << "um milhão e quinhentos mil reais";
    QTest::newRow("dois milhões de reais") << "2000000"
                                           << "dois milhões de reais";
    QTest::newRow("half a cent rounds up") << "0,005"
                                           << "um centavo";
    // Zero takes the singular "real", as 1 does.
    QTest::newRow("zero") << "0"
                          << "zero real";
}

void tst_receipts::amount_in_words() {
    QFETCH(QString, amount);
    QFETCH(QString, words);
    const auto money = data::Money::parse(amount, ptBR);
    // A text that cannot be parsed gives no value, so this must pass before the result is
    // dereferenced below.
    QVERIFY(money);
    QCOMPARE(reports::amountInWords(*money), words);
}

// The last text of each row is the balance after the posting, starting from 1500: 2147483647 +
// 1500 = 2147485147 for the deposit, which no longer fits in 32 signed bits, and 1500 - 1 = 1499
// for the withdrawal. Descriptions are typed in lower case and expected in capitals.
void tst_receipts::print_waits_for_a_save_and_prints_the_saved_postings_receipt_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("deposit") << Window{opened<frmDeposits>,
                                       [](QWidget *w) {
                                           buttonOf(w, "cmdDeposit")->click();
                                           pick(customers(w), "2004001");
                                           typeInto(narration(w), "deposito em cheque");
                                           typeInto(box(w, "txtAmountDeposited"), "2147483647");
                                           QTest::mouseClick(control<QRadioButton>(w, "optCheque"),
                                                             Qt::LeftButton);
                                           typeInto(box(w, "txtCheckNo"), "778899");
                                       }}
                             << "tblDeposits"
                             << QStringList{"RECIBO DE DEPÓSITO",
                                            "DEPOSITO EM CHEQUE",
                                            "R$ 2.147.483.647,00",
                                            "dois bilhões, cento e quarenta e sete milhões, "
                                            "quatrocentos e oitenta e três mil, seiscentos e "
                                            "quarenta e sete reais",
                                            "CHEQUE, cheque nº 778899",
                                            "R$ 2.147.485.147,00"};
    QTest::newRow("withdrawal") << Window{opened<frmWithdrawal>,
                                          [](QWidget *w) {
                                              buttonOf(w, "cmdWithdraw")->click();
                                              pick(customers(w), "2004001");
                                              typeInto(narration(w), "saque no caixa");
                                              typeInto(box(w, "txtAmountWithdrawn"), "1");
                                          }}
                                << "tblWithdrawals"
                                << QStringList{"RECIBO DE SAQUE", "SAQUE NO CAIXA", "R$ 1,00",
                                               "um real", "R$ 1.499,00"};
}

// Follows cmdPrint through its states: disabled in a fresh window, still disabled with a voucher
// typed, enabled by the save and disabled again by the next new voucher. In between, the receipt
// is printed and compared with the stored posting.
void tst_receipts::print_waits_for_a_save_and_prints_the_saved_postings_receipt() {
    QFETCH(Window, window);
    QFETCH(QString, table);
    QFETCH(QStringList, printed);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500", "Corrente", "SOUZA");
    MsgBoxCatcher boxes;
    std::unique_ptr<QWidget> w(window.open());
    QPushButton *print = buttonOf(w.get(), "cmdPrint");
    QCOMPARE(print->text(), QString("&Imprimir"));
    QVERIFY(!print->isEnabled());
    window.fill(w.get());
    QVERIFY(!print->isEnabled()); // typed, not saved
    // Read before the save and kept, because it is looked for on the receipt and is also the
    // RowKey of the posting's history row.
    const QString code = box(w.get(), "txtTransactionID")->text();
    buttonOf(w.get(), "cmdSave")->click();
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join('\n')));
    QVERIFY(print->isEnabled());

    QTest::mouseClick(print, Qt::LeftButton);
    // Runs the event loop until the preview is visible or the time is up, so the preview need not
    // be there when the click returns.
    QTRY_VERIFY(shownPreview());
    QCOMPARE(boxes.count(), 0);
    QTemporaryDir dir;
    const QString text = previewText(dir.filePath("recibo.pdf"));
    for (const QString &expected : printed)
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
    QVERIFY2(text.contains(QStringLiteral("Transação nº: %1").arg(code)), qPrintable(text));
    // The name is read from the database the program is using, so the test does not depend on a
    // particular institution.
    QVERIFY2(text.contains(reports::Institution::load(Mdl::cnDatabase->location()).name),
             qPrintable(text));
    // The moment of the save is not known to the test, so only the form of the date and time is
    // checked.
    QVERIFY2(
        text.contains(QRegularExpression("Data e hora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d")),
        qPrintable(text));
    QVERIFY2(text.contains("Cliente: 2004001 ANA SOUZA") && text.contains("Conta: CC-1"),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Caixa: ") + data::history::who(*Mdl::cnDatabase)),
             qPrintable(text));
    // The verification code is the start of the voucher's history row's hash, with its place.
    const QVariantList history =
        db.column("SELECT Hash FROM tblHistory WHERE TableName = ? AND RowKey = ?", {table, code});
    // One voucher must have exactly one history row. The check also makes the front() below valid,
    // as it would not be on an empty list.
    QCOMPARE(history.size(), 1);
    const QVariant place = db.scalar(
        "SELECT Sealed FROM tblHistory WHERE TableName = ? AND RowKey = ?", {table, code});
    const QString verification = books::verificationCode(history.front().toString());
    QCOMPARE(verification.size(), 14);
    QVERIFY2(text.contains(QStringLiteral("Verificação: %1 (histórico nº %2)")
                               .arg(verification)
                               .arg(place.toLongLong())),
             qPrintable(text));

    // A new voucher's receipt waits for its own save.
    buttonOf(w.get(), table == "tblDeposits" ? "cmdDeposit" : "cmdWithdraw")->click();
    QVERIFY(!print->isEnabled());
}

// The last text of each row is the new balance: 1500 + 0,01 gives 1.500,01 and 1500 + 1.000.000,50
// gives 1.001.500,50.
void tst_receipts::receipt_prints_the_amount_in_figures_and_in_words_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QStringList>("printed");
    QTest::newRow("0,01") << "0,01" << QStringList{"R$ 0,01", "um centavo", "R$ 1.500,01"};
    QTest::newRow("1") << "1" << QStringList{"R$ 1,00", "um real", "R$ 1.501,00"};
    QTest::newRow("1.000.000,50") << "1000000,50"
                                  << QStringList{"R$ 1.000.000,50",
                                                 "um milhão de reais e cinquenta centavos",
                                                 "R$ 1.001.500,50"};
    QTest::newRow("2.147.483.647")
        << "2147483647"
        << QStringList{"R$ 2.147.483.647,00",
                       "dois bilhões, cento e quarenta e sete milhões, quatrocentos e oitenta e "
                       "três mil, seiscentos e quarenta e sete reais",
                       "R$ 2.147.485.147,00"};
}

// Posts and prints without a window, so the figures, the words and the balance are tested apart
// from the keyboard handling of the forms.
void tst_receipts::receipt_prints_the_amount_in_figures_and_in_words() {
    QFETCH(QString, amount);
    QFETCH(QStringList, printed);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    MsgBoxCatcher boxes;
    // No form is loaded here, so the test itself opens the database before it uses
    // Mdl::cnDatabase.
    Mdl::OpenDatabase();
    data::Connection &connection = *Mdl::cnDatabase;
    // The amount is passed as text, with the decimal comma of the locale set in init. The code
    // "1001" is fixed here and used again to fetch the receipt.
    books::Post(connection, {books::Kind::Deposit, "1001", "2004001", "DEPOSITO", amount,
                             "DINHEIRO", "N/A", QDate(2026, 12, 10)});
    reports::ShowReceipt(connection, books::receiptOf(connection, books::Kind::Deposit, "1001"));
    QTRY_VERIFY(shownPreview());
    QTemporaryDir dir;
    const QString text = previewText(dir.filePath("recibo.pdf"));
    for (const QString &expected : printed)
        QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
    QVERIFY2(text.contains("Modo: DINHEIRO"), qPrintable(text));
    QCOMPARE(boxes.count(), 0);
}

QTEST_MAIN(tst_receipts)
#include "tst_receipts.moc"
