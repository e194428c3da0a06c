/*
 * Checks how layouts and rows become pages of placed items, comparing positions in twips and texts
 * as printed. Small helpers fill a temporary database, read its deposits into ReportData and build
 * a list layout that single tests then alter. A Report made from layout and data is asked for page
 * counts, rectangles and texts, or is painted on an image or a PDF printer. The last test builds
 * one report at once, in slices and over a background read, and compares the pages section by
 * section. The settings that steer the slicing are static, so cleanup() puts them back.
 */
#include "TestDatabase.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "reports/Report.h"
#include "reports/ReportFonts.h"
#include "toolkit/ReportPreview.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QtTest>

using namespace reports;

namespace {

// Rows of tblDeposits: TransactionID, CustomerID, Narration, AmountDeposited, Dated.
std::shared_ptr<ReportData> readDeposits(TestDatabase &db) {
    auto connection = data::Connection::open(db.path());
    data::RowBlock rows;
    // Sorting by rowid returns the deposits in the order they were inserted, so tests can expect
    // 1001 on the first line.
    rows.read(*connection,
              "SELECT TransactionID, CustomerID, Narration, AmountDeposited, Dated FROM "
              "tblDeposits ORDER BY rowid",
              {});
    using T = data::ColumnType;
    // The types pair with the selected columns by position: a column added to the SELECT needs its
    // type at the same place here. The block is moved into the data, so rows must not be used
    // afterwards.
    return std::make_shared<ReportData>(
        std::move(rows), std::vector<T>{T::Code, T::Code, T::Text, T::Money, T::Date});
}

// Inserts rows 1 to count and reads them back. Row i gets TransactionID 1000 + i and the amount i
// * 100 + 0.5. Integer division gives two rows to a customer: rows 1 and 2 belong to 2004001, rows
// 3 and 4 to 2004002, row 5 to 2004003. A count of 0 inserts nothing and yields data without rows.
std::shared_ptr<ReportData> deposits(TestDatabase &db, int count,
                                     const QString &narration = QStringLiteral("CASH")) {
    for (int i = 1; i <= count; ++i)
        db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
                "AmountDeposited, Mode, CheckNO, Dated) VALUES (?, ?, '100', ?, ?, 'CHEQUE', "
                "'N/A', '2005-01-02')",
                {QString::number(1000 + i), QString::number(2004000 + (i + 1) / 2), narration,
                 TestDatabase::units(QString::number(i * 100) + ".5")});
    return readDeposits(db);
}

// Many deposits in one statement, `perCustomer` to a customer code; every seventh narration
// grows a few lines and every 997th over more than a page.
std::shared_ptr<ReportData> manyDeposits(TestDatabase &db, int count, int perCustomer) {
    // The recursion emits its first number before it tests the limit, so count has to be at least
    // 1, and perCustomer must not be 0 because it divides. The 997 case stands first, otherwise a
    // row such as 6979, a multiple of both, would take the shorter text. The long narration is 600
    // stars, each replaced by five characters, 3000 in all.
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountDeposited, Mode, CheckNO, Dated) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < ?) SELECT 1000 + i, 2004001 + (i - 1) / ?, '100', "
            "CASE WHEN i % 997 = 0 THEN replace(printf('%.600c', '*'), '*', 'LONG ') "
            "WHEN i % 7 = 0 THEN 'PAYMENT OF THE ANNUAL RENT FOR THE SHOP IN THE SQUARE' "
            "ELSE 'CASH' END, i * 10000, 'CHEQUE', 'N/A', '2005-01-02' FROM n",
            {count, perCustomer});
    return readDeposits(db);
}

// The rectangle is left, top, width and height in twips, counted from the section's corner and not
// from the paper's. What is not set here keeps the defaults of ReportItem.
ReportItem item(ItemKind kind, const QString &text, QRect rect) {
    ReportItem i;
    i.kind = kind;
    i.text = text;
    i.rect = rect;
    return i;
}

