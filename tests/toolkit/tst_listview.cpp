/*
 * Checks how a ListView stores, shows, selects and sorts its rows. Tests fill a list with single
 * items or with whole blocks through appendRows, then read it back by cellText, by the item model
 * or by the selection. Sorting takes two steps: setSortKey and setSortOrder only record what is
 * wanted, and setSorted(true) rearranges the rows. Many tests store each row's position at adding
 * time in a second column, so that reading this column after a sort gives the exact permutation
 * and shows whether equal texts kept their order.
 */
#include "TestDatabase.h"
#include "data/Connection.h"
#include "data/RowBlockModel.h"
#include "toolkit/ListView.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

using toolkit::ListView;

namespace {

// A two-column list holding one item per text, its position as the sub-item.
void fill(ListView &list, const QStringList &texts) {
    list.addColumnHeader(QStringLiteral("Text"));
    list.addColumnHeader(QStringLiteral("Added"), Qt::AlignRight);
    // The position is stored as text, so sorting by the second column compares digits as
    // characters. Up to ten rows this gives back the order of adding.
    for (int i = 0; i < texts.size(); ++i)
        list.addItem(texts[i], {QString::number(i)});
}

// Reads the cells in the order the list holds them now, so the result changes with a sort. The
// texts come from cellText, which returns them as stored, not as the model displays them.
QStringList column(const ListView &list, int c) {
    QStringList out;
    for (int r = 0; r < list.count(); ++r)
        out << list.cellText(r, c);
    return out;
}

// Gives the middle of a header section in coordinates of the header's viewport, which is where the
// mouse tests send their clicks. A section starting at 100 and 80 wide gives x = 140.
QPoint headerPoint(const ListView &list, int c) {
    const QHeaderView *h = list.header();
    return {h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name. Each test builds its own list, so no state passes from one to the
// next.
class tst_ListView : public QObject {
    Q_OBJECT
private slots:
    void items_show_text_sub_items_and_column_alignment();
    void bulk_rows_are_formatted_by_their_column_formatter();
    void stored_line_breaks_show_as_blanks_on_one_line();
    void first_row_is_selected_once_filled_and_clear_empties();
    void sorting_compares_cell_texts_data();
    void sorting_compares_cell_texts();
    void many_rows_sort_without_case_and_stably_data();
    void many_rows_sort_without_case_and_stably();
    void selected_item_stays_selected_through_a_sort();
    void rows_appended_to_a_sorted_list_take_their_sorted_place();
    void header_click_and_double_click_raise_their_events();
};

void tst_ListView::items_show_text_sub_items_and_column_alignment() {
    ListView list;
    list.addColumnHeader(QStringLiteral("Name"));
    list.addColumnHeader(QStringLiteral("Amount"), Qt::AlignRight);
    list.addColumnHeader(QStringLiteral("Note"), Qt::AlignHCenter);
    list.addItem(QStringLiteral("ANA"), {QStringLiteral("1,500.00")});
    list.addItem(QStringLiteral("RUI"), {QStringLiteral("05.00"), QStringLiteral("X")});

    QCOMPARE(list.count(), 2);
    QCOMPARE(list.cellText(0, 0), QStringLiteral("ANA"));
    QCOMPARE(list.cellText(0, 1), QStringLiteral("1,500.00"));
    QCOMPARE(list.cellText(0, 2), QString()); // a missing sub-item is an empty cell
    QCOMPARE(list.cellText(1, 2), QStringLiteral("X"));

    const QAbstractItemModel *m = list.model();
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Amount"));
    // The role's value can carry a vertical flag as well, so only the horizontal part is kept for
    // the comparison.
    const auto align = [&](int c) {
        return m->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(align(0), Qt::AlignLeft);
    QCOMPARE(align(1), Qt::AlignRight);
    QCOMPARE(align(2), Qt::AlignHCenter);
    QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
}

// Takes rows from a real query to the list. The block is read from the database, moved into a
// RowBlockModel together with one formatter per column, and handed over by appendRows.
void tst_ListView::bulk_rows_are_formatted_by_their_column_formatter() {
    TestDatabase db;
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("A1"), QStringLiteral("2004-11-20"),
                    QStringLiteral("1500.5"), QStringLiteral("0"), QStringLiteral("1500.5"));
    db.addLedgerRow(QStringLiteral("2004002"), QStringLiteral("A2"), QStringLiteral("2004-11-21"),
                    QStringLiteral("0"), QStringLiteral("20"), QStringLiteral("-20"));
    // A NULL in the second row's narration covers the case of a column without a value, which has
    // to show as an empty cell.
    db.exec(QStringLiteral("UPDATE tblTransactions SET Narration = NULL WHERE CustomerID = ?"),
            {QStringLiteral("2004002")});
    auto connection = data::Connection::open(db.path());
    data::RowBlock rows;
    rows.read(*connection,
              QStringLiteral("SELECT CustomerID, Debit, Narration FROM tblTransactions"), {});

    ListView list;
    for (const char *h : {"Customer ID", "Debit", "Narration"})
        list.addColumnHeader(QString::fromLatin1(h));
    // The formatters are matched to columns by position, and each gets the block and a row number.
    // The second one wraps the raw integer in angle brackets, so the expected texts can only come
    // from the formatter.
    list.appendRows(std::make_unique<data::RowBlockModel>(
        std::move(rows), std::vector<data::RowBlockModel::CellFormatter>{
                             [](const data::RowBlock &b, int r) { return b.text(r, 0); },
                             [](const data::RowBlock &b, int r) {
                                 return QStringLiteral("<%1>").arg(b.integer(r, 1));
                             },
                             [](const data::RowBlock &b, int r) { return b.text(r, 2); }}));

    QCOMPARE(list.count(), 2);
    QCOMPARE(column(list, 0), (QStringList{"2004001", "2004002"}));
    // Amounts are held as integers scaled by 10,000, so a debit of 1500.5 reads as 15005000.
    QCOMPARE(column(list, 1), (QStringList{"<15005000>", "<0>"}));
    QCOMPARE(column(list, 2), (QStringList{"MOVIMENTO", ""}));
    QCOMPARE(list.model()->index(1, 1).data().toString(), QStringLiteral("<0>"));
}

void tst_ListView::stored_line_breaks_show_as_blanks_on_one_line() {
    ListView list;
    list.addColumnHeader(QStringLiteral("Narration"));
    // Holds both kinds of line break. The display turns "\n" into one blank and "\r\n" also into
    // one, not two, while the stored text keeps them.
    list.addItem(QStringLiteral("DEPOSITO\nEM CAIXA\r\nHOJE"), {});
    QCOMPARE(list.model()->index(0, 0).data().toString(), QStringLiteral("DEPOSITO EM CAIXA HOJE"));
    QCOMPARE(list.cellText(0, 0), QStringLiteral("DEPOSITO\nEM CAIXA\r\nHOJE")); // as stored
}

void tst_ListView::first_row_is_selected_once_filled_and_clear_empties() {
    ListView list;
    QCOMPARE(list.selectedIndex(), -1);
    // No index is set here, so the selection has to move from -1 to 0 by the filling alone.
    fill(list, {QStringLiteral("B"), QStringLiteral("A")});
    QCOMPARE(list.selectedIndex(), 0);
    QCOMPARE(list.selectedText(0), QStringLiteral("B"));

    list.setSelectedIndex(1);
    list.addItem(QStringLiteral("C"));
    QCOMPARE(list.selectedText(0), QStringLiteral("A")); // adding more keeps the choice

    // Clearing removes the rows and the selection but leaves the column headers, so a list can be
    // filled again without adding its columns anew.
    list.clear();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.selectedIndex(), -1);
    QCOMPARE(list.selectedText(0), QString());
    QCOMPARE(list.columnHeaderCount(), 2);
}

void tst_ListView::sorting_compares_cell_texts_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("added");         // sub-item: position when added
    QTest::addColumn<QStringList>("addedOtherWay"); // the same, sorted in the other direction

    // These sort as characters, not as numbers: "1,500.00" comes before "100.00" because a comma
    // has a lower code than "0", and "20.00" comes last.
    const QStringList amounts{"20.00", "100.00", "05.00", "1,500.00"};
    QTest::newRow("amounts as text, ascending")
        << amounts << int(ListView::Ascending)
        << QStringList{"05.00", "1,500.00", "100.00", "20.00"} << QStringList{"2", "3", "1", "0"}
        << QStringList{"0", "1", "3", "2"};
    QTest::newRow("amounts as text, descending")
        << amounts << int(ListView::Descending)
        << QStringList{"20.00", "100.00", "1,500.00", "05.00"} << QStringList{"0", "1", "3", "2"}
        << QStringList{"2", "3", "1", "0"};
    // Descending is not ascending read backwards. The two "B" rows, added as 0 and 2, stay in that
    // order in both directions.
    QTest::newRow("equal texts keep the order they were added in")
        << QStringList{"B", "A", "B", "A"} << int(ListView::Descending)
        << QStringList{"B", "B", "A", "A"} << QStringList{"0", "2", "1", "3"}
        << QStringList{"1", "3", "0", "2"};
    QTest::newRow("case is ignored")
        << QStringList{"b", "A", "C"} << int(ListView::Ascending) << QStringList{"A", "b", "C"}
        << QStringList{"1", "0", "2"} << QStringList{"2", "0", "1"};
    QTest::newRow("empty cells first")
        << QStringList{"X", "", "A"} << int(ListView::Ascending) << QStringList{"", "A", "X"}
        << QStringList{"1", "2", "0"} << QStringList{"0", "2", "1"};
    QTest::newRow("texts equal without case keep the order they were added in")
        << QStringList{"ana", "B", "ANA", "Ana"} << int(ListView::Descending)
        << QStringList{"B", "ana", "ANA", "Ana"} << QStringList{"1", "0", "2", "3"}
        << QStringList{"0", "2", "3", "1"};
    // Without case, "Érica" and "érica" are equal and keep their order of adding. Both follow
    // "EVA" because the code of the accented letter is higher than that of a plain E.
    QTest::newRow("accented letters fold and follow the unaccented")
        << QStringList{"Érica", "EVA", "érica"} << int(ListView::Ascending)
        << QStringList{"EVA", "Érica", "érica"} << QStringList{"1", "0", "2"}
        << QStringList{"0", "2", "1"};
    // Psi comes just before omega in code order, so "Ψb" leads although its second letter is the
    // later one. Capital and small omega count as the same letter.
    QTest::newRow("letters past Latin-1 compare by their folded code")
        << QStringList{"Ωa", "Ψb", "ωA"} << int(ListView::Ascending)
        << QStringList{"Ψb", "Ωa", "ωA"} << QStringList{"1", "0", "2"}
        << QStringList{"0", "2", "1"};
    // All three share "MOVIMENTO " without regard to case, so the decision falls after it: Z has a
    // lower code than Ł, and the last two texts differ only in their final letter.
    QTest::newRow("texts alike in their first eight letters")
        << QStringList{"MOVIMENTO ŁÓDŹ B", "movimento łódź a", "MOVIMENTO Z"}
        << int(ListView::Ascending)
        << QStringList{"MOVIMENTO Z", "movimento łódź a", "MOVIMENTO ŁÓDŹ B"}
        << QStringList{"2", "1", "0"} << QStringList{"0", "1", "2"};
}

void tst_ListView::sorting_compares_cell_texts() {
    QFETCH(QStringList, texts);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, added);
    QFETCH(QStringList, addedOtherWay);

