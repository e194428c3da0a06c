/*
 * Drives the four printed reports as a clerk would: rows go into a temporary database, a report is
 * shown, and the tests look at the preview, its placed items and the PDF it writes. Helpers find
 * the open previews, read exported pages back with pdftotext and hold each word against the box of
 * its item. Others make many rows and small read blocks, so that background paging, cancelling and
 * failing reads can be caught midway. The program also starts itself as a child for exports that
 * are killed, run out of space or need another locale. Static settings are reset after each test.
 */
#include "MsgBoxCatcher.h"
#include "ProgressWatcher.h"
#include "TestDatabase.h"
#include "data/BackgroundRead.h"
#include "data/Mdl.h"
#include "reports/Institution.h"
#include "reports/Report.h"
#include "reports/Reports.h"
#include "reports/deBank.h"
#include "toolkit/Handler.h"
#include "toolkit/ReportPreview.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using reports::PageItem;
using reports::Report;
using toolkit::ReportPreview;

namespace {

// The open previews, oldest first.
QList<ReportPreview *> previews() {
    // Hidden previews are left out. The sort goes by the number that newest() puts on each
    // preview; one not numbered yet counts as 0 and comes first, so the order can be relied on
    // once newest() has run.
    QList<ReportPreview *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<ReportPreview *>(w); p && p->isVisible()) found << p;
    std::sort(found.begin(), found.end(), [](auto *a, auto *b) {
        return a->property("order").toInt() < b->property("order").toInt();
    });
    return found;
}

// Numbers the previews as they appear, so the newest one can be told apart.
ReportPreview *newest() {
    // The counter runs on from test to test, so a number is not given twice. Previews that appear
    // between two calls are numbered in whatever order Qt lists them, so a test that opens two
    // reports has to call newest() after each.
    static int order = 0;
    const QList<ReportPreview *> open = previews();
    for (ReportPreview *p : open)
        if (!p->property("order").isValid()) p->setProperty("order", ++order);
    // previews() is called again because the list above was sorted before the new numbers were
    // set. Without an open preview the result is null.
    return open.isEmpty() ? nullptr : previews().constLast();
}

// The cast throws std::bad_cast if the document is not a Report. The reference leads into the
// preview, so it must not be used after the preview is deleted.
const Report &reportOf(const ReportPreview *preview) {
    return dynamic_cast<const Report &>(preview->document());
}

// Covers the pages laid out so far, so a report still in progress gives a shorter list. Tests that
// page in slices wait for isComplete() before they compare.
QStringList allTexts(const Report &report) {
    QStringList texts;
    for (int p = 0; p < report.pageCount(); ++p)
        texts << report.pageTexts(p);
    return texts;
}

// The items of the report bound to a field (or named so), over every page, in order.
std::vector<PageItem> itemsFor(const Report &report, const QString &field) {
    // Names are matched as well because totals are not fields: the statement's sums are found as
    // Function1 and Function2. A long narration that goes on over several pages comes once for
    // each of its parts.
    std::vector<PageItem> found;
    for (int p = 0; p < report.pageCount(); ++p)
        for (const PageItem &i : report.pageItems(p))
            if ((i.item->kind == reports::ItemKind::Field && i.item->text == field) ||
                i.item->name == field)
                found.push_back(i);
    return found;
}

// The lines of an item are joined by blanks, so a wrapped value compares like the text it was made
// from.
QStringList textsOf(const std::vector<PageItem> &items) {
    QStringList texts;
    for (const PageItem &i : items)
        texts << i.lines.join(' ');
    return texts;
}

// Gives an empty string when pdftotext does not start or takes more than 20 seconds, so a check
// for a text in it fails instead of hanging.
QString pdfText(const QString &path) {
    QProcess process;
    process.start("pdftotext", {path, "-"});
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words pdftotext finds on the first page, with their boxes in points from the top left.
struct Word {
    QString text;
    QRectF box;
};
// Every page's words.
QList<QList<Word>> pdfPages(const QString &path) {
    // With -bbox pdftotext writes HTML, with one element for a page and one for each word in it.
    // Splitting at the page tag and dropping what comes before the first keeps the list index in
    // step with the page, and a page without words still gives an empty list.
    QProcess process;
    process.start("pdftotext", {"-bbox", path, "-"});
    if (!process.waitForFinished(60000)) return {};
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<QList<Word>> pages;
    for (const QString &page : html.split("<page ").mid(1)) {
        QList<Word> words;
        for (const auto &m : word.globalMatch(page)) {
            QString text = m.captured(5);
            // The ampersand is decoded last. Decoded first, it could form a new entity out of text
            // that was printed literally, and the next replacement would change it once more.
            text.replace("&quot;", "\"").replace("&apos;", "'").replace("&lt;", "<");
            text.replace("&gt;", ">").replace("&amp;", "&");
            words.push_back(
                {text, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                              QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
        }
        pages.push_back(words);
    }
    return pages;
}
QList<Word> pdfWords(const QString &path) {
    // value(0) gives an empty list when the file could not be read or has no page.
    return pdfPages(path).value(0);
}

// What stands outside its place on the exported pages: a word in no box of the page's items
// that prints it, or outside the report's width or the page's margins. Empty when all is well.
QStringList wordsOutOfPlace(const Report &report, const QList<QList<Word>> &pages) {
    QStringList faults;
    const reports::ReportLayout &layout = report.layout();
    // Layout measures are twips and pdftotext's are points of 20 twips. The body runs from the
    // left margin over the report's width, and in height from margin to margin, so a margin of
    // 1440 puts its left edge at 72 points.
    const QSizeF paper = toolkit::paperTwips(report.pageLayout()) / 20;
    const QRectF body(QPointF(layout.margin, layout.margin) / 20,
                      QPointF(layout.margin + layout.width, paper.height() * 20 - layout.margin) /
                          20);
    if (pages.size() != report.pageCount()) faults << "page count differs";
    // Goes on with the pages both sides have even when the counts differ, so the list also names
    // words that are out of place.
    for (int p = 0; p < pages.size() && p < report.pageCount(); ++p) {
        const std::vector<PageItem> items = report.pageItems(p);
        for (const Word &w : pages[p]) {
            const QString where = QString("page %1: \"%2\" at %3,%4")
                                      .arg(p + 1)
                                      .arg(w.text)
                                      .arg(w.box.left())
                                      .arg(w.box.top());
            // The box of a word follows from its font and not from the layout, so 0.75 point is
            // allowed sideways and 1 point up and down.
            if (w.box.left() < body.left() - 0.75 || w.box.right() > body.right() + 0.75 ||
                w.box.top() < body.top() - 1 || w.box.bottom() > body.bottom() + 1)
                faults << where + " outside the report";
            // The word has to belong to the item's text and stand in its rectangle, so a word
            // printed over a neighbour's box is noticed. At the bottom just the top of the word
            // counts, since a word's box may reach lower than its letters.
            const bool inABox = std::any_of(items.begin(), items.end(), [&](const PageItem &i) {
                const QRectF box(QPointF(i.rect.topLeft()) / 20, QSizeF(i.rect.size()) / 20);
                // pdftotext splits a word where its font changes
                return i.lines.join(' ').contains(w.text) && w.box.left() >= box.left() - 0.75 &&
                       w.box.right() <= box.right() + 0.75 && w.box.top() >= box.top() - 1 &&
                       w.box.top() < box.bottom();
            });
            if (!inABox) faults << where + " outside its box";
        }
    }
    return faults;
}

QString exported(const QString &folder) {
    // Writes the newest preview and returns the path, or an empty string when a message was shown,
    // so a refused export is not taken for a written one.
    const QString path = QDir(folder).filePath("report.pdf");
    MsgBoxCatcher boxes;
    newest()->exportTo(path);
    return boxes.count() == 0 ? path : QString();
}

void writeInstitution(TestDatabase &db, const QString &name) {
    // Has to run before the report is shown, for its page header to carry these texts. Besides the
    // name that the caller chooses, the values are long ones that put the fit of their boxes to
    // the test.
    QFile ini(reports::Institution::settingsPath(db.path()));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(("[Institution]\nName=" + name +
                   "\nPostalBox=CAIXA POSTAL 12.345 - AGÊNCIA CENTRAL DO CORREIO\n"
                   "Location=SÃO JOÃO DEL-REI, MINAS GERAIS, BRASIL\n"
                   "Telephone=(032) 3333-4444; (032) 5555-6666; (032) 7777-8888\n"
                   "Email=atendimento.cooperados@cooperativa-servidores.coop.br\n"
                   "Website=https://www.cooperativa-dos-servidores-de-sao-joao.coop.br\n")
                      .toUtf8());
}

// Presses "Cancelar" on the progress dialog that is showing, once the run goes on.
void cancelProgress() {
    // Given to ProgressWatcher as its callback. The zero timer leaves the click to the event loop,
    // so it is not made inside the callback; the button is the timer's context object, so nothing
    // is clicked if the dialog is gone by then.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "dlgProgress")
            if (auto *cancel = w->findChild<QPushButton *>();
                cancel && cancel->text() == "Cancelar")
                QTimer::singleShot(0, cancel, &QPushButton::click);
}

// Words of the pages, in order, that match the pattern.
QStringList matching(const QList<QList<Word>> &pages, const QRegularExpression &pattern) {
    // Callers anchor their patterns, so whole words are matched. Page and word order are kept,
    // which lets the result be compared with a sequence as well as counted.
    QStringList found;
    for (const QList<Word> &page : pages)
        for (const Word &w : page)
            if (pattern.match(w.text).hasMatch()) found << w.text;
    return found;
}

// A printer that prints on the paper into a PDF file at the path.
void printInto(QPrinter &printer, const QString &path, const QPageLayout &paper) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setFullPage(true);
    printer.setPageLayout(paper);
}

QByteArray fileBytes(const QString &path) {
    // A missing or unreadable file gives empty bytes, the same as an empty one. Tests that compare
    // with an earlier file therefore check first that its bytes are not empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Customer, account, mode and date are fixed. The amount goes through TestDatabase::units(), since
// the column holds whole ten-thousandths: 10000 is stored for 1.
void addDeposit(TestDatabase &db, const QString &id, const QString &narration,
                const QString &amount = "150") {
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountDeposited, Mode, CheckNO, Dated) VALUES (?, '2004001', '100', ?, ?, "
            "'DINHEIRO', 'N/A', '2005-01-02')",
            {id, narration, TestDatabase::units(amount)});
}

// Adds the voucher alone, without a customer or a ledger row; a test that needs those adds them
// itself.
void addWithdrawal(TestDatabase &db, const QString &id, const QString &narration,
                   const QString &amount = "80") {
    db.exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountWithdrawn, Dated) VALUES (?, '2004001', '100', ?, ?, '2005-01-03')",
            {id, narration, TestDatabase::units(amount)});
}

// Many deposit vouchers (and their ledger rows) of customer 2004001, in one statement.
void addManyDeposits(TestDatabase &db, int count) {
    // Counts from 1 to count and serves both inserts below. The first row comes out before the
    // limit is tested, so count has to be at least 1.
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                       "FROM n WHERE i < %1) ")
            .arg(count);
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountDeposited, Mode, CheckNO, Dated) " +
            numbers +
            "SELECT 1000 + i, '2004001', '100', 'CASH IN', 1500000, 'DINHEIRO', 'N/A', "
            "'2005-01-02' FROM n");
    // The balance grows by 150 with each row. The cast widens the product: from row 1432 on,
    // 1500000 * i passes 2147483647, the most that a 32-bit integer holds.
    db.exec("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, Dated, "
            "Debit, Mode, Credit, Balance) " +
            numbers +
            "SELECT '2004001', '100', 'CASH IN', 'N/A', '2005-01-02', 1500000, 'DINHEIRO', 0, "
            "CAST(1500000 AS BIGINT) * i FROM n");
}