// A page header with a title, a detail line of three fields and a page footer caption.
ReportLayout listLayout() {
    // The heights decide the page counts the tests expect. On page one the details start at 1440 +
    // 300 + 1000 = 2740, on later pages at 1440 + 1000 = 2440, as the report header prints once.
    ReportLayout l;
    l.caption = "List";
    l.width = 9000;
    l.section(SectionKind::ReportHeader).height = 300;
    l.section(SectionKind::ReportHeader)
        .items.push_back(item(ItemKind::Label, "OPENING", {0, 0, 2000, 240}));
    l.section(SectionKind::PageHeader).height = 1000;
    l.section(SectionKind::PageHeader)
        .items.push_back(item(ItemKind::Label, "TITLE", {0, 100, 4000, 435}));
    auto &detail = l.section(SectionKind::Detail);
    detail.height = 400;
    detail.items.push_back(item(ItemKind::Field, "TransactionID", {0, 0, 1200, 240}));
    // Tests reach the narration as items[1] of the detail, so it has to stay the second item
    // pushed.
    detail.items.push_back(item(ItemKind::Field, "Narration", {1300, 0, 1500, 240}));
    detail.items.push_back(item(ItemKind::Field, "AmountDeposited", {3000, 0, 1500, 240}));
    l.section(SectionKind::PageFooter).height = 500;
    l.section(SectionKind::PageFooter)
        .items.push_back(item(ItemKind::Label, "FOOT", {0, 0, 2000, 240}));
    l.section(SectionKind::ReportFooter).height = 300;
    l.section(SectionKind::ReportFooter)
        .items.push_back(item(ItemKind::Label, "CLOSING", {0, 0, 2000, 240}));
    return l;
}

// The list with a group header repeated on each page its group goes on, and a group footer
// that sums the amounts.
ReportLayout groupLayout() {
    ReportLayout layout = listLayout();
    auto &header = layout.section(SectionKind::GroupHeader);
    header.height = 300;
    // Each group starts a page, yet the first one leaves no blank page ahead of it: three groups
    // make three pages in the test below. Repeating the header is not switched on here; the
    // slicing test sets repeatOnNewPage itself.
    header.breakBefore = true;
    ReportItem customer = item(ItemKind::Field, "CustomerID", {0, 0, 2000, 240});
    customer.level = Level::Group;
    header.items.push_back(customer);
    auto &footer = layout.section(SectionKind::GroupFooter);
    footer.height = 300;
    footer.items.push_back(item(ItemKind::Label, "TOTAL:", {0, 0, 1000, 240}));
    footer.items.push_back(item(ItemKind::Sum, "AmountDeposited", {3000, 0, 1500, 240}));
    return layout;
}

// Where a text stands: page and paper rectangle of its first item showing it.
struct Found {
    // Stays -1 when the text is on no page; the rectangle is then a null one.
    int page = -1;
    QRect rect;
};
Found find(const Report &report, const QString &text) {
    // Whole lines are compared, so "1001" is not found inside a longer line. Pages are searched in
    // order and the first match wins, even if later pages show the text as well, as they do a
    // title.
    for (int p = 0; p < report.pageCount(); ++p)
        for (const PageItem &i : report.pageItems(p))
            if (i.lines.contains(text)) return {p, i.rect};
    return {};
}

// Lays out the rest of the report, a slice at a time, waiting for its rows where they are still
// read; a page once counted stays.
void layOutToTheEnd(Report &report) {
    // The loop has no step of its own and ends when the report calls itself complete. A failed
    // check returns from this helper alone while the calling test runs on, so the caller has to
    // look at QTest::currentTestFailed().
    for (int counted = report.pageCount(); !report.isComplete();) {
        report.layOutMore(true);
        QVERIFY(report.pageCount() >= counted);
        counted = report.pageCount();
    }
}