    ListView list;
    fill(list, texts);
    list.setSortKey(0);
    list.setSortOrder(ListView::SortOrder(order));
    QCOMPARE(column(list, 0), texts); // recording the state does not sort
    list.setSorted(true);
    QVERIFY(list.isSorted());
    QCOMPARE(column(list, 0), expected);
    QCOMPARE(column(list, 1), added);

    // Relies on the two SortOrder values being 0 and 1. The list is already sorted here, and
    // setSorted(true) still has to sort again by the newly recorded order.
    list.setSortOrder(ListView::SortOrder(1 - order)); // the same column the other way
    list.setSorted(true);
    QCOMPARE(column(list, 1), addedOtherWay);
    list.setSortOrder(ListView::SortOrder(order));
    list.setSorted(true);
    QCOMPARE(column(list, 1), added);

    // No row set has more than four texts, so the positions are single digits and their text order
    // equals their numeric order.
    list.setSortKey(1); // by the other column: back to the order of adding
    list.setSortOrder(ListView::Ascending);
    list.setSorted(true);
    QCOMPARE(column(list, 0), texts);
}

// With 700 texts, each occurs eight or nine times in the 6000 rows. With 5000, only the first 1000
// occur twice and the others once.
void tst_ListView::many_rows_sort_without_case_and_stably_data() {
    QTest::addColumn<int>("texts");
    QTest::addColumn<bool>("bulk");
    QTest::newRow("texts that repeat, items") << 700 << false;
    QTest::newRow("texts that hardly repeat, items") << 5000 << false;
    QTest::newRow("texts that repeat, bulk rows") << 700 << true;
    QTest::newRow("texts that hardly repeat, bulk rows") << 5000 << true;
}