// Many customers, each printed on a page of its own, in one statement.
void addManyCustomers(TestDatabase &db, int count) {
    // Customer i gets the code 2004000 + i and the account 100 + i; the other values are the same
    // for each. The opening balance of 10000000 stands for 1000.
    db.exec("INSERT INTO tblCustomers (CustomerID, FirstName, LastName, ContactTitle, IDNO, "
            "AccountNo, Address, PostalCode, Location, PhoneNo, MobileNo, Email, DateJoined, "
            "OpeningBalance, AccountType) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < ?) SELECT 2004000 + i, 'ANA', 'SOUSA', 'Sra.', '12345678', 100 + i, "
            "'RUA A, 1', '12345', 'LISBOA', '(011)-12345678', '(0911)-(123456)', 'a@b.pt', "
            "'2004-11-02', 10000000, 'Corrente' FROM n",
            {count});
}

// Many withdrawal vouchers of customer 2004001, every fifth narration cut by its box.
void addManyWithdrawals(TestDatabase &db, int count) {
    // The long narrations end in their row number, so they differ from each other although their
    // boxes cut them. The amounts differ in the last decimal: the first row holds 80.0001.
    db.exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountWithdrawn, Dated) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < ?) SELECT 1000 + i, '2004001', '100', CASE WHEN i % 5 = 0 THEN "
            "'CASH OUT FOR THE RENT OF THE SHOP IN THE SQUARE ' || i ELSE 'CASH OUT' END, "
            "800000 + i, '2005-01-03' FROM n",
            {count});
}

// Shows the report of that name again over the same rows (the statement as last run).
void showAgain(const QString &report) {
    // A name other than the first three falls through to the statement. The other reports take
    // Mdl's shared cursors, so Mdl::OpenDatabase() has to have run before.
    if (report == "customers")
        reports::ShowCustomersReport(Mdl::rsCustomers);
    else if (report == "deposits")
        reports::ShowDepositsReport(Mdl::rsDeposits);
    else if (report == "withdrawals")
        reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
    else
        reports::ShowStatement(*Mdl::cnDatabase, "2004001");
}

// Shows the report of that name over a database holding many of its rows.
void showManyRows(TestDatabase &db, const QString &report) {
    // One set of rows serves three reports, because addManyDeposits() also writes the ledger rows
    // of customer 2004001 that the statement lists. The customers report needs none of them; with
    // a page for each customer, 3000 rows are enough to make it long.
    if (report == "customers") {
        addManyCustomers(db, 3000);
    } else {
        db.addCustomer("2004001", "ANA", "100");
        addManyDeposits(db, 5000);
        addManyWithdrawals(db, 3000);
    }
    Mdl::OpenDatabase();
    showAgain(report);
}

// Reads a report's rows in the background from its second one on, in blocks that double from
// 16 rows: the preview shows page 1 long before the last row is in.
void readInSmallBlocks() {
    // Both settings are static and meant for reports shown after this call, so a test that needs a
    // finished report to compare with shows that one first. cleanup() undoes them.
    Report::setBackgroundRows(0);
    data::BackgroundRead::setSecondBlockRows(16);
}

// The clerk's steps that wait for the whole report: its last page, printing, exporting.
void addStepsThatWaitForTheRest() {
    // Adds the column as well, so a data function calls this first and may then append rows of its
    // own.
    QTest::addColumn<QString>("action");
    QTest::newRow("last page") << "last";
    QTest::newRow("print") << "print";
    QTest::newRow("export") << "export";
}

// Takes one of those steps in the preview, printing and exporting into a PDF file at the path.
void takeStepThatWaitsForTheRest(ReportPreview *preview, const QString &action,
                                 const QString &path) {
    // An action that is none of the three does nothing, and the row "none" of the failing read
    // relies on that. A step runs inside this call, which returns when it is done, cancelled or
    // failed.
    if (action == "last") {
        QTest::mouseClick(preview->findChild<QToolButton *>("cmdLast"), Qt::LeftButton);
    } else if (action == "print") {
        QPrinter printer(QPrinter::HighResolution);
        printInto(printer, path, preview->document().pageLayout());
        preview->print(printer);
    } else if (action == "export") {
        preview->exportTo(path);
    }
}

// What a long wait for the rest of a report shows first: its read, when the rows are not all in
// yet, else its pagination.
bool isWaitForTheRest(const QString &label) {
    return label == "Lendo os dados do relatório..." || label == "Paginando o relatório...";
}

QString pagesLabel(const ReportPreview *preview) {
    return preview->findChild<QLabel *>("lblPages")->text();
}

// The page checks look for its first word, which has to be printed however much of the rest is
// shrunk or cut.
const QString LongInstitution =
    "COOPERATIVA DE CRÉDITO E POUPANÇA DOS SERVIDORES DE SÃO JOÃO DEL-REI";

// A narration of 4,000 characters: numbered words, so each can be found on paper.
QStringList narrationWords() {
    // 571 words of six characters with a blank after each make 3997, and the last word brings the
    // text to 4000.
    QStringList words;
    for (int i = 1; i <= 571; ++i)
        words << QString("Ç%1Ã").arg(i, 4, 10, QChar('0'));
    words << "FIM";
    return words;
}

// The amount is 999999999999999999 in ten-thousandths, which still fits a 64-bit integer. It has
// to print whole, while the mode and the check number are wider than their boxes and have to be
// cut.
void addWideDeposit(TestDatabase &db, const QString &id, const QString &narration) {
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountDeposited, Mode, CheckNO, Dated) VALUES (?, '2004001', '100', ?, ?, "
            "'TRANSFERÊNCIA', 'TED-998877665544', '2005-01-02')",
            {id, narration, TestDatabase::units("99999999999999.9999")});
}

// A statement of the customer 2004001 with the rows, in a city wider than its box.
void addStatement(TestDatabase &db, int rows) {
    // The update has no condition, so it changes the city of each customer in the database. Ledger
    // row i is dated i days after 1 January 2005 and has the narration ROWi, so the rows can be
    // counted and their order read on paper. The first row carries the widest amounts; the others
    // are ordinary.
    db.addCustomer("2004001", "MARIA DA CONCEIÇÃO", "100", "1000", "Poupança Programada",
                   "NASCIMENTO DOS SANTOS");
    db.exec("UPDATE tblCustomers SET Location = 'BELO HORIZONTE'");
    for (int i = 1; i <= rows; ++i)
        db.addLedgerRow("2004001", "100", QDate(2005, 1, 1).addDays(i).toString(Qt::ISODate),
                        i == 1 ? "99999999999999.9999" : "150", "0",
                        i == 1 ? "99999999999999.9999" : "1150", QString("ROW%1").arg(i),
                        "TRANSFERÊNCIA", "TED-998877665544");
}

// It ends in "BEHIND IT", so a search for those words tells whether the end was printed or cut.
const QString LongNarration =
    "PAYMENT OF THE ANNUAL RENT FOR THE SHOP IN THE MARKET SQUARE AND THE STORE ROOM BEHIND IT";

// Deposits whose narration needs Qt's PDF writer (Ł has no WinAnsi code).
void addDepositsOutsideTheStandardFonts(TestDatabase &db, int count) {
    // The number after the name makes each narration different, so no two lines are the same text.
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountDeposited, Mode, CheckNO, Dated) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < ?) SELECT 1000 + i, '2004001', '100', 'ŁÓDŹ ' || i, "
            "1500000, 'DINHEIRO', 'N/A', '2005-01-02' FROM n",
            {count});
}

// The two writers of an export: narrations that the direct one takes, and that need Qt's.
void addWriterRows() {
    // The letters choose the writer. A single narration outside WinAnsi sends the whole document
    // through Qt's writer, so the tests that use these rows run once for each way of writing.
    QTest::addColumn<QString>("narration");
    QTest::newRow("direct writer") << "CASH IN";
    QTest::newRow("Qt's writer") << "ŁÓDŹ";
}

// An earlier export at the path; its bytes.
QByteArray writePrevious(const QString &path) {
    // Gives empty bytes if the file could not be written, and callers check for that; otherwise
    // two empty results would pass for an untouched file. The file is closed on return, before a
    // child process comes near it.
    const QByteArray bytes = "%PDF-1.4 the export of yesterday\n";
    QFile previous(path);
    if (!previous.open(QIODevice::WriteOnly) || previous.write(bytes) != bytes.size()) return {};
    return bytes;
}

// Tests pass this word when they start the program again, and main() looks for it in the first
// argument.
constexpr char kExportChild[] = "--export-child";

// Child: exports the deposits report of the database to the path, saying "ready" first; with a
// third argument, files it writes stop growing at that many bytes, as on a full disk. Prints the
// messages it was shown.
int exportChild(const QStringList &arguments) {
    // The report is shown before "ready" is said, so a waiting parent knows that what follows is
    // the export alone and not the opening of the database or the reading of rows.
    Mdl::SetDatabasePath(arguments.value(0));
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    std::printf("ready\n");
    // Output into a pipe is fully buffered, so without the flush the parent would not see the line
    // until the child ends.
    std::fflush(stdout);
    if (arguments.size() > 2) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        // The limit is set after the report is open, so it meets the export and not the reading.
        // It counts for regular files and not for the pipe that carries the messages to the
        // parent.
        const rlimit limit{rlim_t(arguments[2].toLongLong()), rlim_t(arguments[2].toLongLong())};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    MsgBoxCatcher boxes;
    newest()->exportTo(arguments.value(1));
    for (const QString &text : boxes.texts())
        std::printf("%s\n", text.toUtf8().constData());
    Mdl::ReleaseDatabase();
    return 0;
}

// The files a process holds open in the folder, other than the database's own.
QStringList openFilesIn(qint64 pid, const QString &folder) {
    // Linux shows the open files of a process as links under /proc. QDir::System also lists links
    // whose target cannot be found as a file, such as one deleted or without a name. For a process
    // that has ended the list is empty, so the caller has to check separately that it still runs.
    QStringList found;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(folder + '/') && !target.contains("dbBank.mdb")) found << target;
    }
    return found;
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name and is not a test by itself. init() and cleanup() frame each row of such a table,
// not just each function, so the rows cannot build on one another.
class TestReports : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statement_totals_debit_and_credit_of_the_customer_data();
    void statement_totals_debit_and_credit_of_the_customer();
    void statement_without_a_group_data();
    void statement_without_a_group();
    void statement_lists_rows_by_date_keeping_same_date_rows_data();
    void statement_lists_rows_by_date_keeping_same_date_rows();
    void statement_customer_code_is_compared_as_text_data();
    void statement_customer_code_is_compared_as_text();
    void each_statement_opens_its_own_preview_and_the_last_one_shows_again();
    void statement_shown_again_during_its_read_follows_the_same_rows();
    void statement_reads_the_program_database_not_the_working_folder();

    void customers_report_prints_each_customer_on_a_page_under_the_page_header();
    void long_deposit_narration_grows_its_line_long_withdrawal_narration_is_cut();
    void stored_line_break_prints_as_a_break();
    void money_stored_in_the_wrong_type_prints_as_stored();
    void reports_over_shared_cursors_show_current_rows_and_leave_the_cursor_alone();
    void institution_texts_are_settings_beside_the_database();
    void institution_texts_read_as_typed_in_a_text_editor_data();
    void institution_texts_read_as_typed_in_a_text_editor();

    void preview_is_captioned_on_landscape_a4_data();
    void preview_is_captioned_on_landscape_a4();
    void preview_navigates_pages_and_zooms();
    void pdf_export_holds_the_title_and_a_value_data();
    void pdf_export_holds_the_title_and_a_value();
    void export_button_writes_the_file_chosen_in_the_dialog();
    void preview_closes_on_esc_and_ctrl_w_and_prints_on_ctrl_p_data();
    void preview_closes_on_esc_and_ctrl_w_and_prints_on_ctrl_p();
    void export_to_a_folder_that_cannot_be_written_warns_once();

    void pdf_texts_stand_where_the_preview_puts_them_in_standard_fonts();
    void pdf_of_a_text_outside_the_standard_fonts_still_holds_it();
    void pdf_through_qt_writer_killed_mid_write_leaves_the_previous_file();
    void paper_is_landscape_letter_where_the_system_measures_in_inches_data();
    void paper_is_landscape_letter_where_the_system_measures_in_inches();
    void export_on_a_full_disk_leaves_the_previous_file_and_says_so_data();
    void export_on_a_full_disk_leaves_the_previous_file_and_says_so();
    void characters_the_report_font_lacks_print_in_an_installed_font_that_has_them();

    void export_adds_pdf_to_a_name_without_it();
    void cancelled_export_leaves_no_file_data();
    void cancelled_export_leaves_no_file();
    void printing_on_a_smaller_paper_scales_the_page_whole_and_keeps_the_report_paper();
    void cancelled_print_sends_nothing_more();
    void exported_pages_print_every_word_inside_its_box_and_are_numbered_data();
    void exported_pages_print_every_word_inside_its_box_and_are_numbered();
    void a_narration_taller_than_a_page_goes_on_over_the_next_pages();
    void values_wider_than_their_boxes_are_cut_with_an_ellipsis_and_money_shrinks_whole();
    void statement_pages_repeat_the_customer_and_totals_never_stand_alone_data();
    void statement_pages_repeat_the_customer_and_totals_never_stand_alone();

    void preview_shows_page_one_and_lays_out_the_rest_while_open_data();
    void preview_shows_page_one_and_lays_out_the_rest_while_open();
    void last_page_print_and_export_lay_out_the_rest_first_data();
    void last_page_print_and_export_lay_out_the_rest_first();
    void a_page_number_typed_while_the_rest_is_laid_out_is_kept_and_shown();
    void cancelled_while_the_rest_is_laid_out_prints_and_writes_nothing_data();
    void cancelled_while_the_rest_is_laid_out_prints_and_writes_nothing();
    void closing_the_preview_while_it_lays_out_ends_the_pagination();
    void long_runs_show_a_modal_progress_that_closes_at_the_end_data();
    void long_runs_show_a_modal_progress_that_closes_at_the_end();
    void report_shows_its_table_as_it_stood_when_the_read_began();
    void a_read_that_fails_after_page_one_is_told_once_and_nothing_printed_data();
    void a_read_that_fails_after_page_one_is_told_once_and_nothing_printed();
    void database_failure_while_reading_shows_the_message_and_no_preview();
};

