#pragma once

#include <QHeaderView>
#include <QStringList>
#include <QTableView>
#include <memory>

class QAbstractItemModel;

namespace toolkit {

class ListModel;

// A list in report view: column headers, items with sub-items, one selected item, and sorting by
// cell text. Rows come as items or as whole models whose cells are asked for only when shown or
// sorted, so it lists a whole ledger without a widget per row. A table view, not a tree view: a
// tree keeps an item for every row it lays out, some 40 bytes each.
class ListView : public QTableView {
    Q_OBJECT
public:
    enum SortOrder { Ascending = 0, Descending = 1 };

    explicit ListView(QWidget *parent = nullptr);
    ~ListView() override;

    void addColumnHeader(const QString &text, Qt::Alignment alignment = Qt::AlignLeft);
    int columnHeaderCount() const;
    // The column headers.
    QHeaderView *header() const { return horizontalHeader(); }

    void clear();
    // An item: its text (first column) and its sub-items (the following columns).
    void addItem(const QString &text, const QStringList &subItems = {});
    // Appends every row of the model, its columns' display texts as the list's columns. The
    // model's rows must not change; it may be freed on another thread. A model may name a role
    // "textKeys": asked of a column's header it gives a QList<quint64> with a key per row, equal
    // keys only where the texts are equal (0: no key), and a sort reads a repeated text once.
    void appendRows(std::unique_ptr<const QAbstractItemModel> rows);

    int count() const;
    // Text of a cell as listed (after sorting): column 0 is the item's text, n its sub-item n.
    QString cellText(int row, int column) const;

    // The listed row of the selected item, or -1. Filling an empty list selects its first row.
    int selectedIndex() const;
    void setSelectedIndex(int row);
    QString selectedText(int column) const;

    // Sort state. Setting the key or order only records it; setSorted(true) sorts by the text of
    // the key's column (stable: equal texts keep the order in which they were added), and a
    // sorted list keeps its order when rows are appended.
    int sortKey() const { return m_sortKey; }
    void setSortKey(int column) { m_sortKey = column; }
    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order) { m_sortOrder = order; }
    bool isSorted() const { return m_sorted; }
    void setSorted(bool sorted);

    // Redraws what is shown; the rows are not re-read.
    void refresh();

signals:
    void ColumnClick(int column); // 1-based header index
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void afterAppend(bool wasEmpty);
    void sizeColumnsFromSample();

    ListModel *m_model;
    int m_sortKey = 0;
    SortOrder m_sortOrder = Ascending;
    bool m_sorted = false;
    bool m_columnsSized = false;
};

} // namespace toolkit