// Row i holds text i % texts, in capitals on every other round. Bulk rows come in two blocks
// holding their own columns: the text and the row's position.
void tst_ListView::many_rows_sort_without_case_and_stably() {
    QFETCH(int, texts);
    QFETCH(bool, bulk);
    constexpr int rows = 6000;
    QStringList all;
    for (int i = 0; i < rows; ++i) {
        // Padding to five digits makes the text order equal to the number order: 7 becomes
        // "n00007" and sorts before "n00010".
        const QString text = QStringLiteral("n%1").arg(i % texts, 5, 10, QLatin1Char('0'));
        all << (i / texts % 2 ? text.toUpper() : text);
    }
    ListView list;
    if (bulk) {
        list.addColumnHeader(QStringLiteral("Text"));
        list.addColumnHeader(QStringLiteral("Added"));
        // The second block starts at row 2500, so equal texts lie in both blocks: with 700 texts,
        // text 0 is in rows 0 to 2100 of the first and from 2800 on in the second. The sort has to
        // merge across blocks and keep them in order.
        for (const auto &[first, end] : {std::pair{0, 2500}, std::pair{2500, rows}}) {
            auto block = std::make_shared<data::RowBlock>(QStringList{"Text", "Added"});
            for (int i = first; i < end; ++i)
                block->append({all[i], i});
            list.appendRows(std::make_unique<data::RowBlockModel>(std::move(block)));
        }
    } else {
        fill(list, all);
    }
    // Builds the expected positions without sorting. The outer loop walks the texts in the wanted
    // direction, and the inner one lists the rows of a text upwards in both directions, such as 0,
    // 700, 1400 for text 0.
    for (const ListView::SortOrder order : {ListView::Descending, ListView::Ascending}) {
        QStringList expected;
        for (int k = 0; k < texts; ++k) {
            const int text = order == ListView::Ascending ? k : texts - 1 - k;
            for (int i = text; i < rows; i += texts)
                expected << QString::number(i);
        }
        list.setSortOrder(order);
        list.setSorted(true);
        QCOMPARE(column(list, 1), expected);
    }
}