void TestReports::init() {
    // On a server the settings stand beside the program: each test starts without them.
    if (TestDatabase::onServer())
        QFile::remove(
            reports::Institution::settingsPath(qEnvironmentVariable("CAIXOLO_TEST_DATABASE")));
    // Expected texts are in the Brazilian forms unless a test sets another locale. The remembered
    // statement is dropped because ShowLastStatement() would otherwise repeat one from an earlier
    // test.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    reports::deBank::instance().closeStatement();
}

// Runs after the test function has returned, so the test's own TestDatabase is already gone while
// the previews it left open are not. They are deleted here, with any paging still going on, and
// the static settings get back the values that the other tests start from.
void TestReports::cleanup() {
    toolkit::Progress::setThreshold(500);
    for (ReportPreview *p : previews())
        delete p;
    Report::setBackgroundRows(Report::DefaultBackgroundRows);
    data::BackgroundRead::setSecondBlockRows(0);
}

void TestReports::statement_totals_debit_and_credit_of_the_customer_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("debits");
    QTest::addColumn<QString>("debitTotal");
    QTest::addColumn<QString>("creditTotal");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil)
                           << QStringList{"500,25", "200,25", "0"} << "700,5"
                           << "100";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << QStringList{"500.25", "200.25", "0"} << "700.5"
                           << "100";
}

void TestReports::statement_totals_debit_and_credit_of_the_customer() {
    QFETCH(QLocale, locale);
    QFETCH(QStringList, debits);
    QFETCH(QString, debitTotal);
    QFETCH(QString, creditTotal);
    QLocale::setDefault(locale);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100", "1000", "Corrente", "SOUSA");
    db.addCustomer("2004002", "RUI", "200");
    // The rows of two customers alternate, so the 900 of the second would show at once in a list
    // or total that is not limited to the first. The first customer's debits add up to 500.25 +
    // 200.25 + 0 = 700.5.
    db.addLedgerRow("2004001", "100", "2005-01-02", "500.25", "0", "1500.25", "FIRST");
    db.addLedgerRow("2004002", "200", "2005-01-02", "900", "0", "1900", "OTHER");
    db.addLedgerRow("2004001", "100", "2005-01-03", "200.25", "0", "1700.5", "SECOND");
    db.addLedgerRow("2004001", "100", "2005-01-04", "0", "100", "1600.5", "CASH OUT", "N/A", "N/A");

    reports::ShowStatement(db.connection(), "2004001");
    ReportPreview *preview = newest();
    QVERIFY(preview);
    const Report &report = reportOf(preview);
    QCOMPARE(textsOf(itemsFor(report, "Debit")), debits);
    QCOMPARE(textsOf(itemsFor(report, "Narration")), (QStringList{"FIRST", "SECOND", "CASH OUT"}));
    // Function2 sums the debits and Function1 the credits; the two names do not follow the order
    // of the columns.
    QCOMPARE(textsOf(itemsFor(report, "Function2")), QStringList{debitTotal});
    QCOMPARE(textsOf(itemsFor(report, "Function1")), QStringList{creditTotal});
    QCOMPARE(textsOf(itemsFor(report, "LastName")), QStringList{"SOUSA"});
    QVERIFY(!allTexts(report).contains("OTHER"));
    // The totals stand under their columns.
    QCOMPARE(itemsFor(report, "Function2")[0].rect.right(),
             itemsFor(report, "Debit")[0].rect.right());
    QCOMPARE(itemsFor(report, "Function1")[0].rect.left(),
             itemsFor(report, "Credit")[0].rect.left());
}

// A group needs a customer and ledger rows that meet. Each row of this table leaves out one of the
// two.
void TestReports::statement_without_a_group_data() {
    QTest::addColumn<bool>("customerRow");
    QTest::addColumn<bool>("ledgerRows");
    QTest::newRow("customer without ledger rows") << true << false;
    QTest::newRow("ledger rows without a customer row") << false << true;
}

void TestReports::statement_without_a_group() {
    QFETCH(bool, customerRow);
    QFETCH(bool, ledgerRows);
    TestDatabase db;
    if (customerRow) db.addCustomer("2004001", "ANA", "100");
    if (ledgerRows) db.addLedgerRow("2004001", "100", "2005-01-02", "500", "0", "1500");

    reports::ShowStatement(db.connection(), "2004001");
    ReportPreview *preview = newest();
    QVERIFY(preview);
    const Report &report = reportOf(preview);
    // With no group the page header still prints, while the account label and the totals, which
    // belong to the group, do not.
    QVERIFY(report.data().groups().empty());
    QCOMPARE(report.pageCount(), 1);
    const QStringList texts = report.pageTexts(0);
    QVERIFY(texts.contains("FINANCIAL STATEMENT"));
    QVERIFY(!texts.contains("AccountNo:"));
    QVERIFY(!texts.contains("TOTAL:"));
    QVERIFY(itemsFor(report, "Narration").empty());
}

void TestReports::statement_lists_rows_by_date_keeping_same_date_rows_data() {
    QTest::addColumn<bool>("inBlocks");
    QTest::newRow("read whole") << false;
    QTest::newRow("read in blocks of a row or two") << true;
}

void TestReports::statement_lists_rows_by_date_keeping_same_date_rows() {
    QFETCH(bool, inBlocks);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    db.addCustomer("2004002", "RUI", "101");
    // The rows go in out of date order, with another customer's between them. Three share 15
    // January and have to keep the order of insertion; "JANUARY 3" would come before "JANUARY ONE"
    // if the narration decided.
    db.addLedgerRow("2004001", "100", "2005-03-01", "1", "0", "1", "MARCH");
    db.addLedgerRow("2004001", "100", "2005-01-15", "1", "0", "1", "JANUARY ONE");
    db.addLedgerRow("2004002", "101", "2005-01-15", "1", "0", "1", "OTHER CUSTOMER");
    db.addLedgerRow("2004001", "100", "2004-12-31", "1", "0", "1", "DECEMBER");
    // Written by hand because this row has to be without a date, so Dated is left out of the
    // columns. The 10000 stored as debit prints as 1.
    db.exec("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, Debit, Credit, "
            "Balance) VALUES ('2004001', '100', 'UNDATED', 10000, 0, 10000)");
    db.addLedgerRow("2004001", "100", "2005-01-15", "1", "0", "1", "JANUARY TWO");
    db.addLedgerRow("2004001", "100", "2005-01-15", "1", "0", "1", "JANUARY 3");

    if (inBlocks) {
        Report::setBackgroundRows(0);
        // Blocks this small end between rows of the same date, so the order and the total have to
        // come out right across the ends of blocks.
        data::BackgroundRead::setSecondBlockRows(1);
    }
    reports::ShowStatement(db.connection(), "2004001");
    const Report &report = reportOf(newest());
    // The paging runs on the event loop, which QTRY_VERIFY keeps turning; a wait that blocks the
    // loop would not see the report finish.
    QTRY_VERIFY(report.isComplete());
    // Rows without a date first, as the stored order puts them.
    QCOMPARE(
        textsOf(itemsFor(report, "Narration")),
        (QStringList{"UNDATED", "DECEMBER", "JANUARY ONE", "JANUARY TWO", "JANUARY 3", "MARCH"}));
    QCOMPARE(
        textsOf(itemsFor(report, "Dated")),
        (QStringList{"", "31/12/2004", "15/01/2005", "15/01/2005", "15/01/2005", "01/03/2005"}));
    // The undated row counts too: six debits of 1 make 6, and the other customer's row is not
    // among them.
    QCOMPARE(textsOf(itemsFor(report, "Function2")), QStringList{"6"});
}

void TestReports::statement_customer_code_is_compared_as_text_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("groups");
    QTest::newRow("the code") << "2004001" << 1;
    // Compared as numbers this and the stored code would be equal; as text they differ.
    QTest::newRow("leading zero") << "02004001" << 0;
    // The quote and what follows it are part of the code looked for, so no customer matches.
    QTest::newRow("quote") << "2004001' OR '1'='1" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestReports::statement_customer_code_is_compared_as_text() {
    QFETCH(QString, code);
    QFETCH(int, groups);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    db.addCustomer("2004002", "RUI", "200");
    db.addLedgerRow("2004001", "100", "2005-01-02", "500", "0", "1500");
    db.addLedgerRow("2004002", "200", "2005-01-02", "500", "0", "1500");
    // The database is compared byte for byte, so showing a statement may read it but must not
    // change it.
    const QByteArray before = db.bytes();

    reports::ShowStatement(db.connection(), code);
    QCOMPARE(int(reportOf(newest()).data().groups().size()), groups);
    QCOMPARE(db.bytes(), before);
}

void TestReports::each_statement_opens_its_own_preview_and_the_last_one_shows_again() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    db.addCustomer("2004002", "RUI", "200");
    db.addLedgerRow("2004001", "100", "2005-01-02", "500", "0", "1500", "ANA DEPOSIT");
    db.addLedgerRow("2004002", "200", "2005-01-02", "700", "0", "1700", "RUI DEPOSIT");

    // init() has dropped any remembered statement, so there is none to repeat: the call returns
    // false and opens no window.
    QVERIFY(!reports::ShowLastStatement(db.connection()));
    QCOMPARE(previews().size(), 0);

    reports::ShowStatement(db.connection(), "2004001");
    // Taken while it is the only preview, so that newest() numbers it before the second one
    // appears.
    ReportPreview *first = newest();
    reports::ShowStatement(db.connection(), "2004002");
    ReportPreview *second = newest();
    QCOMPARE(previews().size(), 2);
    QVERIFY(first != second);
    QVERIFY(allTexts(reportOf(first)).contains("ANA DEPOSIT"));
    QVERIFY(allTexts(reportOf(second)).contains("RUI DEPOSIT"));
    QVERIFY(!allTexts(reportOf(second)).contains("ANA DEPOSIT"));
    QCOMPARE(first->windowTitle(), QString("Financial Statement"));

    // Ledger rows written since are not part of the statement shown again: it is not re-run.
    db.addLedgerRow("2004002", "200", "2005-01-03", "1", "0", "1701", "LATER");
    QVERIFY(reports::ShowLastStatement(db.connection()));
    ReportPreview *again = newest();
    QCOMPARE(previews().size(), 3);
    // The third preview shows the second statement's rows as they were first read, without the row
    // added in between.
    QCOMPARE(allTexts(reportOf(again)), allTexts(reportOf(second)));
}