// Whether the report's pages are placed and print as the other's, page by page.
void samePages(const Report &made, const Report &atOnce) {
    // The counts are compared first, so the loop does not ask a report for a page it lacks.
    QCOMPARE(made.pageCount(), atOnce.pageCount());
    for (int p = 0; p < atOnce.pageCount(); ++p) {
        // Kind, place, row, group and continuation are compared before the texts, so a difference
        // is reported with the page and section where it starts.
        const auto &a = atOnce.pages()[size_t(p)].sections;
        const auto &b = made.pages()[size_t(p)].sections;
        QCOMPARE(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i)
            QVERIFY2(b[i].kind == a[i].kind && b[i].top == a[i].top && b[i].height == a[i].height &&
                         b[i].row == a[i].row && b[i].group == a[i].group &&
                         b[i].offset == a[i].offset && b[i].continued == a[i].continued,
                     qPrintable(QString("page %1, section %2").arg(p + 1).arg(i)));
        QCOMPARE(made.pageTexts(p), atOnce.pageTexts(p));
    }
}

// Paper of landscape A4: 11906 twips high; 1440 margins; the body ends above the page footer.
constexpr int BodyBottom = 11906 - 1440 - 500;

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    // Amounts and dates print through the default locale. Setting it before each test means that a
    // test that changes it need not put it back.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() {
        // Both settings are static and would otherwise reach into the next test; cleanup() also
        // runs after a test that failed halfway.
        Report::setBackgroundRows(Report::DefaultBackgroundRows);
        data::BackgroundRead::setSecondBlockRows(0);
    }

    void details_fill_pages_under_the_page_header_data();
    void details_fill_pages_under_the_page_header();
    void forced_breaks_print_each_detail_on_a_page_of_its_own();
    void an_empty_report_footer_that_does_not_fit_adds_no_page();
    void can_grow_box_makes_its_line_taller_and_a_fixed_box_cuts_its_text();
    void groups_print_header_details_and_footer_sums_of_their_own_rows();
    void values_print_in_the_regional_forms_data();
    void values_print_in_the_regional_forms();
    void a_field_missing_from_the_data_is_refused();
    void layout_families_resolve_to_installed_metric_twins_data();
    void layout_families_resolve_to_installed_metric_twins();
    void painting_draws_the_page_on_any_device();
    void a_printer_gets_the_chosen_pages_only();
    void pages_laid_out_a_slice_at_a_time_are_the_pages_laid_out_at_once_data();
    void pages_laid_out_a_slice_at_a_time_are_the_pages_laid_out_at_once();
};

// Pages are counted from 0 in the last two columns, and -1 stands for no row at all. Page one has
// 9966 - 2740 = 7226 twips for details, which is 18 lines with 26 left over; later pages have
// 7526, which is 18 lines again.
void TestReportEngine::details_fill_pages_under_the_page_header_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastRowPage");
    QTest::addColumn<int>("closingPage");
    // The body runs from under the headers to 9966: 18 lines of 400 on every page.
    QTest::newRow("no rows") << 0 << 1 << -1 << 0;
    QTest::newRow("one row") << 1 << 1 << 0 << 0;
    // 17 rows end at 2740 + 6800 = 9540 and the closing line of 300 ends at 9840, still above
    // 9966.
    QTest::newRow("report footer still fits") << 17 << 1 << 0 << 0;
    // 18 rows end at 9940. The closing line would end at 10240, so it goes to a second page that
    // holds no row.
    QTest::newRow("report footer moves on") << 18 << 2 << 0 << 1;
    QTest::newRow("one line more") << 19 << 2 << 1 << 1;
    // Two pages take 18 rows each and 4 are left for the third.
    QTest::newRow("three pages") << 40 << 3 << 2 << 2;
}