void tst_ListView::selected_item_stays_selected_through_a_sort() {
    ListView list;
    fill(list, {QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")});
    list.setSelectedIndex(0); // "C"
    // No key or order was set, so this sorts by the first column ascending. "C" moves from index 0
    // to 2 and the selection has to follow the item, not the index.
    list.setSorted(true);
    QCOMPARE(list.selectedIndex(), 2);
    QCOMPARE(list.selectedText(0), QStringLiteral("C"));
}

void tst_ListView::rows_appended_to_a_sorted_list_take_their_sorted_place() {
    ListView list;
    fill(list, {QStringLiteral("M"), QStringLiteral("C")});
    // Once the list is sorted, addItem puts each new row in its place by itself: "Z" goes to the
    // top and "A" to the bottom without another setSorted call.
    list.setSortOrder(ListView::Descending);
    list.setSorted(true);
    list.addItem(QStringLiteral("Z"), {QStringLiteral("2")});
    list.addItem(QStringLiteral("A"), {QStringLiteral("3")});
    QCOMPARE(column(list, 0), (QStringList{"Z", "M", "C", "A"}));

    list.clear(); // the sort state stays with the list
    list.addItem(QStringLiteral("B"));
    list.addItem(QStringLiteral("D"));
    QCOMPARE(column(list, 0), (QStringList{"D", "B"}));
}

void tst_ListView::header_click_and_double_click_raise_their_events() {
    ListView list;
    fill(list, {QStringLiteral("A"), QStringLiteral("B")});
    list.resize(400, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy columnClicks(&list, &ListView::ColumnClick);
    QSignalSpy doubleClicks(&list, &ListView::DblClick);

    // ColumnClick counts columns from 1, while headerPoint takes sections from 0, so section 1
    // reports 2 and section 0 reports 1.
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, headerPoint(list, 1));
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, headerPoint(list, 0));
    QCOMPARE(columnClicks.size(), 2);
    QCOMPARE(columnClicks[0][0].toInt(), 2);
    QCOMPARE(columnClicks[1][0].toInt(), 1);
    QCOMPARE(column(list, 0), (QStringList{"A", "B"})); // a header click alone does not sort
    QCOMPARE(doubleClicks.size(), 0);

    // The point comes from the row's visual rectangle, which is only meaningful once the list has
    // been shown and laid out. The double click also has to select the row it hits.
    const QPoint second = list.visualRect(list.model()->index(1, 0)).center();
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(doubleClicks.size(), 1);
    QCOMPARE(list.selectedIndex(), 1);
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in a .cpp.
QTEST_MAIN(tst_ListView)
#include "tst_listview.moc"