void TestReports::statement_shown_again_during_its_read_follows_the_same_rows() {
    TestDatabase db;
    showManyRows(db, "statement");
    // The expected pages come from a report laid out under the default settings, before small
    // blocks are switched on.
    const QStringList whole = allTexts(reportOf(newest()));
    delete newest();

    readInSmallBlocks();
    reports::ShowStatement(db.connection(), "2004001");
    QPointer<ReportPreview> first = newest();
    // If the read were already over here, the rest of the test would prove nothing about rows that
    // are still coming in.
    QVERIFY(!first->document().isComplete());
    QVERIFY(reports::ShowLastStatement(db.connection()));
    ReportPreview *again = newest();
    QVERIFY(again != first);
    // Rows written since are not part of it: the statement still being read is not run again.
    db.addLedgerRow("2004001", "100", "2005-01-03", "1", "0", "1", "LATER");
    // Both previews follow the same rows but each lays out its own pages, so both have to be
    // waited for.
    QTRY_VERIFY(first->document().isComplete() && again->document().isComplete());
    QCOMPARE(allTexts(reportOf(first)), whole);
    QCOMPARE(allTexts(reportOf(again)), whole);

    // The one closed during the read leaves the other to follow the rows to the end.
    reports::ShowStatement(db.connection(), "2004001");
    // Here the first preview is closed halfway through. Its window is deleted later, on the event
    // loop, and the pointer turns null then, hence the wait below.
    QPointer<ReportPreview> closed = newest();
    QVERIFY(reports::ShowLastStatement(db.connection()));
    ReportPreview *open = newest();
    QVERIFY(closed->close());
    QTRY_VERIFY(closed.isNull());
    QTRY_VERIFY(open->document().isComplete());
    // ShowStatement() ran the query anew this time, so the row added above is part of it.
    QVERIFY(allTexts(reportOf(open)).contains("LATER"));
}

void TestReports::statement_reads_the_program_database_not_the_working_folder() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    db.addLedgerRow("2004001", "100", "2005-01-02", "500", "0", "1500", "PROGRAM");
    // A database opened by a relative path would be looked for, or created, in this empty folder.
    // The old working folder is set again before the checks, so a failure does not leave later
    // tests in a folder that is removed.
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    reports::ShowStatement(db.connection(), "2004001");
    QDir::setCurrent(before);
    QVERIFY(allTexts(reportOf(newest())).contains("PROGRAM"));
    QVERIFY(!QFile::exists(elsewhere.filePath("dbBank.mdb")));
}

void TestReports::customers_report_prints_each_customer_on_a_page_under_the_page_header() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    db.addCustomer("2004002", "RUI", "200");
    db.addCustomer("2004003", "EVA", "300");
    Mdl::OpenDatabase();

    reports::ShowCustomersReport(Mdl::rsCustomers);
    const Report &report = reportOf(newest());
    // Three customers make three pages in the order of insertion, so page p holds the code 2004001
    // + p and names[p].
    QCOMPARE(report.pageCount(), 3);
    const QStringList names = {"ANA", "RUI", "EVA"};
    for (int p = 0; p < 3; ++p) {
        const QStringList texts = report.pageTexts(p);
        QCOMPARE(texts.count("CUSTOMERS REPORT"), 1);
        QCOMPARE(texts.count("CustomerID:"), 1);
        QVERIFY(texts.contains(names[p]));
        QVERIFY(texts.contains(QString::number(2004001 + p)));
    }
    // The card stands under the page header: 1440 margin, 1869 page header, then its offsets.
    const PageItem id = itemsFor(report, "CustomerID")[1];
    // The sum puts the field at 4176, 3741 on the paper. Its second number depends on the height
    // of the page header, so a change to that section moves the expected place as well.
    QCOMPARE(id.rect, QRect(1440 + 2736, 1440 + 1869 + 432, 2160, 240));
    QCOMPARE(textsOf(itemsFor(report, "DateJoined")).first(), QString("02/11/2004"));
}

void TestReports::long_deposit_narration_grows_its_line_long_withdrawal_narration_is_cut() {
    TestDatabase db;
    addDeposit(db, "1001", LongNarration);
    addDeposit(db, "1002", "SHORT");
    addWithdrawal(db, "1001", LongNarration);
    addWithdrawal(db, "1002", "SHORT");
    Mdl::OpenDatabase();

    reports::ShowDepositsReport(Mdl::rsDeposits);
    const Report &deposits = reportOf(newest());
    const auto grown = itemsFor(deposits, "Narration");
    QCOMPARE(grown[0].lines.join(' '), LongNarration);
    // The section of 735 grows by what its box of 720 grows. Had the box become 960 high, the next
    // line would start 735 + 960 - 720 = 975 lower. The short narration keeps the designed height.
    QVERIFY(grown[0].rect.height() > 720);
    QCOMPARE(grown[1].rect.top() - grown[0].rect.top(), 735 + grown[0].rect.height() - 720);
    QCOMPARE(grown[1].rect.height(), 720);

    reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
    const Report &withdrawals = reportOf(newest());
    const auto cut = itemsFor(withdrawals, "Narration");
    // The withdrawal's box stays 576 high whatever its text. Up to three lines fit, the last one
    // ends in an ellipsis, and the next voucher follows at the fixed distance of 600.
    QCOMPARE(cut[0].rect.height(), 576);
    QVERIFY(cut[0].lines.size() >= 1 && cut[0].lines.size() <= 3);
    QVERIFY(cut[0].lines.last().endsWith(QChar(0x2026)));
    QVERIFY(LongNarration.startsWith(cut[0].lines.join(' ').chopped(1)));
    QVERIFY(!allTexts(withdrawals).join(' ').contains("BEHIND IT"));
    QCOMPARE(cut[1].rect.top() - cut[0].rect.top(), 600);
}

void TestReports::money_stored_in_the_wrong_type_prints_as_stored() {
    if (TestDatabase::onServer()) QSKIP("a server's amount columns hold only whole numbers");
    TestDatabase db;
    addDeposit(db, "1001", "DEPOSITO");
    // SQLite can hold a text in an amount column, so a report may meet an amount that is no
    // number. It has to print what is stored instead of failing.
    db.execUnchecked("UPDATE tblDeposits SET AmountDeposited = 'abc'");
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    QCOMPARE(textsOf(itemsFor(reportOf(newest()), "AmountDeposited")), QStringList{"abc"});
}

void TestReports::stored_line_break_prints_as_a_break() {
    TestDatabase db;
    // The break has to survive twice: as two lines of the placed item, and in the PDF, where
    // pdftotext has to find the two lines one under the other.
    addDeposit(db, "1001", "PRIMEIRA LINHA\nSEGUNDA LINHA");
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    const Report &deposits = reportOf(newest());
    QCOMPARE(itemsFor(deposits, "Narration")[0].lines,
             (QStringList{"PRIMEIRA LINHA", "SEGUNDA LINHA"}));
    QTemporaryDir dir;
    const QString text = pdfText(exported(dir.path()));
    QVERIFY2(text.contains("PRIMEIRA LINHA\nSEGUNDA LINHA"), qPrintable(text));
}

void TestReports::reports_over_shared_cursors_show_current_rows_and_leave_the_cursor_alone() {
    TestDatabase db;
    addDeposit(db, "1001", "FIRST");
    addDeposit(db, "1002", "SECOND");
    Mdl::OpenDatabase();
    // The shared cursor is moved to its second row, and the database is closed before another row
    // is written. The report reads the table afresh and shows that third row, while the cursor
    // keeps its position, 2 when counted from 1.
    Mdl::rsDeposits->moveNext();
    Mdl::CloseDatabase();
    addDeposit(db, "1003", "WRITTEN AFTER CLOSING");

    reports::ShowDepositsReport(Mdl::rsDeposits);
    QCOMPARE(textsOf(itemsFor(reportOf(newest()), "Narration")),
             (QStringList{"FIRST", "SECOND", "WRITTEN AFTER CLOSING"}));
    QCOMPARE(Mdl::rsDeposits->absolutePosition(), 2);
    QCOMPARE(Mdl::rsDeposits->text("Narration"), QString("SECOND"));
}

void TestReports::institution_texts_are_settings_beside_the_database() {
    if (TestDatabase::onServer()) QSKIP("a server's database has no folder");
    TestDatabase db;
    const QString ini = reports::Institution::settingsPath(db.path());
    // No settings file exists yet. Showing the first report creates one with sample texts, and the
    // same texts are printed on that report.
    QVERIFY(!QFile::exists(ini));
    Mdl::OpenDatabase();
    reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
    QVERIFY(newest());
    const QString placeholder = QString::fromUtf8(fileBytes(ini));
    QVERIFY(placeholder.contains("[Institution]"));
    QVERIFY(placeholder.contains("Name=CAIXA MÚTUA, LTDA")); // the example of a comma
    QVERIFY(reportOf(newest()).pageTexts(0).contains("Email: info@example.com"));
}

// Each row holds something that an ini reader may have rules of its own for: a comma, a semicolon,
// quotes, blanks at the ends, a backslash or a second equals sign. The value has to print as
// typed, with just the outer blanks gone.
void TestReports::institution_texts_read_as_typed_in_a_text_editor_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("printed");
    QTest::newRow("comma") << "Name=CAIXA MÚTUA, LTDA"
                           << "CAIXA MÚTUA, LTDA";
    QTest::newRow("semicolon") << "Telephone=(011) 3333-4444; (011) 5555-6666"
                               << "Tel: (011) 3333-4444; (011) 5555-6666";
    QTest::newRow("quotes") << "Location=\"VILA\" D'ESTE"
                            << "\"VILA\" D'ESTE";
    QTest::newRow("blanks trimmed") << "  Website =   www.caixa.coop.br   "
                                    << "Website: www.caixa.coop.br";
    QTest::newRow("backslash and equals") << "PostalBox=C.P. 12\\3 = SÃO JOÃO"
                                          << "C.P. 12\\3 = SÃO JOÃO";
}