void TestReportEngine::details_fill_pages_under_the_page_header() {
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, lastRowPage);
    QFETCH(int, closingPage);
    TestDatabase db;
    Report report(listLayout(), deposits(db, rows));
    QCOMPARE(report.pageCount(), pages);
    for (int p = 0; p < pages; ++p) {
        const QStringList texts = report.pageTexts(p);
        QCOMPARE(texts.count("TITLE"), 1);
        QCOMPARE(texts.count("FOOT"), 1);
        QCOMPARE(texts.contains("OPENING"), p == 0);
        QCOMPARE(texts.contains("CLOSING"), p == closingPage);
    }
    // The report header of 300 prints above the page header on page one, and the label sits 100
    // down in its section.
    QCOMPARE(find(report, "TITLE").rect.topLeft(), QPoint(1440, 1440 + 300 + 100));
    QCOMPARE(find(report, "FOOT").rect.top(), BodyBottom);
    if (rows == 0) return;
    const Found first = find(report, "1001");
    QCOMPARE(first.page, 0);
    QCOMPARE(first.rect.topLeft(), QPoint(1440, 2740));
    const Found last = find(report, QString::number(1000 + rows));
    QCOMPARE(last.page, lastRowPage);
    // The field starts at the top of its line, so 400 more is where the line ends.
    QVERIFY(last.rect.top() + 400 <= BodyBottom);
    if (closingPage == lastRowPage)
        QCOMPARE(find(report, "CLOSING").rect.top(), last.rect.top() + 400);
    else // a page goes on right under its page header
        QCOMPARE(find(report, "CLOSING").rect.top(), 1440 + 1000);
    if (rows > 18) QCOMPARE(find(report, "1019").rect.top(), 1440 + 1000);
}

void TestReportEngine::an_empty_report_footer_that_does_not_fit_adds_no_page() {
    TestDatabase db;
    ReportLayout layout = listLayout();
    // The section keeps its height of 300 and loses just its items. With 26 twips left after 18
    // rows it cannot fit, and still no page is added for it.
    layout.section(SectionKind::ReportFooter).items.clear();
    Report report(layout, deposits(db, 18)); // the page is full after the last row
    QCOMPARE(report.pageCount(), 1);
    QCOMPARE(find(report, "1018").page, 0);
}

void TestReportEngine::forced_breaks_print_each_detail_on_a_page_of_its_own() {
    TestDatabase db;
    ReportLayout layout = listLayout();
    // A default section in place of the footer leaves the page count to the details. Breaks before
    // and after each detail still give three pages for three rows, so two breaks that meet count
    // as one and no blank page appears at either end.
    layout.section(SectionKind::ReportFooter) = Section();
    layout.section(SectionKind::Detail).breakBefore = true;
    layout.section(SectionKind::Detail).breakAfter = true;
    Report report(layout, deposits(db, 3));
    QCOMPARE(report.pageCount(), 3);
    for (int p = 0; p < 3; ++p) {
        const QStringList texts = report.pageTexts(p);
        QVERIFY(texts.contains("TITLE"));
        QCOMPARE(find(report, QString::number(1001 + p)).page, p);
        // The pattern takes four-digit codes that start with 10; an amount such as 100.5 does not
        // match it.
        QCOMPARE(texts.filter(QRegularExpression("^10\\d\\d$")).size(), 1);
    }
}

