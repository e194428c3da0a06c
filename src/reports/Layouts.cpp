/*
 * Builds the printed reports' layouts as plain data: sections filled with labels, fields, lines
 * and rectangles at fixed places, measured in twips (1440 to the inch). No row is read here; a
 * field item carries the name of the value to print, and Paginator later places the sections over
 * the rows. Small item builders feed the shared blocks for institution, title and page footer;
 * listLayout and voucherReport combine these for column lists, while the statement, customer and
 * card layouts are put together by hand. Some functions find items again by their position or top
 * edge, so the order of pushing and of calls matters.
 */
#include "reports/Layouts.h"

namespace reports {

namespace {

const QColor Teal(0, 128, 128);
const QColor DarkTeal(0, 64, 64);
const QColor LightGrey(0xE0, 0xE0, 0xE0);
const QColor DarkGrey(64, 64, 64);
const QColor BandGrey(128, 128, 128);
// The height of one line of text: 240 twips are 12 points, enough for the 8.25 point default font.
// Taller boxes are given their height explicitly.
constexpr int BoxHeight = 240;

FontStyle arial(double points = 8.25, bool bold = false) {
    return {QStringLiteral("Arial"), points, bold};
}
// Members are set by position, so the two false values must stay to bring underline to the fifth
// place.
FontStyle times(double points, bool underline = false) {
    return {QStringLiteral("Times New Roman"), points, false, false, underline};
}
FontStyle bold() {
    return arial(8.25, true);
}

// The text item's one word has several roles, by kind: a label's caption, a field's name, the
// field a Sum adds up. PageNumber and CurrentDate items pass it empty.
ReportItem text(ItemKind kind, const QString &text, QRect rect, FontStyle font = arial(),
                QColor color = Qt::black, Qt::Alignment align = Qt::AlignLeft) {
    ReportItem item;
    item.kind = kind;
    item.text = text;
    item.rect = rect;
    item.font = std::move(font);
    item.color = color;
    item.align = align;
    return item;
}
ReportItem label(const QString &caption, int left, int top, int width, FontStyle font = arial(),
                 QColor color = Qt::black, Qt::Alignment align = Qt::AlignLeft) {
    return text(ItemKind::Label, caption, {left, top, width, BoxHeight}, std::move(font), color,
                align);
}
// Takes the name of a value, not the value itself. The height can be raised above one line for
// texts that need more, as the narration and the cards' boxes do.
ReportItem field(const QString &name, int left, int top, int width, FontStyle font = arial(),
                 Qt::Alignment align = Qt::AlignLeft, int height = BoxHeight) {
    return text(ItemKind::Field, name, {left, top, width, height}, std::move(font), Qt::black,
                align);
}
// Differs from field() in its level, which ties the value to the group rather than to a detail
// row, and in letting the caller choose the colour.
ReportItem groupField(const QString &name, int left, int top, int width, FontStyle font = arial(),
                      QColor color = Qt::black, Qt::Alignment align = Qt::AlignLeft) {
    ReportItem item =
        text(ItemKind::Field, name, {left, top, width, BoxHeight}, std::move(font), color, align);
    item.level = Level::Group;
    return item;
}
// The item's color serves as the border here, while fill is the inside. Leaving out the border
// passes an invalid QColor, as institutionBlock does for the fill.
ReportItem rectangle(QRect rect, QColor fill, QColor border = QColor()) {
    ReportItem item;
    item.kind = ItemKind::Rectangle;
    item.rect = rect;
    item.fill = fill;
    item.color = border;
    return item;
}
// Width or height is 0 for a straight rule: height 0 gives a horizontal one, width 0 a vertical
// one.
ReportItem line(int left, int top, int width, int height, QColor color = Qt::black) {
    ReportItem item;
    item.kind = ItemKind::Line;
    item.rect = QRect(left, top, width, height);
    item.color = color;
    return item;
}

// The institution block: a framed area with six centred lines.
void institutionBlock(Section &header, const Institution &i, int left, int top) {
    // Callers place the block by its left edge, so this width is repeated where it must end at the
    // right margin: listLayout and rptCard subtract 2745 from the report width. Change them
    // together.
    constexpr int Width = 2745;
    header.items.push_back(rectangle({left, top, Width, 1725}, QColor(), Qt::black));
    const struct {
        QString text;
        FontStyle font;
        QColor color;
    } lines[] = {
        {i.name, arial(11.25, true), Teal},
        {i.postalBox, times(9.75), DarkTeal},
        {i.location, times(9.75), DarkTeal},
        {QStringLiteral("Tel: ") + i.telephone, times(9.75), DarkTeal},
        {QStringLiteral("Email: ") + i.email,
         {QStringLiteral("Arial"), 8.25, false, true},
         Qt::black},
        {QStringLiteral("Website: ") + i.website,
         {QStringLiteral("Arial"), 8.25, false, true},
         Qt::black},
    };
    // Six lines at a step of 288 come to 1728, which fills the 1725 high frame. A further line
    // would run out below it and towards the column captions.
    int lineTop = top;
    for (const auto &l : lines) {
        header.items.push_back(text(ItemKind::Label, l.text, {left, lineTop, Width, 288}, l.font,
                                    l.color, Qt::AlignHCenter));
        lineTop += 288;
    }
}

// The title, and under it "AS AT:" with today's date in the long form.
void titleBlock(Section &header, const QString &title, QPoint titleAt, QPoint asAt, int dateLeft) {
    header.items.push_back(text(ItemKind::Label, title, {titleAt.x(), titleAt.y(), 4320, 435},
                                arial(14.25, true), Qt::black, Qt::AlignHCenter));
    header.items.push_back(label(QStringLiteral("AS AT:"), asAt.x(), asAt.y(), 855, times(9, true),
                                 Qt::black, Qt::AlignRight));
    // The text stays empty because the item's kind stands for the date; no date is fixed when the
    // layout is built.
    header.items.push_back(
        text(ItemKind::CurrentDate, {}, {dateLeft, asAt.y(), 1875, BoxHeight}, times(9, true)));
}

Section section(const QString &name, int height) {
    Section s;
    s.name = name;
    s.height = height;
    return s;
}

// The page footer: "Página N de M" at the right of the report width.
Section pageFooter(int height, int reportWidth) {
    Section s = section(QStringLiteral("Section3"), height);
    // The box is hung from the section's bottom with 60 twips to spare, so the height may vary: a
    // footer of 360 puts it at 60, the 810 of rptCustomers at 510.
    s.items.push_back(text(ItemKind::PageNumber, {},
                           {0, height - BoxHeight - 60, reportWidth, BoxHeight}, arial(), Qt::black,
                           Qt::AlignRight));
    return s;
}

// One column of a list: its caption goes to the page header and its field to the detail section,
// both at the same left edge and width. The pointers refer to string literals and are turned into
// QStrings while the layout is built.
struct Column {
    const char *caption;
    const char *field;
    int left;
    int width;
    int captionTop = 2016; // on the page header
};

// A list of growing text columns under a title: its captions on the page header.
ReportLayout listLayout(const Institution &institution, const QString &name, const QString &title,
                        std::initializer_list<Column> columns) {
    ReportLayout r;
    r.name = name;
    r.caption = title;
    r.width = 13000;
    // The assignment yields the section inside r, so the reference fills the layout itself and not
    // a copy. The same form is used for the other sections below; assigning a section again would
    // discard its items.
    Section &header = r.section(SectionKind::PageHeader) =
        section(QStringLiteral("Section2"), 2300);
    institutionBlock(header, institution, r.width - 2745, 0);
    titleBlock(header, title.toUpper(), {720, 864}, {1728, 1296}, 2736);
    // Captions at 2016 end at 2256, just above this rule at 2280, and the header ends at 2300.
    // addHeading moves captions and rule down together because both tops are at or below 2016.
    header.items.push_back(line(0, 2280, r.width, 0));
    Section &detail = r.section(SectionKind::Detail) = section(QStringLiteral("Section1"), 300);
    for (const Column &c : columns) {
        // Captions hold accented letters and so are read as UTF-8, whereas field names are plain
        // ASCII. They are pushed last on the header, which lets rptInterest and rptCashBulletin
        // reach them by counting back from the end.
        header.items.push_back(label(QString::fromUtf8(c.caption), c.left, 2016, c.width, bold()));
        detail.items.push_back(field(QString::fromLatin1(c.field), c.left, 30, c.width));
        // Marks each column's box as one that grows to its text, so a long value makes the row
        // taller; Paginator asks for that grown height before it places the row.
        detail.items.back().canGrow = true;
    }
    r.section(SectionKind::PageFooter) = pageFooter(360, r.width);
    return r;
}

// The page of a list of vouchers, one voucher a line.
struct VoucherPage {
    const char *name;
    const char *caption;
    const char *title;
    int width;
    int headerHeight;
    int institutionLeft;
    QPoint titleAt, asAt;
    int dateLeft;
    int detailHeight;
    int narrationHeight; // the narration's box is taller than the others'
    bool narrationGrows;
};

// A list of vouchers: the institution and the title on the page header, with a caption over
// each column.
ReportLayout voucherReport(const Institution &institution, const VoucherPage &page,
                           std::initializer_list<Column> columns) {
    ReportLayout r;
    r.name = QString::fromLatin1(page.name);
    r.caption = QString::fromLatin1(page.caption);
    r.width = page.width;
    r.section(SectionKind::ReportHeader) = section(QStringLiteral("Section4"), 360);
    // The reference stays bound to the layout's own page header; the institution, the title and,
    // in the loop, the captions are all added through it.
    Section &header = r.section(SectionKind::PageHeader) =
        section(QStringLiteral("Section2"), page.headerHeight);
    institutionBlock(header, institution, page.institutionLeft, 0);
    titleBlock(header, QString::fromLatin1(page.title), page.titleAt, page.asAt, page.dateLeft);
    Section &detail = r.section(SectionKind::Detail) =
        section(QStringLiteral("Section1"), page.detailHeight);
    for (const Column &c : columns) {
        header.items.push_back(
            label(QString::fromLatin1(c.caption), c.left, c.captionTop, c.width));
        // The narration is recognised by its field name, not by its caption or place. It alone
        // gets the taller box, and it grows only where the page asks for that: up from 720 in
        // rptDeposits, fixed at 576 in rptWithdrawals.
        const bool narration = qstrcmp(c.field, "Narration") == 0;
        detail.items.push_back(field(QString::fromLatin1(c.field), c.left, 0, c.width, arial(),
                                     Qt::AlignLeft, narration ? page.narrationHeight : BoxHeight));
        detail.items.back().canGrow = narration && page.narrationGrows;
    }
    r.section(SectionKind::PageFooter) = pageFooter(360, r.width);
    r.section(SectionKind::ReportFooter) = section(QStringLiteral("Section5"), 360);
    return r;
}

// The heading lines on every page, between a list's title and its column captions.
void addHeading(ReportLayout &r, const QStringList &heading) {
    Section &header = r.section(SectionKind::PageHeader);
    constexpr int CaptionsTop = 2016, LineHeight = 300;
    const int extra = LineHeight * int(heading.size());
    // This must run before the heading lines are pushed: from the second line on, their own tops
    // are past 2016 and they would be moved as well.
    for (ReportItem &item : header.items)
        if (item.rect.top() >= CaptionsTop) item.rect.translate(0, extra);
    header.height += extra;
    for (qsizetype i = 0; i < heading.size(); ++i)
        header.items.push_back(
            label(heading[i], 0, CaptionsTop - 60 + LineHeight * int(i), r.width, bold()));
}

// Under what the section holds down to `top`, a line to sign for each caption, side by side; the
// section ends below them.
void signatureLines(Section &s, int width, int top, const QStringList &signatures) {
    // Each signature gets an equal share of the width less a gap of 720. Two on 13000 are 5780
    // wide and start at 0 and 6500. The max keeps an empty list from dividing by zero.
    const int signatureWidth = width / std::max<int>(1, int(signatures.size())) - 720;
    // Leaves 900 twips of blank space to sign in above the line.
    top += 900;
    for (qsizetype i = 0; i < signatures.size(); ++i) {
        const int left = int(i) * (signatureWidth + 720);
        s.items.push_back(line(left, top, signatureWidth, 0));
        s.items.push_back(label(signatures[i], left, top + 60, signatureWidth, arial(), Qt::black,
                                Qt::AlignHCenter));
    }
    // Adds up the line's place, the caption's offset and height, and a margin of 120 below.
    s.height = top + 60 + BoxHeight + 120;
}

} // namespace

// Each column starts 60 twips after the one before it ends (700 then 760, 2260 then 2320), and the
// last ends at 13000, the width listLayout sets. Widening one means moving those to its right.
ReportLayout rptHistory(const Institution &institution) {
    return listLayout(institution, QStringLiteral("rptHistory"),
                      QStringLiteral("Histórico de alterações"),
                      {{"Nº", "Code", 0, 700},
                       {"Quando", "At", 760, 1500},
                       {"Quem e onde", "Who", 2320, 2000},
                       {"Tabela e chave", "TableName", 4380, 1500},
                       {"Antes", "Before", 5940, 3500},
                       {"Depois", "After", 9500, 3500}});
}

// The columns fill the 13000 of listLayout exactly, the last being 11140 + 1860. The second is by
// far the widest, as it holds running text.
ReportLayout rptBalanceCheck(const Institution &institution) {
    return listLayout(institution, QStringLiteral("rptBalanceCheck"),
                      QStringLiteral("Conferência de saldos"),
                      {{"Cliente", "CustomerID", 0, 1300},
                       {"Situação", "What", 1360, 6500},
                       {"Lançamento", "Row", 7920, 1300},
                       {"Gravado", "Stored", 9280, 1800},
                       {"Esperado", "Expected", 11140, 1860}});
}

ReportLayout rptInterest(const Institution &institution, const QStringList &heading,
                         const QString &total) {
    ReportLayout r =
        listLayout(institution, QStringLiteral("rptInterest"), QStringLiteral("Juros lançados"),
                   {{"Cód. Cliente", "CustomerID", 0, 1300},
                    {"Nome", "Name", 1360, 3900},
                    {"Tipo", "AccountType", 5320, 1900},
                    {"Saldo Médio", "Basis", 7280, 2100},
                    {"Dias", "Days", 9440, 700},
                    {"Juros", "Interest", 10200, 1800}});
    // Figures to the right of their columns.
    Section &header = r.section(SectionKind::PageHeader);
    // The last three captions are the three figure columns, since listLayout pushes captions at
    // the end. This has to precede addHeading, which appends its lines after them. A new column at
    // the right end changes which ones are counted.
    for (size_t i = header.items.size() - 3; i < header.items.size(); ++i)
        header.items[i].align = Qt::AlignRight;
    Section &detail = r.section(SectionKind::Detail);
    // The detail section holds nothing but one field per column, in the same order, so the same
    // count from the end reaches the fields under those captions.
    for (size_t i = detail.items.size() - 3; i < detail.items.size(); ++i)
        detail.items[i].align = Qt::AlignRight;
    addHeading(r, heading);
    Section &bottom = r.section(SectionKind::ReportFooter) =
        section(QStringLiteral("Section5"), 420);
    bottom.items.push_back(line(0, 30, r.width, 0));
    // The box runs from 0 to 12000, which is where the interest column ends (10200 + 1800), so the
    // right-aligned total stands under the figures it sums up.
    bottom.items.push_back(label(total, 0, 120, 12000, bold(), Qt::black, Qt::AlignRight));
    return r;
}

ReportLayout rptCashBulletin(const Institution &institution, const QStringList &heading,
                             const QStringList &figures, const QStringList &signatures) {
    ReportLayout r = listLayout(institution, QStringLiteral("rptCashBulletin"),
                                QStringLiteral("Boletim de caixa"),
                                {{"Lançamento", "Code", 0, 1100},
                                 {"Data", "Dated", 1160, 1100},
                                 {"Cliente", "CustomerID", 2320, 1100},
                                 {"Descrição", "Narration", 3480, 4300},
                                 {"Modo", "Mode", 7840, 1700},
                                 {"Entrada", "In", 9600, 1650},
                                 {"Saída", "Out", 11310, 1690}});
    // The last two items of both sections are the cash in and cash out columns. As in rptInterest,
    // this relies on the captions still being last, so it comes before addHeading.
    for (SectionKind kind : {SectionKind::PageHeader, SectionKind::Detail}) {
        Section &s = r.section(kind);
        for (size_t i = s.items.size() - 2; i < s.items.size(); ++i)
            s.items[i].align = Qt::AlignRight;
    }
    addHeading(r, heading);
    constexpr int LineHeight = 300;
    // The height of 0 is provisional: it depends on how many figures there are, and signatureLines
    // sets it at the end.
    Section &bottom = r.section(SectionKind::ReportFooter) = section(QStringLiteral("Section5"), 0);
    bottom.items.push_back(line(0, 30, r.width, 0));
    // Here top runs on to where the next figure would go and is then handed to signatureLines.
    // Three figures leave it at 1020, so the lines to sign are at 1920 and the section is 2340
    // high.
    int top = 120;
    for (const QString &figure : figures) {
        bottom.items.push_back(label(figure, 0, top, r.width, bold()));
        top += LineHeight;
    }
    signatureLines(bottom, r.width, top, signatures);
    return r;
}

void addNote(ReportLayout &layout, SectionKind where, const QString &note) {
    // The section is replaced, not added to: whatever it held, such as the total of rptInterest or
    // an earlier note, is gone. Use it on layouts whose header or footer is free, one note for
    // each.
    Section &s = layout.section(where) =
        section(QLatin1String(where == SectionKind::ReportHeader ? "Section4" : "Section5"), 360);
    s.items.push_back(label(note, 0, 60, layout.width));
    // A note longer than one line grows downwards, as its width is fixed to the report's.
    s.items.back().canGrow = true;
}

ReportLayout rptCustomers(const Institution &institution) {
    ReportLayout r;
    r.name = QStringLiteral("rptCustomers");
    r.caption = QStringLiteral("Customers Report");
    r.width = 10233;
    Section &header = r.section(SectionKind::PageHeader) =
        section(QStringLiteral("Section2"), 1869);
    institutionBlock(header, institution, 7344, 144);
    titleBlock(header, QStringLiteral("CUSTOMERS REPORT"), {2566, 1008}, {3456, 1440}, 4320);

    Section &detail = r.section(SectionKind::Detail) = section(QStringLiteral("Section1"), 4425);
    // Each customer stands on a page of its own. Both flags together leave no blank page between
    // two customers, because Paginator breaks only when the current page already holds body
    // content.
    detail.breakBefore = detail.breakAfter = true;
    // The card is laid out in four blocks, two above and two below, each with its own caption and
    // value edge. The field's name also serves as its caption, so renaming a field changes the
    // printed text too.
    const struct {
        const char *field;
        int captionLeft, valueLeft, top;
    } card[] = {
        {"CustomerID", 720, 2736, 432},
        {"FirstName", 720, 2736, 864},
        {"LastName", 720, 2736, 1296},
        {"ContactTitle", 720, 2736, 1728},
        {"IDNO", 720, 2736, 2160},
        {"AccountNo", 5760, 7776, 432},
        {"DateJoined", 5760, 7776, 864},
        {"AccountType", 5760, 7776, 1296},
        {"OpeningBalance", 5760, 7776, 1728},
        {"Address", 1008, 3024, 2880},
        {"PostalCode", 1008, 3024, 3312},
        {"Location", 1008, 3024, 3744},
        {"PhoneNo", 5328, 7344, 2880},
        {"MobileNo", 5328, 7344, 3312},
        {"Email", 5328, 7344, 3744},
    };
    for (const auto &c : card) {
        const QString name = QString::fromLatin1(c.field);
        // The caption's box ends where the value begins, 2016 wide in each row of the table, so
        // the two cannot overlap.
        detail.items.push_back(
            label(name + QLatin1Char(':'), c.captionLeft, c.top, c.valueLeft - c.captionLeft));
        detail.items.push_back(field(name, c.valueLeft, c.top, 2160));
    }
    r.section(SectionKind::PageFooter) = pageFooter(810, r.width);
    return r;
}

// The first four captions are raised to 1872 and the others keep the default of 2016, so
// neighbouring captions stand on two levels. The detail height of 735 leaves room for the
// narration's 720.
ReportLayout rptDeposits(const Institution &institution) {
    return voucherReport(institution,
                         {.name = "rptDeposits",
                          .caption = "Deposits Report",
                          .title = "DEPOSITS",
                          .width = 11295,
                          .headerHeight = 2310,
                          .institutionLeft = 8496,
                          .titleAt = {2710, 1008},
                          .asAt = {3600, 1440},
                          .dateLeft = 4464,
                          .detailHeight = 735,
                          .narrationHeight = 720,
                          .narrationGrows = true},
                         {{"TransactionID:", "TransactionID", 144, 1152, 1872},
                          {"CustomerID:", "CustomerID", 1440, 1152, 1872},
                          {"AccountNo:", "AccountNo", 2736, 1152, 1872},
                          {"Narration:", "Narration", 4032, 1590, 1872},
                          {"AmountDeposited:", "AmountDeposited", 5760, 1296},
                          {"Mode:", "Mode", 7200, 1008},
                          {"CheckNo:", "CheckNO", 8352, 1440},
                          {"Dated:", "Dated", 9936, 1296}});
}

// All captions use the default top of 2016 here. The narration's box of 576 fits the detail height
// of 600 and does not grow, so the rows keep one height.
ReportLayout rptWithdrawals(const Institution &institution) {
    return voucherReport(institution,
                         {.name = "rptWithdrawals",
                          .caption = "Withdrawals Report",
                          .title = "WITHDRAWALS",
                          .width = 9030,
                          .headerHeight = 2340,
                          .institutionLeft = 6192,
                          .titleAt = {1152, 864},
                          .asAt = {2160, 1296},
                          .dateLeft = 3168,
                          .detailHeight = 600,
                          .narrationHeight = 576,
                          .narrationGrows = false},
                         {{"TransactionID:", "TransactionID", 0, 1296},
                          {"CustomerID:", "CustomerID", 1440, 1296},
                          {"AccountNo:", "AccountNo", 2880, 1296},
                          {"Narration:", "Narration", 4320, 1440},
                          {"AmountWithdrawn:", "AmountWithdrawn", 5760, 1725},
                          {"Dated:", "Dated", 7632, 1296}});
}

ReportLayout rptStatement(const Institution &institution) {
    ReportLayout r;
    r.name = QStringLiteral("rptStatement");
    r.caption = QStringLiteral("Financial Statement");
    r.width = 10368;
    r.section(SectionKind::ReportHeader) = section(QStringLiteral("Section4"), 390);
    Section &header = r.section(SectionKind::PageHeader) =
        section(QStringLiteral("Section2"), 1725);
    institutionBlock(header, institution, 7344, 0);
    titleBlock(header, QStringLiteral("FINANCIAL STATEMENT"), {2566, 864}, {3456, 1296}, 4320);

    Section &group = r.section(SectionKind::GroupHeader) =
        section(QStringLiteral("Section6"), 1752);
    // Each customer's statement starts on a new page, and when it runs over, Paginator repeats
    // this header, captions included, at the top of the following pages.
    group.breakBefore = true;
    group.repeatOnNewPage = true;
    auto &g = group.items;
    g.push_back(rectangle({144, 0, 9930, 1155}, LightGrey));
    g.push_back(label(QStringLiteral("(continued)"), 2880, 0, 2445, bold()));
    // Pairs with the continued mark that Paginator::startPage sets on a repeated group header; the
    // group's first header does not carry that mark. The box lies between the account data and the
    // name, at 2880 to 5325.
    g.back().continuedOnly = true;
    g.push_back(label(QStringLiteral("AccountNo:"), 288, 0, 2445, bold()));
    g.push_back(groupField(QStringLiteral("AccountNo"), 288, 288, 2445));
    g.push_back(label(QStringLiteral("AccountType:"), 288, 576, 2445, bold()));
    g.push_back(groupField(QStringLiteral("AccountType"), 288, 864, 2445));
    g.push_back(label(QStringLiteral("OpeningBalance:"), 2880, 576, 1440, bold()));
    g.push_back(groupField(QStringLiteral("OpeningBalance"), 2880, 864, 1440));
    g.push_back(
        groupField(QStringLiteral("LastName"), 5472, 0, 2310, bold(), DarkGrey, Qt::AlignRight));
    g.push_back(groupField(QStringLiteral("FirstName"), 7920, 0, 2010, bold(), DarkGrey));
    g.push_back(label(QStringLiteral("P.O.BOX "), 7488, 288, 864, bold(), DarkGrey));
    g.push_back(groupField(QStringLiteral("Address"), 8352, 288, 1440, bold(), DarkGrey));
    g.push_back(groupField(QStringLiteral("PostalCode"), 7632, 576, 1440, bold(), DarkGrey));
    g.push_back(groupField(QStringLiteral("Location"), 7632, 864, 1440, bold(), DarkGrey));
    // The dark band behind the column captions, which is why those are white. The captions at 1440
    // belong to the group header and not to the page header, so they are repeated with it.
    g.push_back(rectangle({144, 1296, 9930, 435}, BandGrey));
    for (int x : {1440, 2736, 4320, 5760, 7200, 8640, 10080})
        g.push_back(line(x, 1296, 0, 430));

    Section &detail = r.section(SectionKind::Detail) = section(QStringLiteral("Section1"), 438);
    const FontStyle lucida{QStringLiteral("Lucida Console"), 9.75};
    // Caption and value have separate left edges, as some captions are set in from their column:
    // Debit's caption starts at 3024, its right-aligned figures have a box from 2880 to 4320.
    const struct {
        const char *caption;
        int captionLeft;
        const char *field;
        int left, width;
        Qt::Alignment align;
    } columns[] = {
        {"Narration:", 144, "Narration", 144, 1296, Qt::AlignLeft},
        {"Dated:", 1584, "Dated", 1584, 1152, Qt::AlignLeft},
        {"Debit:", 3024, "Debit", 2880, 1440, Qt::AlignRight},
        {"Credit:", 4608, "Credit", 4464, 1296, Qt::AlignRight},
        {"Mode:", 6048, "Mode", 5904, 1305, Qt::AlignLeft},
        {"CheckNo:", 7344, "CheckNo", 7344, 1152, Qt::AlignLeft},
        {"Balance:", 8928, "Balance", 8784, 1290, Qt::AlignLeft},
    };
    for (const auto &c : columns) {
        g.push_back(
            label(QString::fromLatin1(c.caption), c.captionLeft, 1440, c.width, bold(), Qt::white));
        detail.items.push_back(
            field(QString::fromLatin1(c.field), c.left, 144, c.width, lucida, c.align));
    }
    // These rules are as high as the detail section, 438, so they join from row to row into
    // continuous column lines. Change the two heights together.
    for (int x : {1440, 2736, 4320, 5760})
        detail.items.push_back(line(x, 0, 0, 438));

    Section &footer = r.section(SectionKind::GroupFooter) =
        section(QStringLiteral("Section7"), 555);
    footer.items.push_back(rectangle({144, 0, 9930, 432}, LightGrey));
    footer.items.push_back(line(144, 0, 9936, 0));
    footer.items.push_back(label(QStringLiteral("TOTAL:"), 288, 96, 1152, bold()));
    // For a Sum item the text is the field to add up and the name is the item's own. The boxes are
    // right-aligned at the left edges of the Debit and Credit columns above, so totals line up
    // with their figures.
    auto sum = [](const char *name, const char *field, int left, int width) {
        ReportItem item = text(ItemKind::Sum, QString::fromLatin1(field),
                               {left, 96, width, BoxHeight}, bold(), Qt::black, Qt::AlignRight);
        item.name = QString::fromLatin1(name);
        return item;
    };
    footer.items.push_back(sum("Function2", "Debit", 2880, 1440));
    footer.items.push_back(sum("Function1", "Credit", 4464, 1290));

    r.section(SectionKind::PageFooter) = pageFooter(360, r.width);
    Section &end = r.section(SectionKind::ReportFooter) = section(QStringLiteral("Section5"), 30);
    end.items.push_back(line(0, 0, r.width, 0));
    return r;
}

// Builds any single-record form from its lines: the section grows with the list, and top carries
// the place of the next line through to the signatures.
ReportLayout rptCard(const Institution &institution, const QString &name, const QString &title,
                     const std::vector<CardLine> &lines, const QStringList &signatures) {
    ReportLayout r;
    r.name = name;
    r.caption = title;
    r.width = 10368;
    Section &header = r.section(SectionKind::PageHeader) =
        section(QStringLiteral("Section2"), 1900);
    institutionBlock(header, institution, r.width - 2745, 0);
    header.items.push_back(text(ItemKind::Label, title.toUpper(), {0, 864, 7000, 435},
                                arial(14.25, true), Qt::black, Qt::AlignLeft));
    header.items.push_back(line(0, 1860, r.width, 0));
    constexpr int LineHeight = 300, CaptionWidth = 2160;
    Section &detail = r.section(SectionKind::Detail) = section(QStringLiteral("Section1"), 0);
    // Each row's card begins on a new page; the first stays on the page already started, as that
    // has no body yet.
    detail.breakBefore = true;
    int top = 120;
    for (const CardLine &l : lines) {
        detail.items.push_back(label(l.caption, 0, top, CaptionWidth - 120, bold()));
        // A box of n lines is 240 + 300 * (n - 1) high while the step below is 300 * n, so 60
        // twips always separate it from the next: three lines give 840 and a step of 900. The
        // number of lines must be at least 1.
        detail.items.push_back(field(l.field, CaptionWidth, top, r.width - CaptionWidth, arial(10),
                                     Qt::AlignLeft, BoxHeight + LineHeight * (l.lines - 1)));
        top += LineHeight * l.lines;
    }
    // Gives the detail section its real height in place of the 0 above, so lines added later would
    // need to come before this call.
    signatureLines(detail, r.width, top, signatures);
    r.section(SectionKind::PageFooter) = pageFooter(360, r.width);
    return r;
}

} // namespace reports