void TestReports::institution_texts_read_as_typed_in_a_text_editor() {
    QFETCH(QString, line);
    QFETCH(QString, printed);
    TestDatabase db;
    {
        // The inner block closes the file and so writes it out before the report reads it.
        QFile ini(reports::Institution::settingsPath(db.path()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The key Name also stands in another section ahead of the right one, so a reader that
        // ignored sections would print the wrong name. The lines end in CR LF, and the CR must not
        // reach the printed texts.
        ini.write(("\xef\xbb\xbf; typed by hand\r\n[Other]\r\nName=NOT THIS\r\n[Institution]\r\n" +
                   line + "\r\nEmail=caixa@example.com\r\n")
                      .toUtf8());
    }
    MsgBoxCatcher boxes;
    Mdl::OpenDatabase();
    reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
    QCOMPARE(boxes.count(), 0);
    const QStringList texts = reportOf(newest()).pageTexts(0);
    QVERIFY2(texts.contains(printed), qPrintable(texts.join('|')));
    QVERIFY(texts.contains("Email: caixa@example.com"));
    QVERIFY(!texts.contains("NOT THIS"));
}

void TestReports::preview_is_captioned_on_landscape_a4_data() {
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("caption");
    QTest::newRow("customers") << 0 << "Customers Report";
    QTest::newRow("deposits") << 1 << "Deposits Report";
    QTest::newRow("withdrawals") << 2 << "Withdrawals Report";
    QTest::newRow("statement") << 3 << "Financial Statement";
}

// Shows one of the four reports over a small file.
static void showReport(TestDatabase &db, int report) {
    // Each table gets a row, so whichever report is chosen has something to print. The numbers are
    // those used in the data functions: 0 for customers, 1 for deposits, 2 for withdrawals, and
    // any other value shows the statement.
    db.addCustomer("2004001", "ANA", "100");
    db.addLedgerRow("2004001", "100", "2005-01-02", "500", "0", "1500", "DEPOSIT");
    addDeposit(db, "1001", "CASH IN");
    addWithdrawal(db, "1001", "CASH OUT");
    Mdl::OpenDatabase();
    switch (report) {
    case 0:
        return reports::ShowCustomersReport(Mdl::rsCustomers);
    case 1:
        return reports::ShowDepositsReport(Mdl::rsDeposits);
    case 2:
        return reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
    default:
        return reports::ShowStatement(db.connection(), "2004001");
    }
}

void TestReports::preview_is_captioned_on_landscape_a4() {
    QFETCH(int, report);
    QFETCH(QString, caption);
    TestDatabase db;
    showReport(db, report);
    ReportPreview *preview = newest();
    QCOMPARE(preview->windowTitle(), caption);
    QCOMPARE(preview->objectName(), QString("ReportPreview"));
    // A modeless preview leaves the rest of the program usable, which is what lets several
    // previews stand open side by side.
    QVERIFY(!preview->isModal());
    const QPageLayout page = preview->document().pageLayout();
    QCOMPARE(page.pageSize().id(), QPageSize::A4);
    QCOMPARE(page.orientation(), QPageLayout::Landscape);
}

void TestReports::preview_navigates_pages_and_zooms() {
    TestDatabase db;
    for (int i = 1; i <= 3; ++i)
        db.addCustomer(QString::number(2004000 + i), "ANA", "100");
    Mdl::OpenDatabase();
    reports::ShowCustomersReport(Mdl::rsCustomers);
    ReportPreview *preview = newest();
    auto button = [&](const char *name) { return preview->findChild<QToolButton *>(name); };
    auto *page = preview->findChild<QSpinBox *>("spnPage");
    // Page one is shown, so the two buttons that lead back are off; on the last page it is the
    // other two.
    QVERIFY(!button("cmdFirst")->isEnabled());
    QVERIFY(!button("cmdPrevious")->isEnabled());
    QVERIFY(button("cmdNext")->isEnabled());
    QTest::mouseClick(button("cmdNext"), Qt::LeftButton);
    QCOMPARE(preview->currentPage(), 1);
    // currentPage() counts from 0 and the number box from 1.
    QCOMPARE(page->value(), 2);
    QTest::mouseClick(button("cmdLast"), Qt::LeftButton);
    QCOMPARE(preview->currentPage(), 2);
    QVERIFY(!button("cmdNext")->isEnabled());
    QVERIFY(!button("cmdLast")->isEnabled());
    page->setValue(1);
    QCOMPARE(preview->currentPage(), 0);

    QWidget *paper = preview->findChild<QWidget *>("picPage");
    const QSize normal = paper->size();
    QCOMPARE(normal, (QSizeF(16838, 11906) / 15).toSize()); // A4 landscape at 96 dpi
    auto *zoom = preview->findChild<QComboBox *>("cboZoom");
    zoom->setFocus();
    // End selects the last entry, so this relies on the largest zoom standing last in the list.
    QTest::keyClick(zoom, Qt::Key_End); // the largest zoom, picked from the list
    QCOMPARE(preview->zoom(), 2.0);
    // The size is rounded after scaling, which gives 2245 by 1587 pixels and not twice the 1123 by
    // 794 of the normal zoom.
    QCOMPARE(paper->size(), (QSizeF(16838, 11906) * 2 / 15).toSize());
}

void TestReports::pdf_export_holds_the_title_and_a_value_data() {
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::newRow("customers") << 0 << "CUSTOMERS REPORT"
                               << "2004001";
    QTest::newRow("deposits") << 1 << "DEPOSITS"
                              << "CASH IN";
    QTest::newRow("withdrawals") << 2 << "WITHDRAWALS"
                                 << "CASH OUT";
    QTest::newRow("statement") << 3 << "FINANCIAL STATEMENT"
                               << "DEPOSIT";
}

void TestReports::pdf_export_holds_the_title_and_a_value() {
    QFETCH(int, report);
    QFETCH(QString, title);
    QFETCH(QString, value);
    TestDatabase db;
    showReport(db, report);
    const QString path = QDir(db.folder()).filePath("report.pdf");
    MsgBoxCatcher boxes;
    newest()->exportTo(path);
    QCOMPARE(boxes.count(), 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A PDF begins with this signature. The texts are then read back by pdftotext, which shares no
    // code with the writer under test.
    QVERIFY(file.read(5) == "%PDF-");
    const QString text = pdfText(path);
    QVERIFY2(text.contains(title), qPrintable(text));
    QVERIFY2(text.contains(value), qPrintable(text));
}

void TestReports::export_button_writes_the_file_chosen_in_the_dialog() {
    TestDatabase db;
    showReport(db, 1);
    const QString path = QDir(db.folder()).filePath("chosen.pdf");
    QTimer answer;
    // The click below does not return until the file dialog has closed, so the answer has to come
    // from a timer that looks for the modal dialog every 20 milliseconds. It stops itself on the
    // first find, otherwise it could answer the same dialog twice.
    connect(&answer, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            answer.stop();
            // The name box, as a clerk types it: selectFile() alone can lose to the
            // dialog's own filling of that box.
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(path);
            // Queued, so the dialog is accepted after this handler has returned to the event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    answer.start(20);
    QTest::mouseClick(newest()->findChild<QToolButton *>("cmdExport"), Qt::LeftButton);
    QVERIFY(pdfText(path).contains("DEPOSITS"));
}

void TestReports::preview_closes_on_esc_and_ctrl_w_and_prints_on_ctrl_p_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
    // Modifier and key are packed into one integer to fit the column; fromCombined() takes them
    // apart again before the key is sent.
    QTest::newRow("Ctrl+W") << (Qt::CTRL | Qt::Key_W).toCombined() << true;
    QTest::newRow("Ctrl+P") << (Qt::CTRL | Qt::Key_P).toCombined() << false;
}

void TestReports::preview_closes_on_esc_and_ctrl_w_and_prints_on_ctrl_p() {
    QFETCH(int, key);
    QFETCH(bool, closes);
    TestDatabase db;
    showReport(db, 1);
    QPointer<ReportPreview> preview = newest();
    // Shortcuts work in the active window, so the test waits until the preview is that window.
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));
    QString dialogShown;
    QTimer answer;
    // Whatever modal dialog appears is noted by its class name and rejected, so the print dialog
    // opens but nothing is printed. For the keys that close the preview the name has to stay
    // empty.
    connect(&answer, &QTimer::timeout, [&] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            answer.stop();
            dialogShown = QString::fromLatin1(dialog->metaObject()->className());
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        }
    });
    answer.start(20);
    // Where the clerk's focus is: the page number box.
    QWidget *focus = preview->findChild<QSpinBox *>("spnPage");
    focus->setFocus();
    const QKeyCombination combination = QKeyCombination::fromCombined(key);
    QTest::keyClick(focus, combination.key(), combination.keyboardModifiers());
    if (closes) {
        QTRY_VERIFY(preview.isNull());
        QVERIFY(dialogShown.isEmpty());
    } else {
        QCOMPARE(dialogShown, QString("QPrintDialog"));
        QVERIFY(!preview.isNull() && preview->isVisible());
    }
}

void TestReports::export_to_a_folder_that_cannot_be_written_warns_once() {
    TestDatabase db;
    showReport(db, 2);
    // The folders in this path do not exist, so the file cannot be created. One warning tells it,
    // and the preview stays open for another try.
    const QString path = QDir(db.folder()).filePath("missing/folder/report.pdf");
    MsgBoxCatcher boxes;
    newest()->exportTo(path);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes.lastText(), QString("Não foi possível gravar o arquivo %1.").arg(path));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(previews().size(), 1);
}

void TestReports::pdf_texts_stand_where_the_preview_puts_them_in_standard_fonts() {
    TestDatabase db;
    db.addCustomer("2004001", "CONCEIÇÃO", "100", "1000", "Corrente", "ARAÚJO");
    db.addLedgerRow("2004001", "100", "2005-01-02", "2079.67", "0", "3079.67", "DÉCIMO");
    db.addLedgerRow("2004001", "100", "2005-01-03", "0", "688.76", "2390.91", "FARMÁCIA");
    reports::ShowStatement(db.connection(), "2004001");
    const Report &report = reportOf(newest());
    const QString path = QDir(db.folder()).filePath("statement.pdf");
    newest()->exportTo(path);
    const QByteArray pdf = fileBytes(path);
    // The blank after each name ends it; without it Helvetica would also be found inside
    // Helvetica-Bold.
    for (const char *font :
         {"/BaseFont /Helvetica ", "/BaseFont /Helvetica-Bold ", "/BaseFont /Helvetica-Oblique ",
          "/BaseFont /Times-Roman ", "/BaseFont /Courier "})
        QVERIFY2(pdf.contains(font), font);
    QVERIFY(!pdf.contains("/FontFile")); // nothing embedded: the standard fonts

    // Every one-word text of the first page, accents included, found once at its own place:
    // its left edge, right edge or middle, as the item aligns, within a point.
    const QList<Word> words = pdfWords(path);
    int checked = 0;
    for (const PageItem &item : report.pageItems(0)) {
        // Items of several lines or words are passed over, since pdftotext gives a box to each
        // word and not to the item.
        if (item.lines.size() != 1 || item.lines[0].contains(' ')) continue;
        const QString text = item.lines[0];
        QList<Word> found;
        for (const Word &w : words)
            if (w.text == text) found << w;
        if (found.size() != 1) continue; // a word printed twice cannot tell which is which
        const QRectF box = found[0].box;
        const QRectF paper = QRectF(item.rect).adjusted(0, 0, 1, 1);
        // Just the edge that the alignment fixes is compared: the right one, the middle, or else
        // the left one. The other edges depend on how wide the font makes the text. Dividing by 20
        // turns the item's twips into the points of the PDF.
        const Qt::Alignment align = item.item->align;
        const double edge = align & Qt::AlignRight     ? box.right() - paper.right() / 20
                            : align & Qt::AlignHCenter ? box.center().x() - paper.center().x() / 20
                                                       : box.left() - paper.left() / 20;
        QVERIFY2(std::abs(edge) < 1, qPrintable(QString("%1 is %2 pt off").arg(text).arg(edge)));
        QVERIFY2(box.top() >= paper.top() / 20 - 1 && box.top() < paper.bottom() / 20,
                 qPrintable(text));
        ++checked;
    }
    // Guards against the skips above: if nearly all items were passed over, the loop would succeed
    // without having compared anything.
    QVERIFY(checked >= 20);
    for (const char *text : {"CONCEIÇÃO", "ARAÚJO", "DÉCIMO", "FARMÁCIA", "2079,67", "688,76"})
        QVERIFY2(std::any_of(words.begin(), words.end(),
                             [&](const Word &w) { return w.text == QString::fromUtf8(text); }),
                 text);
}

void TestReports::pdf_of_a_text_outside_the_standard_fonts_still_holds_it() {
    TestDatabase db;
    addDeposit(db, "1001", "ŁÓDŹ"); // Ł and Ź have no WinAnsi code
    // This narration would fit the standard fonts, but the other one decides for the whole file,
    // so both are written the same way and have to be readable.
    addDeposit(db, "1002", "CONCEIÇÃO");
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    const QString path = QDir(db.folder()).filePath("deposits.pdf");
    MsgBoxCatcher boxes;
    newest()->exportTo(path);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!fileBytes(path).contains("/WinAnsiEncoding")); // written through Qt's writer
    const QString text = pdfText(path);
    QVERIFY2(text.contains("ŁÓDŹ") && text.contains("CONCEIÇÃO"), qPrintable(text));
}