void TestReportEngine::can_grow_box_makes_its_line_taller_and_a_fixed_box_cuts_its_text() {
    TestDatabase db;
    const QString narration = "PAYMENT OF THE ANNUAL RENT FOR THE SHOP IN THE MARKET SQUARE";
    auto data = deposits(db, 2, narration);

    ReportLayout fixed = listLayout();
    // The box is now taller than the section's 400, yet the next line still starts 400 lower: a
    // fixed box does not push down what follows.
    fixed.section(SectionKind::Detail).items[1].rect.setHeight(480); // two lines
    Report cut(fixed, data);
    // index is a copy that is counted down on narration items alone, so it picks the nth narration
    // of page one. If there is none, an empty item comes back and the checks on its lines fail.
    const auto line = [](const Report &r, int index) {
        for (const PageItem &i : r.pageItems(0))
            if (i.item->text == "Narration" && index-- == 0) return i;
        return PageItem{};
    };
    QCOMPARE(line(cut, 0).lines.size(), 2);
    // The last line shown says the text goes on.
    QVERIFY(line(cut, 0).lines.last().endsWith(QChar(0x2026)));
    // chopped(1) takes the ellipsis off; what is left has to be the beginning of the narration,
    // with no word lost at a line's end.
    QVERIFY(narration.startsWith(line(cut, 0).lines.join(' ').chopped(1)));
    QVERIFY(!cut.pageTexts(0).join(' ').contains("SQUARE"));
    QCOMPARE(line(cut, 1).rect.top() - line(cut, 0).rect.top(), 400);

    ReportLayout growing = fixed;
    growing.section(SectionKind::Detail).items[1].canGrow = true;
    Report grown(growing, data);
    const PageItem first = line(grown, 0);
    QVERIFY(first.lines.size() > 2);
    QCOMPARE(first.lines.join(' '), narration);
    // The designed height is 480. Had the box grown to 960, the next line would start 400 + 960 -
    // 480 = 880 lower.
    QVERIFY(first.rect.height() > 480);
    // The section grows by what the box grew; the next line starts below it.
    QCOMPARE(line(grown, 1).rect.top() - first.rect.top(), 400 + first.rect.height() - 480);
}

void TestReportEngine::groups_print_header_details_and_footer_sums_of_their_own_rows() {
    TestDatabase db;
    auto data = deposits(db, 5); // customers 2004001 (2 rows), 2004002 (2), 2004003 (1)
    // The data is grouped before the report is made from it. The rows already come in customer
    // order, so equal codes stand together.
    data->groupBy({"CustomerID"});
    Report report(groupLayout(), data);
    QCOMPARE(report.pageCount(), 3);
    // Each list is one page in printing order: group header, details, footer. The sums are those
    // of the page's own rows, 100.5 + 200.5 = 301 and 300.5 + 400.5 = 701.
    const QStringList expected[] = {
        {"2004001", "1001", "100.5", "1002", "200.5", "TOTAL:", "301"},
        {"2004002", "1003", "300.5", "1004", "400.5", "TOTAL:", "701"},
        {"2004003", "1005", "500.5", "TOTAL:", "500.5"},
    };
    for (int p = 0; p < 3; ++p) {
        // Texts that do not come from the groups are taken out, so that the rest can be compared
        // in full, order included.
        QStringList body = report.pageTexts(p);
        body.removeAll("TITLE");
        body.removeAll("FOOT");
        body.removeAll("OPENING");
        body.removeAll("CLOSING");
        body.removeAll("CASH");
        QCOMPARE(body, expected[p]);
    }
}

void TestReportEngine::values_print_in_the_regional_forms_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("today");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "100,5"
                           << "02/01/2005"
                           << "sexta-feira, 20 de novembro de 2026";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "100.5"
                           << "1/2/05"
                           << "Friday, November 20, 2026";
}

void TestReportEngine::values_print_in_the_regional_forms() {
    QFETCH(QLocale, locale);
    QFETCH(QString, amount);
    QFETCH(QString, date);
    QFETCH(QString, today);
    // The locale has to be set before the report is made. The fixed date passed to the report
    // keeps the expected text the same on whatever day the test runs.
    QLocale::setDefault(locale);
    TestDatabase db;
    ReportLayout layout = listLayout();
    layout.section(SectionKind::Detail)
        .items.push_back(item(ItemKind::Field, "Dated", {5000, 0, 1500, 240}));
    layout.section(SectionKind::PageHeader)
        .items.push_back(item(ItemKind::CurrentDate, {}, {5000, 0, 3000, 240}));
    Report report(layout, deposits(db, 1), QDate(2026, 11, 20));
    const QStringList texts = report.pageTexts(0);
    QVERIFY2(texts.contains(amount), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(date), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains(today), qPrintable(texts.join('|')));
}

