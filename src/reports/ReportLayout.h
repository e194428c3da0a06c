#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <array>
#include <vector>

// The banded report model. Every position and size is in twips (1/1440 inch), relative to the
// top-left corner of the item's section; sections stand inside the page margins.
namespace reports {

struct FontStyle {
    QString family = QStringLiteral("Arial");
    double points = 8.25;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontStyle &) const = default;
};

enum class ItemKind {
    Label,       // a fixed caption
    Field,       // a field's value
    Sum,         // the sum of a Money field over the group's detail rows
    CurrentDate, // today's date in the regional long form
    PageNumber,  // "Página N de M"
    Rectangle,
    Line,
};

// Which level of grouped data a field is read from.
enum class Level { Detail, Group };

struct ReportItem {
    ItemKind kind = ItemKind::Label;
    QRect rect;
    QString text; // the caption of a label, the field of a field or sum
    QString name; // the item's own name, where it has one (Function1)
    Level level = Level::Detail;
    FontStyle font;
    QColor color = Qt::black; // text, line or border colour; invalid: no border
    QColor fill;              // rectangle fill; invalid: none
    Qt::Alignment align = Qt::AlignLeft;
    bool canGrow = false;       // the box, and its section, grow to fit the wrapped text
    bool continuedOnly = false; // printed only where its section is repeated on a new page
};

enum class SectionKind {
    ReportHeader,
    PageHeader,
    GroupHeader,
    Detail,
    GroupFooter,
    PageFooter,
    ReportFooter,
};
constexpr int SectionKindCount = 7;

struct Section {
    QString name;
    int height = 0;
    bool breakBefore = false;     // starts on a new page
    bool breakAfter = false;      // ends its page
    bool repeatOnNewPage = false; // a group header, printed again on each page its group goes on
    std::vector<ReportItem> items;

    bool printable() const { return height > 0 || !items.empty(); }
};

struct ReportLayout {
    QString name;    // rptStatement
    QString caption; // the preview window's caption
    int width = 0;
    int margin = 1440;
    std::array<Section, SectionKindCount> sections;

    Section &section(SectionKind kind) { return sections[size_t(kind)]; }
    const Section &section(SectionKind kind) const { return sections[size_t(kind)]; }
};

} // namespace reports