void TestReports::characters_the_report_font_lacks_print_in_an_installed_font_that_has_them() {
    TestDatabase db;
    const QString name = "NGUYỄN VĂN ĐỨC"; // Ễ and Ứ are not in Liberation Sans
    // Checks what the test builds on: if the font had this letter, no other font would be called
    // for.
    QVERIFY(!QRawFont::fromFont(QFont("Liberation Sans")).supportsCharacter(QChar(0x1EC4)));
    addDeposit(db, "1001", name);
    addDeposit(db, "1002", "CONCEIÇÃO");
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    const Report &report = reportOf(newest());
    const QString path = exported(db.folder());
    // Both fonts have to be in the file: the replacement serves the name, and the report's own
    // font still serves the rest.
    QVERIFY(fileBytes(path).contains("DejaVu"));
    QVERIFY(fileBytes(path).contains("Liberation"));
    const QList<QList<Word>> pages = pdfPages(path);
    const QStringList faults = wordsOutOfPlace(report, pages);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QVERIFY2(pdfText(path).contains(name), qPrintable(pdfText(path)));
    QCOMPARE(matching(pages, QRegularExpression("^CONCEIÇÃO$")).size(), 1);
}

void TestReports::paper_is_landscape_letter_where_the_system_measures_in_inches_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("size");
    // 841.89 by 595.276 points is A4 lying on its side; 792 by 612 is Letter, 11 by 8.5 inches at
    // 72 points to the inch. The plain C locale is expected to give A4.
    QTest::newRow("C") << "C.UTF-8"
                       << "841.89 x 595.276";
    QTest::newRow("pt_BR") << "pt_BR.UTF-8"
                           << "841.89 x 595.276";
    QTest::newRow("en_US") << "en_US.UTF-8"
                           << "792 x 612";
}

void TestReports::paper_is_landscape_letter_where_the_system_measures_in_inches() {
    QFETCH(QString, locale);
    QFETCH(QString, size);
    TestDatabase db;
    addDeposit(db, "1001", "CASH IN");
    const QString path = QDir(db.folder()).filePath("deposits.pdf");
    // The system's measure follows from the environment a process starts with, so this needs a
    // child with its own locale; setting the default QLocale here would not change it. LC_ALL
    // outranks the other locale variables.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", locale);
    environment.insert("LANG", locale);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The program starts itself again in the export role, with the database to read and the file
    // to write.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kExportChild), db.path(), path});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QProcess info;
    info.start("pdfinfo", {path});
    QVERIFY(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(text.contains(
                 QRegularExpression("Page size: +" + QRegularExpression::escape(size) + " pts")),
             qPrintable(text));
}

void TestReports::export_on_a_full_disk_leaves_the_previous_file_and_says_so_data() {
    addWriterRows();
}

void TestReports::export_on_a_full_disk_leaves_the_previous_file_and_says_so() {
    QFETCH(QString, narration);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    // 300 vouchers make a file larger than the 2048 bytes that the child may write, so the export
    // breaks off partway with either writer.
    for (int i = 0; i < 300; ++i)
        addDeposit(db, QString::number(1001 + i), narration);
    const QString path = QDir(db.folder()).filePath("deposits.pdf");
    const QByteArray before = writePrevious(path);
    QVERIFY(!before.isEmpty());
    QProcess child;
    // The child's errors go straight to the log of this test, while its standard output is kept to
    // be read below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kExportChild), db.path(), path, "2048"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    QCOMPARE(said.value(0), QString("ready"));
    QCOMPARE(said.value(1), QString("Não foi possível gravar o arquivo %1.").arg(path));
    QCOMPARE(fileBytes(path), before);
    // The star at the end of the pattern also finds names made from the target's name, so a
    // temporary file left beside it would show.
    QCOMPARE(QDir(db.folder()).entryList({"*.pdf*"}, QDir::Files), QStringList{"deposits.pdf"});
}

void TestReports::pdf_through_qt_writer_killed_mid_write_leaves_the_previous_file() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    // 20000 rows keep the writer busy long enough for this process to notice its open file and
    // kill it.
    addDepositsOutsideTheStandardFonts(db, 20000);
    const QString path = QDir(db.folder()).filePath("deposits.pdf");
    const QByteArray before = writePrevious(path);
    QVERIFY(!before.isEmpty());
    // The folder's files other than the database's own and the settings.
    auto exportFiles = [&] {
        // The pattern drops names that begin with dbBank.mdb, which covers the files SQLite keeps
        // beside the database, and drops the settings file by its full name.
        return QDir(db.folder())
            .entryList(QDir::Files)
            .filter(QRegularExpression("^(?!dbBank\\.mdb|Caixolo\\.ini$)"));
    };
    const QStringList filesBefore = exportFiles();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kExportChild), db.path(), path});
    // Waits for a whole line, since the output may arrive in pieces. Files found open in the
    // folder after this line belong to the export.
    while (!child.canReadLine())
        QVERIFY(child.waitForReadyRead(60000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    // Killed once the writer holds its file open, well before it can be whole.
    while (openFilesIn(child.processId(), db.folder()).isEmpty())
        QVERIFY2(child.state() == QProcess::Running, "the export ended before it was killed");
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    // SIGKILL cannot be caught, so the child had no chance to tidy up. That the folder still lists
    // just the earlier export means that the unfinished one left no name behind.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QCOMPARE(fileBytes(path), before);
    QCOMPARE(exportFiles(), filesBefore);
    QCOMPARE(filesBefore, QStringList{"deposits.pdf"});
}

void TestReports::export_adds_pdf_to_a_name_without_it() {
    TestDatabase db;
    showReport(db, 1);
    MsgBoxCatcher boxes;
    // The name is given without an ending. The file has to appear with .pdf added, and not under
    // the bare name as well.
    newest()->exportTo(QDir(db.folder()).filePath("deposits"));
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!QFile::exists(QDir(db.folder()).filePath("deposits")));
    QVERIFY(pdfText(QDir(db.folder()).filePath("deposits.pdf")).contains("DEPOSITS"));
}

void TestReports::cancelled_export_leaves_no_file_data() {
    addWriterRows();
}

void TestReports::cancelled_export_leaves_no_file() {
    QFETCH(QString, narration);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    for (int i = 0; i < 400; ++i)
        addDeposit(db, QString::number(1001 + i), narration);
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    // With a threshold of 0 the progress dialog does not wait for a run to become long, so even
    // this export shows one to cancel. The threshold is lowered after the report is shown, which
    // keeps the watcher's first label that of the export.
    toolkit::Progress::setThreshold(0);
    ProgressWatcher watcher(cancelProgress);
    MsgBoxCatcher boxes;
    const QString path = QDir(db.folder()).filePath("deposits.pdf");
    newest()->exportTo(path);
    QCOMPARE(watcher.labels().first(), QString("Exportando o PDF..."));
    // Cancelling is the clerk's own choice, so no message follows it. Neither the target nor a
    // temporary file named after it may stay.
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(db.folder()).entryList({"*.pdf*"}, QDir::Files), QStringList());
    QVERIFY(!ProgressWatcher::anyVisible());
}

void TestReports::printing_on_a_smaller_paper_scales_the_page_whole_and_keeps_the_report_paper() {
    TestDatabase db;
    writeInstitution(db, LongInstitution);
    addStatement(db, 3);
    reports::ShowStatement(db.connection(), "2004001");
    ReportPreview *preview = newest();
    const QPageLayout paper = preview->document().pageLayout();
    QPrinter printer(QPrinter::HighResolution);
    // The printer is set to A5 upright, about half as wide as the report's paper, so a page
    // printed at its own size would lose its right half.
    printInto(printer, QDir(db.folder()).filePath("printed.pdf"),
              QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, {}));
    MsgBoxCatcher boxes;
    preview->print(printer);
    QCOMPARE(boxes.count(), 0);
    const QList<QList<Word>> printed = pdfPages(printer.outputFileName());
    QCOMPARE(printed.size(), 1);
    // A5 is 420 points wide. Words past that edge would be cut, and the list further down takes
    // words from different parts of the page, so that a missing part is noticed too.
    const double sheetWidth = QPageSize(QPageSize::A5).sizePoints().width();
    QStringList words;
    for (const Word &w : printed[0]) {
        QVERIFY2(w.box.left() >= 0 && w.box.right() <= sheetWidth, qPrintable(w.text));
        words << w.text;
    }
    for (const char *text : {"FINANCIAL", "Balance:", "TOTAL:", "ROW3", "Página"})
        QVERIFY2(words.contains(text), text);
    // The report keeps its paper: the preview and a later export are not cut either.
    QVERIFY(preview->document().pageLayout().isEquivalentTo(paper));
    QCOMPARE(preview->findChild<QWidget *>("picPage")->size(),
             (QSizeF(16838, 11906) / 15).toSize());
    QVERIFY(wordsOutOfPlace(reportOf(preview), pdfPages(exported(db.folder()))).isEmpty());
}

void TestReports::cancelled_print_sends_nothing_more() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    // 2000 vouchers make many pages, so the cancel arrives while most are still to be printed.
    addManyDeposits(db, 2000);
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    QPrinter printer(QPrinter::HighResolution);
    printInto(printer, QDir(db.folder()).filePath("printed.pdf"),
              newest()->document().pageLayout());
    toolkit::Progress::setThreshold(0);
    ProgressWatcher watcher(cancelProgress);
    MsgBoxCatcher boxes;
    newest()->print(printer);
    QCOMPARE(watcher.labels().first(), QString("Imprimindo o relatório..."));
    QCOMPARE(boxes.count(), 0);
    // A printer is told to drop the job; the PDF printer cannot, but gets no page more.
    QVERIFY(pdfPages(printer.outputFileName()).size() < newest()->document().pageCount());
    QVERIFY(!ProgressWatcher::anyVisible());
}

void TestReports::exported_pages_print_every_word_inside_its_box_and_are_numbered_data() {
    QTest::addColumn<QString>("report");
    QTest::newRow("customers") << "customers";
    QTest::newRow("deposits") << "deposits";
    QTest::newRow("withdrawals") << "withdrawals";
    QTest::newRow("statement") << "statement";
    QTest::newRow("deposits with wide values") << "wide deposits";
    QTest::newRow("statement with wide values over pages") << "wide statement";
    QTest::newRow("deposits with a 4000-character narration") << "long narration";
}

void TestReports::exported_pages_print_every_word_inside_its_box_and_are_numbered() {
    QFETCH(QString, report);
    TestDatabase db;
    writeInstitution(db, LongInstitution);
    // These cases strain different things: wide values in many vouchers, a statement over several
    // pages, and one narration longer than a page. The remaining names are plain reports; their
    // place in the list at the end is the number that showReport() expects.
    if (report == "wide deposits") {
        db.addCustomer("2004001", "ANA", "100");
        for (int i = 0; i < 30; ++i)
            addWideDeposit(db, QString::number(1001 + i), LongNarration);
        Mdl::OpenDatabase();
        reports::ShowDepositsReport(Mdl::rsDeposits);
    } else if (report == "wide statement") {
        addStatement(db, 40);
        reports::ShowStatement(db.connection(), "2004001");
    } else if (report == "long narration") {
        db.addCustomer("2004001", "ANA", "100");
        addWideDeposit(db, "1001", "SHORT");
        addWideDeposit(db, "1002", narrationWords().join(' '));
        addWideDeposit(db, "1003", "AFTER");
        Mdl::OpenDatabase();
        reports::ShowDepositsReport(Mdl::rsDeposits);
    } else {
        showReport(
            db, QStringList{"customers", "deposits", "withdrawals", "statement"}.indexOf(report));
    }
    const Report &shown = reportOf(newest());
    const QString path = exported(db.folder());
    QVERIFY(!path.isEmpty());
    const QList<QList<Word>> pages = pdfPages(path);
    const QStringList faults = wordsOutOfPlace(shown, pages);
    // Shows 20 faults at most, since a single wrong font could put hundreds of words out of place.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 20).join('\n')));
    QCOMPARE(pages.size(), shown.pageCount());
    // The footer is looked for in the joined words, because pdftotext returns its parts as
    // separate words. It has to name the number of pages in the file, so a page written before the
    // count was final would fail here.
    for (int p = 0; p < pages.size(); ++p) {
        QStringList words;
        for (const Word &w : pages[p])
            words << w.text;
        const QString footer = QString("Página %1 de %2").arg(p + 1).arg(pages.size());
        QVERIFY2(words.join(' ').contains(footer), qPrintable(footer));
        // The institution's name, shrunk or cut, stays inside its rectangle on every page.
        QVERIFY(words.contains("COOPERATIVA"));
    }
}