void TestReportEngine::a_field_missing_from_the_data_is_refused() {
    TestDatabase db;
    ReportLayout layout = listLayout();
    layout.section(SectionKind::Detail)
        .items.push_back(item(ItemKind::Field, "Balance", {5000, 0, 1500, 240}));
    QVERIFY_THROWS_EXCEPTION(data::Error, Report(layout, deposits(db, 1)));
}

// Each row accepts the named family or a replacement for it, so the test holds on machines with
// either set of fonts.
void TestReportEngine::layout_families_resolve_to_installed_metric_twins_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("accepted");
    QTest::newRow("Arial") << "Arial" << QStringList{"Arial", "Liberation Sans"};
    QTest::newRow("MS Sans Serif")
        << "MS Sans Serif" << QStringList{"MS Sans Serif", "Liberation Sans"};
    QTest::newRow("Times New Roman")
        << "Times New Roman" << QStringList{"Times New Roman", "Liberation Serif"};
    QTest::newRow("Lucida Console")
        << "Lucida Console" << QStringList{"Lucida Console", "Liberation Mono", "DejaVu Sans Mono"};
}

void TestReportEngine::layout_families_resolve_to_installed_metric_twins() {
    QFETCH(QString, family);
    QFETCH(QStringList, accepted);
    const QString resolved = resolveFamily(family);
    QVERIFY2(accepted.contains(resolved), qPrintable(resolved));
    QVERIFY(QFontDatabase::hasFamily(resolved));
    // The size is set in pixels because one painter unit is one twip on the page; the painter's
    // scale then fits the text to the device.
    const QFont font = reportFont({family, 8.25, true});
    QCOMPARE(font.pixelSize(), 165); // 8.25 pt in twips
    QVERIFY(font.bold());
}

void TestReportEngine::painting_draws_the_page_on_any_device() {
    TestDatabase db;
    ReportLayout layout = listLayout();
    ReportItem band;
    band.kind = ItemKind::Rectangle;
    band.rect = {0, 0, 9000, 400};
    band.fill = QColor(128, 128, 128);
    band.color = QColor();
    // Items are drawn in the order of the list, so the band goes to the front; pushed at the back
    // it would cover the text.
    layout.section(SectionKind::Detail)
        .items.insert(layout.section(SectionKind::Detail).items.begin(), band);
    Report report(layout, deposits(db, 1));
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, which rounds the image to 1123 by 794 pixels. The
    // painter is scaled by the same 15, so the page can be drawn in twips.
    QImage image(QSize(16838, 11906) / 15, QImage::Format_RGB32); // 96 dpi
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(1 / 15.0, 1 / 15.0);
    report.paintPage(painter, 0);
    painter.end();
    // The band behind the first line is grey, and its text is drawn over it in black.
    const QRect band96(1440 / 15, 2740 / 15, 9000 / 15, 400 / 15);
    // Sampled near the right end of the band, where no field reaches: the last one ends at 4500 of
    // 9000 twips. Integer division puts the band at 96, 182 with 600 by 26 pixels.
    QCOMPARE(image.pixelColor(band96.right() - 2, band96.center().y()), QColor(128, 128, 128));
    bool dark = false;
    // Looks through the 40 by 16 pixels where the code 1001 starts for one that is clearly darker
    // than the band's 128.
    for (int x = band96.left(); x < band96.left() + 40 && !dark; ++x)
        for (int y = band96.top(); y < band96.top() + 16 && !dark; ++y)
            dark = qGray(image.pixel(x, y)) < 60;
    QVERIFY(dark);
}

void TestReportEngine::a_printer_gets_the_chosen_pages_only() {
    TestDatabase db;
    ReportLayout layout = listLayout();
    layout.section(SectionKind::ReportFooter) = Section();
    layout.section(SectionKind::Detail).breakAfter = true;
    Report report(layout, deposits(db, 4));
    QCOMPARE(report.pageCount(), 4);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = QDir(db.folder()).filePath("printed.pdf");
    printer.setOutputFileName(path);
    printer.setFullPage(true);
    printer.setPageLayout(report.pageLayout());
    // Pages count from 0 and both ends are included, so 1 to 2 prints the second and third page,
    // with the rows 1002 and 1003.
    QCOMPARE(toolkit::paintPages(report, printer, 1, 2), toolkit::Outcome::Done);

    QProcess text;
    text.start("pdftotext", {path, "-"});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QCOMPARE(printed.count("TITLE"), 2);
    QVERIFY(printed.contains("1002") && printed.contains("1003"));
    QVERIFY(!printed.contains("1001") && !printed.contains("1004"));
}