void TestReports::a_narration_taller_than_a_page_goes_on_over_the_next_pages() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    const QStringList words = narrationWords();
    QCOMPARE(words.join(' ').size(), 4000);
    addWideDeposit(db, "1001", "SHORT");
    addWideDeposit(db, "1002", words.join(' '));
    addWideDeposit(db, "1003", "AFTER");
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    const Report &report = reportOf(newest());
    const QList<QList<Word>> pages = pdfPages(exported(db.folder()));
    QVERIFY(pages.size() >= 3);
    // Every word, in order, once; nothing past a page's foot.
    QCOMPARE(matching(pages, QRegularExpression("^(Ç\\d{4}Ã|FIM)$")), words);
    QVERIFY(wordsOutOfPlace(report, pages).isEmpty());
    // The voucher's other values print once, on the narration's first part.
    QCOMPARE(matching(pages, QRegularExpression("^1002$")).size(), 1);
    QCOMPARE(textsOf(itemsFor(report, "TransactionID")), (QStringList{"1001", "1002", "1003"}));
    // The first and last items are the vouchers before and after. Those between are the parts of
    // the long narration, and put together they have to give the text again, with no word lost or
    // doubled at a page break.
    const auto narration = itemsFor(report, "Narration");
    QCOMPARE(narration.front().lines, QStringList{"SHORT"});
    QCOMPARE(narration.back().lines, QStringList{"AFTER"});
    QStringList printed;
    for (size_t i = 1; i + 1 < narration.size(); ++i)
        printed << narration[i].lines;
    QCOMPARE(printed.join(' '), words.join(' '));
}

void TestReports::values_wider_than_their_boxes_are_cut_with_an_ellipsis_and_money_shrinks_whole() {
    TestDatabase db;
    writeInstitution(db, LongInstitution);
    addStatement(db, 3);
    addWideDeposit(db, "1001", "SHORT");
    Mdl::OpenDatabase();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    const QList<Word> deposits = pdfWords(exported(db.folder()));
    // exported() writes the newest preview to the same path as before, so the statement replaces
    // the deposits' file, whose words have already been read by then.
    reports::ShowStatement(db.connection(), "2004001");
    const Report &statement = reportOf(newest());
    const QList<Word> words = pdfWords(exported(db.folder()));
    QVERIFY(wordsOutOfPlace(statement, {words}).isEmpty());

    const QString ellipsis(QChar(0x2026));
    for (const QList<Word> &page : {deposits, words}) {
        auto any = [&](auto test) { return std::any_of(page.begin(), page.end(), test); };
        QVERIFY(any([&](const Word &w) { return w.text == "99999999999999,9999"; }) ||
                any([&](const Word &w) { return w.text == "99999999999999,9999"; }));
        // The check number and the mode are cut on both reports. Where the cut falls depends on
        // the font, so just the beginning and the ellipsis are fixed.
        QVERIFY(any([&](const Word &w) {
            return w.text.startsWith("TED-99") && w.text.endsWith(ellipsis);
        }));
        QVERIFY(any([&](const Word &w) {
            return w.text.startsWith("TRANSF") && w.text.endsWith(ellipsis);
        }));
        QVERIFY(!any([&](const Word &w) { return w.text == "TED-99887766554"; }));
    }
    auto has = [&](const QString &text) {
        return std::any_of(words.begin(), words.end(),
                           [&](const Word &w) { return w.text == text; });
    };
    QVERIFY(has("99999999999999,9999")); // Debit and Balance, whole
    // The city may be cut after any of several letters for the same reason; what matters is that
    // the ellipsis follows.
    QVERIFY(has("HORIZ" + ellipsis) || has("HORIZON" + ellipsis) || has("HORIZO" + ellipsis) ||
            has("HORIZONT" + ellipsis));
    // Every date whole, between the rules at 1440 and 2736 of the detail.
    int dates = 0;
    for (const Word &w : words)
        if (QRegularExpression("^\\d\\d/\\d\\d/\\d{4}$").match(w.text).hasMatch()) {
            // The rules are given from the report's left edge, so the margin of 1440 is added: in
            // points the column runs from 144 to 208.8.
            QVERIFY2(w.box.left() >= (1440 + 1440) / 20.0 && w.box.right() <= (1440 + 2736) / 20.0,
                     qPrintable(w.text));
            ++dates;
        }
    // One date for each of the three ledger rows. A date that had been cut would not match the
    // pattern and would be missing from the count.
    QCOMPARE(dates, 3);
}

void TestReports::statement_pages_repeat_the_customer_and_totals_never_stand_alone_data() {
    // The counts from 9 to 12 lie around the point where the totals no longer fit on page one; the
    // larger ones take the statement over further pages.
    QTest::addColumn<int>("rows");
    // Ten rows fill the first page to just above where the totals would end.
    for (int rows : {9, 10, 11, 12, 25, 26, 40})
        QTest::addRow("%d rows", rows) << rows;
}

void TestReports::statement_pages_repeat_the_customer_and_totals_never_stand_alone() {
    QFETCH(int, rows);
    TestDatabase db;
    addStatement(db, rows);
    reports::ShowStatement(db.connection(), "2004001");
    const Report &report = reportOf(newest());
    const QList<QList<Word>> pages = pdfPages(exported(db.folder()));
    QCOMPARE(pages.size(), report.pageCount());
    QVERIFY(wordsOutOfPlace(report, pages).isEmpty());
    // Gathered over the pages, so that the count and the last name show at the end that no row was
    // lost at a page break.
    QStringList rowsPrinted;
    for (int p = 0; p < pages.size(); ++p) {
        QStringList words;
        for (const Word &w : pages[p])
            words << w.text;
        const QStringList here = words.filter(QRegularExpression("^ROW\\d+$"));
        rowsPrinted << here;
        // A page without rows need not carry the customer or the column captions, but it must not
        // hold the totals either, which is checked below.
        if (!here.isEmpty()) {
            // Every page with rows says whose they are and what the columns hold.
            QVERIFY(words.contains("NASCIMENTO"));
            QVERIFY(words.contains("AccountNo:"));
            QVERIFY(words.contains("Narration:") && words.contains("Balance:"));
            // The note stands on the pages after the first one and not on the first.
            QCOMPARE(words.contains("(continued)"), p > 0);
        }
        if (words.contains("TOTAL:")) QVERIFY2(!here.isEmpty(), "the totals stand alone");
    }
    QCOMPARE(rowsPrinted.size(), rows);
    QCOMPARE(rowsPrinted.last(), QString("ROW%1").arg(rows));
}

void TestReports::preview_shows_page_one_and_lays_out_the_rest_while_open_data() {
    QTest::addColumn<QString>("report");
    for (const char *report : {"customers", "deposits", "withdrawals", "statement"})
        QTest::newRow(report) << report;
}

void TestReports::preview_shows_page_one_and_lays_out_the_rest_while_open() {
    QFETCH(QString, report);
    TestDatabase db;
    showManyRows(db, report);
    // Laid out under the default settings, so it is complete as soon as it shows. Its preview
    // stays open, because this reference is used again at the end.
    const Report &atOnce = reportOf(newest());
    QVERIFY(atOnce.isComplete());
    const int pages = atOnce.pageCount();
    QCOMPARE(pagesLabel(newest()), QString("de %1").arg(pages));

    // The toolbar's reports read their rows after the first in the background as well.
    readInSmallBlocks();
    showAgain(report);
    ReportPreview *preview = newest();
    const Report &shown = reportOf(preview);
    // The report has to be caught before it is finished; otherwise the checks on a growing page
    // count would have nothing to look at.
    QVERIFY(!shown.isComplete());
    QVERIFY(shown.pageCount() >= 1 && shown.pageCount() < pages);
    QCOMPARE(pagesLabel(preview), QString("de %1").arg(shown.pageCount()));
    QVERIFY(shown.pageTexts(0).contains(QString("Página 1 de ") + QChar(0x2026)));
    // The last page is not known yet, but the button stays usable, as it lays out the rest first.
    QVERIFY(preview->findChild<QToolButton *>("cmdLast")->isEnabled());
    // "de N" follows the pages laid out, and a page once counted stays.
    for (int counted = shown.pageCount(); !shown.isComplete();) {
        // The paging goes on from a timer, so the event loop has to run for the count to grow.
        QTest::qWait(1);
        QVERIFY(shown.pageCount() >= counted);
        counted = shown.pageCount();
        // mid(3) skips "de " to get at the number. The label may lag behind the pages laid out but
        // must not run ahead of them.
        if (!shown.isComplete())
            QVERIFY(pagesLabel(preview) == "de 0" || pagesLabel(preview).mid(3).toInt() <= counted);
    }
    QCOMPARE(shown.pageCount(), pages);
    QCOMPARE(shown.data().rowCount(), atOnce.data().rowCount());
    QCOMPARE(pagesLabel(preview), QString("de %1").arg(pages));
    // The timer has to stop once the last page is there, or it would go on waking for nothing
    // while the preview is open.
    QVERIFY(!preview->findChild<QTimer *>("tmrPaginate")->isActive());
    QCOMPARE(allTexts(shown), allTexts(atOnce));
    QVERIFY(shown.pageTexts(0).contains(QString("Página 1 de %1").arg(pages)));
}

void TestReports::last_page_print_and_export_lay_out_the_rest_first_data() {
    addStepsThatWaitForTheRest();
    QTest::newRow("next page past those counted") << "next";
}

void TestReports::last_page_print_and_export_lay_out_the_rest_first() {
    QFETCH(QString, action);
    TestDatabase db;
    showManyRows(db, "deposits");
    // The final count comes from a first report that is laid out in full; the second one, read in
    // small blocks, is then caught with fewer pages.
    const int pages = newest()->document().pageCount();
    readInSmallBlocks();
    reports::ShowDepositsReport(Mdl::rsDeposits);
    ReportPreview *preview = newest();
    const toolkit::PagedDocument &shown = preview->document();
    QVERIFY(!shown.isComplete());
    const int counted = shown.pageCount();
    const QString path = QDir(db.folder()).filePath("report.pdf");
    // With no delay before the dialog, a run that counts as long leaves a trace in the watcher,
    // however fast the machine is.
    toolkit::Progress::setThreshold(0);
    ProgressWatcher watcher;
    MsgBoxCatcher boxes;
    if (action == "next") {
        // Goes to the last page counted so far and asks for one more. That takes just the layout
        // of the next page, so no dialog may appear even with the threshold at 0.
        preview->showPage(counted - 1);
        QTest::mouseClick(preview->findChild<QToolButton *>("cmdNext"), Qt::LeftButton);
        QCOMPARE(preview->currentPage(), counted);
        QVERIFY(watcher.shown.empty()); // a page more is no long run
        return;
    }
    takeStepThatWaitsForTheRest(preview, action, path);
    if (action == "last") {
        QCOMPARE(preview->currentPage(), pages - 1);
        QVERIFY(!preview->findChild<QToolButton *>("cmdNext")->isEnabled());
    }
    QCOMPARE(boxes.count(), 0);
    QVERIFY(shown.isComplete());
    QCOMPARE(shown.pageCount(), pages);
    QCOMPARE(pagesLabel(preview), QString("de %1").arg(pages));
    // The first dialog has to be the wait for rows or pages; the one for printing or exporting
    // comes after it.
    QVERIFY2(isWaitForTheRest(watcher.labels().first()), qPrintable(watcher.labels().first()));
    QVERIFY(!ProgressWatcher::anyVisible());
    if (action == "last") return;
    // The whole document, every page numbered with the final count.
    const QList<QList<Word>> printed = pdfPages(path);
    QCOMPARE(printed.size(), pages);
    // Each voucher has the narration CASH IN, so the word CASH appears once for a row, and 5000 of
    // them mean that none is missing or printed twice.
    QCOMPARE(matching(printed, QRegularExpression("^CASH$")).size(), 5000);
    // Looks at the first page, the last one counted before the step and the last of all. The first
    // two were laid out while the total was unknown and still have to print the final one.
    for (int p : {0, counted - 1, pages - 1}) {
        QStringList words;
        for (const Word &w : printed[p])
            words << w.text;
        const QString footer = QString("Página %1 de %2").arg(p + 1).arg(pages);
        QVERIFY2(words.join(' ').contains(footer), qPrintable(footer));
    }
}

void TestReports::a_page_number_typed_while_the_rest_is_laid_out_is_kept_and_shown() {
    TestDatabase db;
    Report::setBackgroundRows(0);
    showManyRows(db, "deposits");
    ReportPreview *preview = newest();
    auto *page = preview->findChild<QSpinBox *>("spnPage");
    page->setFocus();
    page->selectAll();
    QVERIFY(!preview->document().isComplete());
    // The first digit is typed while pages are still being added and the second after the last
    // one. If an update of the box had replaced the text or moved the cursor in between, the two
    // would not make 50, which is page index 49.
    QTest::keyClicks(page, "5");
    QTRY_VERIFY(preview->document().isComplete()); // "de N" follows the pagination meanwhile
    QCOMPARE(pagesLabel(preview), QString("de %1").arg(preview->document().pageCount()));
    QTest::keyClicks(page, "0");
    QTest::keyClick(page, Qt::Key_Return);
    QCOMPARE(preview->currentPage(), 49);
    QCOMPARE(page->text(), QString("50"));
}

void TestReports::cancelled_while_the_rest_is_laid_out_prints_and_writes_nothing_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("print") << "print";
    QTest::newRow("export") << "export";
}

void TestReports::cancelled_while_the_rest_is_laid_out_prints_and_writes_nothing() {
    QFETCH(QString, action);
    TestDatabase db;
    // Switched on before the report is shown, so this test's one report is still reading when the
    // step is taken.
    readInSmallBlocks();
    showManyRows(db, "deposits");
    ReportPreview *preview = newest();
    const QString path = QDir(db.folder()).filePath("report.pdf");
    toolkit::Progress::setThreshold(0);
    ProgressWatcher watcher(cancelProgress);
    MsgBoxCatcher boxes;
    if (action == "print") {
        QPrinter printer(QPrinter::HighResolution);
        printInto(printer, path, preview->document().pageLayout());
        preview->print(printer);
    } else {
        preview->exportTo(path);
    }
    // Exactly one dialog: the step ended in the wait for the rest, and the dialog for printing or
    // exporting did not come up.
    QCOMPARE(watcher.labels().size(), 1);
    QVERIFY2(isWaitForTheRest(watcher.labels().first()), qPrintable(watcher.labels().first()));
    QCOMPARE(boxes.count(), 0);
    // The wait comes before the file is opened, so a cancel there leaves neither the target nor a
    // temporary file.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(db.folder()).entryList({"*.pdf*"}, QDir::Files), QStringList());
    QVERIFY(!ProgressWatcher::anyVisible());
    // The preview goes on to its last page behind the one shown.
    QVERIFY(!preview->document().isComplete());
    QTRY_VERIFY(preview->document().isComplete());
}

void TestReports::closing_the_preview_while_it_lays_out_ends_the_pagination() {
    TestDatabase db;
    readInSmallBlocks();
    showManyRows(db, "deposits");
    QPointer<ReportPreview> preview = newest();
    QVERIFY(!preview->document().isComplete());
    // The timer is a child of the preview and has to go with it; the pointer turns null when it
    // does.
    QPointer<QTimer> paginating = preview->findChild<QTimer *>("tmrPaginate");
    QVERIFY(paginating);
    MsgBoxCatcher boxes;
    QVERIFY(preview->close());
    QTRY_VERIFY(preview.isNull());
    QVERIFY(paginating.isNull());
    QTest::qWait(50); // nothing left runs on the event loop
    QCOMPARE(boxes.count(), 0);
    // The program goes on: the report opens again.
    reports::ShowDepositsReport(Mdl::rsDeposits);
    QVERIFY(newest());
    // This preview is deleted before the log is looked at, as it has a read of its own under way.
    delete newest();

    // The read's connection is gone with it: no reader holds the file's log back from being
    // emptied.
    addDeposit(db, "9001", "AFTER");
    // SQLite can empty its write-ahead log when no reader needs it any more, so this fails if a
    // read outlived its preview.
    QVERIFY(db.checkpointEmptiesLog());
}

void TestReports::long_runs_show_a_modal_progress_that_closes_at_the_end_data() {
    QTest::addColumn<QString>("run");
    QTest::addColumn<QString>("label");
    QTest::newRow("report read whole before it shows") << "deposits"
                                                       << "Lendo os dados do relatório...";
    QTest::newRow("statement read and paginated") << "statement"
                                                  << "Lendo os dados do relatório...";
    QTest::newRow("pdf export") << "export"
                                << "Exportando o PDF...";
}

void TestReports::long_runs_show_a_modal_progress_that_closes_at_the_end() {
    QFETCH(QString, run);
    QFETCH(QString, label);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    addManyDeposits(db, 5000);
    Mdl::OpenDatabase();
    // For the export the report is opened before the threshold drops and the watcher starts, so
    // the dialogs seen come from the export alone.
    if (run == "export") reports::ShowDepositsReport(Mdl::rsDeposits);
    toolkit::Progress::setThreshold(0); // every run counts as long
    ProgressWatcher watcher;
    MsgBoxCatcher boxes;
    const QString path = QDir(db.folder()).filePath("report.pdf");
    if (run == "deposits") {
        // With the limit this high the rows are not left to the background, so the whole read
        // happens before the preview shows and brings up its dialog.
        Report::setBackgroundRows(std::numeric_limits<int>::max());
        reports::ShowDepositsReport(Mdl::rsDeposits);
    } else if (run == "statement")
        reports::ShowStatement(db.connection(), "2004001");
    else
        newest()->exportTo(path);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(!watcher.shown.empty());
    QCOMPARE(watcher.labels().first(), label);
    // A modal dialog keeps the clerk from starting something else in the middle of the run.
    QVERIFY(watcher.allModal());
    QVERIFY(!ProgressWatcher::anyVisible());
    if (run == "export")
        QVERIFY(pdfText(path).contains("CASH IN"));
    else // the whole report, every row on its pages
        QCOMPARE(itemsFor(reportOf(newest()), "Narration").size(), size_t(5000));
}

void TestReports::report_shows_its_table_as_it_stood_when_the_read_began() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    addManyDeposits(db, 5000);
    Mdl::OpenDatabase();
    readInSmallBlocks();
    MsgBoxCatcher boxes;
    reports::ShowDepositsReport(Mdl::rsDeposits);
    // Another program empties the table while the report is reading it.
    db.exec("DELETE FROM tblDeposits");
    // Others see an empty table from here on. The report's read began before the delete and keeps
    // the state of that moment, so the 5000 rows still arrive and no message appears.
    QCOMPARE(db.count("tblDeposits"), 0);
    QTRY_VERIFY(newest()->document().isComplete());
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(itemsFor(reportOf(newest()), "Narration").size(), size_t(5000));
}

void TestReports::a_read_that_fails_after_page_one_is_told_once_and_nothing_printed_data() {
    addStepsThatWaitForTheRest();
    QTest::newRow("left to the preview") << "none";
}

void TestReports::a_read_that_fails_after_page_one_is_told_once_and_nothing_printed() {
    if (TestDatabase::onServer()) QSKIP("the file's pages are spoilt through SQLite's own layout");
    QFETCH(QString, action);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    addManyDeposits(db, 5000);
    // A page in the middle of the vouchers goes bad on disk; the first ones read well.
    Mdl::OpenDatabase();
    // Moves what is in the write-ahead log into the database file, so that the bytes overwritten
    // below are the ones SQLite reads.
    db.scalar("PRAGMA wal_checkpoint(TRUNCATE)");
    // dbstat describes the pages of the file. The leaves hold the rows, and sorting by path puts
    // them in the order of the table. More than ten are asked for, so the middle one lies well
    // behind the rows that page one needs.
    const QVariantList leaves = db.column("SELECT pageno FROM dbstat WHERE name = 'tblDeposits' "
                                          "AND pagetype = 'leaf' ORDER BY path");
    QVERIFY(leaves.size() > 10);
    const qint64 pageSize = db.scalar("PRAGMA page_size").toLongLong();
    {
        QFile file(db.path());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Page numbers start at 1, so page n begins at (n - 1) * pageSize: with pages of 4096
        // bytes, page 3 begins at 8192.
        QVERIFY(file.seek((leaves[leaves.size() / 2].toLongLong() - 1) * pageSize));
        QVERIFY(file.write(QByteArray(int(pageSize), char(0xff))) == pageSize);
    }
    readInSmallBlocks();
    MsgBoxCatcher boxes;
    reports::ShowDepositsReport(Mdl::rsDeposits);
    // Page one was made from rows that read well, so the preview opens and nothing has been
    // reported yet.
    QPointer<ReportPreview> preview = newest();
    QVERIFY(preview && preview->document().pageCount() >= 1);
    QCOMPARE(boxes.count(), 0);
    const QString path = QDir(db.folder()).filePath("report.pdf");
    takeStepThatWaitsForTheRest(preview, action, path);
    // The preview closes itself when the read fails, whichever step waited for it and also when
    // none did. One warning is asked for, although the step and the paging in the background could
    // both run into the failure.
    QTRY_VERIFY(preview.isNull());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
    QVERIFY2(boxes.lastText().startsWith("O banco de dados não pôde ser lido"),
             qPrintable(boxes.lastText()));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!ProgressWatcher::anyVisible());
}

void TestReports::database_failure_while_reading_shows_the_message_and_no_preview() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "100");
    addManyDeposits(db, 10);
    Mdl::OpenDatabase();
    // The cursor is already open when the table goes, so the failure arises as the report is shown
    // and not in Mdl::OpenDatabase().
    db.exec("DROP TABLE tblDeposits"); // another program takes the table away
    MsgBoxCatcher boxes;
    // runHandler() returns false here: the error from the handler has been turned into a message
    // and does not reach the caller.
    QVERIFY(!toolkit::runHandler([] { reports::ShowDepositsReport(Mdl::rsDeposits); }));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes()[0].icon, QMessageBox::Warning);
    // The report reads on a connection of its own; a server's open already finds the table gone.
    QVERIFY2(boxes.lastText().startsWith("O banco de dados") &&
                 boxes.lastText().contains(TestDatabase::onServer() ? "tabelas diferentes"
                                                                    : "tblDeposits",
                                           Qt::CaseInsensitive),
             qPrintable(boxes.lastText()));
    // The failure comes before there is a page to show, so no empty preview and no progress dialog
    // may remain.
    QVERIFY(previews().isEmpty());
    QVERIFY(!ProgressWatcher::anyVisible());
}

// A QtTest main that, called with kExportChild, runs the export child instead.
int main(int argc, char *argv[]) {
    // Both roles need the application object, since the child shows a preview before it exports.
    // mid(2) drops the program's name and the flag, which leaves the paths and the optional limit.
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kExportChild) == 0) return exportChild(app.arguments().mid(2));
    // Sizes are expected at 96 dpi, such as 1123 by 794 pixels for the sheet, so the resolution is
    // fixed whatever the screen has.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestReports tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_reports.moc"