void TestReportEngine::pages_laid_out_a_slice_at_a_time_are_the_pages_laid_out_at_once_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("perGroup"); // 0: no groups
    // The pagination looks at the clock every 256 rows.
    QTest::newRow("one row") << 1 << 0;
    QTest::newRow("one block") << 256 << 0;
    QTest::newRow("one block and a row") << 257 << 0;
    QTest::newRow("many blocks") << 5000 << 0;
    // Groups of 300 rows end away from the blocks of 256; 5000 rows make 16 full groups and one of
    // 200.
    QTest::newRow("groups over pages and blocks") << 5000 << 300;
    QTest::newRow("groups ending where blocks end") << 4096 << 256;
    QTest::newRow("a group a page") << 3000 << 2;
}

void TestReportEngine::pages_laid_out_a_slice_at_a_time_are_the_pages_laid_out_at_once() {
    QFETCH(int, rows);
    QFETCH(int, perGroup);
    TestDatabase db;
    // Without groups perGroup is 0, which must not reach the division in manyDeposits().
    auto data = manyDeposits(db, rows, std::max(perGroup, 1));
    ReportLayout layout = perGroup ? groupLayout() : listLayout();
    if (perGroup) {
        data->groupBy({"CustomerID"});
        layout.section(SectionKind::GroupHeader).repeatOnNewPage = true;
    }
    // Growing narrations give the lines different heights, so a slice has to carry on from the
    // exact place where the one before stopped.
    layout.section(SectionKind::Detail).items[1].canGrow = true;
    layout.section(SectionKind::PageFooter)
        .items.push_back(item(ItemKind::PageNumber, {}, {5000, 0, 3000, 240}));
    const Report atOnce(layout, data);
    QVERIFY(atOnce.isComplete());

    // Reports made from here on are laid out in slices; atOnce was finished before and stays the
    // one to compare with.
    Report::setBackgroundRows(0);
    Report sliced(layout, data);
    QVERIFY(sliced.pageCount() >= 1);
    // Up to 256 rows the first slice may already reach the end, so an unfinished report is asked
    // for above that alone.
    if (rows > 256) {
        QVERIFY(!sliced.isComplete());
        QVERIFY(sliced.pageCount() < atOnce.pageCount());
        // Until the count is final a page does not print one.
        QVERIFY(sliced.pageTexts(0).contains(QString("Página 1 de ") + QChar(0x2026)));
    }
    layOutToTheEnd(sliced);
    samePages(sliced, atOnce);
    // A failed check in the helpers does not end this test, so it is ended here.
    if (QTest::currentTestFailed()) return;
    QVERIFY(atOnce.pageTexts(atOnce.pageCount() - 1)
                .contains(QString("Página %1 de %1").arg(atOnce.pageCount())));

    // The same with its rows read in the background in blocks from 16 rows up, the groups and
    // their sums following the rows as they come in.
    data::BackgroundRead::setSecondBlockRows(16);
    Mdl::OpenDatabase();
    auto read = ReportData::read(*Mdl::rsDeposits, boundFields(layout), 1);
    if (perGroup) read->groupBy({"CustomerID"});
    Report background(layout, read);
    QVERIFY(background.pageCount() >= 1);
    layOutToTheEnd(background);
    // Compared after the layout has reached the end, as the read can still be going on before
    // that.
    QCOMPARE(read->rowCount(), rows);
    samePages(background, atOnce);
}

// The class with Q_OBJECT stands in a .cpp file, so the code that moc makes for it has to be
// included after it, below.
QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
