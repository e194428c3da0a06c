#include "toolkit/ListView.h"

#include "data/RowBlock.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <numeric>

namespace toolkit {

// The rows of a ListView: runs of bulk rows (a RowBlock and its cell formatters) or of items
// given as texts, and, once sorted, the order in which they are listed.
class ListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void addColumn(const QString &text, Qt::Alignment alignment) {
        const int at = int(m_headers.size());
        beginInsertColumns({}, at, at);
        m_headers.push_back({text, alignment});
        endInsertColumns();
    }

    void clear() {
        beginResetModel();
        releaseAside(std::move(m_runs));
        m_runs.clear();
        m_rows = 0;
        m_order.clear();
        endResetModel();
    }

    void appendItem(const QString &text, const QStringList &subItems) {
        beginInsertRows({}, m_rows, m_rows);
        if (m_runs.empty() || m_runs.back().block) m_runs.push_back({m_rows, 0, nullptr, {}, {}});
        m_runs.back().items.push_back(QStringList{text} + subItems);
        ++m_runs.back().count;
        appendToOrder(1);
        endInsertRows();
    }

    void appendBlock(data::RowBlock &&rows, std::vector<ListView::CellFormatter> columns) {
        const int n = rows.rowCount();
        if (n == 0) return;
        beginInsertRows({}, m_rows, m_rows + n - 1);
        m_runs.push_back(
            {m_rows, n, std::make_shared<data::RowBlock>(std::move(rows)), std::move(columns), {}});
        appendToOrder(n);
        endInsertRows();
    }

    // Text of a cell by listed row.
    QString text(int row, int column) const {
        return storedText(m_order.empty() ? row : m_order[size_t(row)], column);
    }

    // Lists the rows ordered by the text of one column; equal texts keep their insertion order.
    void sortByText(int column, ListView::SortOrder order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<int> stored;
        stored.reserve(size_t(before.size()));
        for (const QModelIndex &i : before)
            stored.push_back(m_order.empty() ? i.row() : m_order[size_t(i.row())]);

        // Case-folded texts of the column in one arena, compared as plain UTF-16.
        std::vector<char16_t> arena;
        std::vector<size_t> offsets;
        offsets.reserve(size_t(m_rows) + 1);
        offsets.push_back(0);
        for (int r = 0; r < m_rows; ++r) {
            for (const QChar ch : storedText(r, column)) {
                const char16_t c = ch.unicode();
                arena.push_back(c < 128 ? (c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c)
                                        : ch.toCaseFolded().unicode());
            }
            offsets.push_back(arena.size());
        }
        const auto key = [&](int r) {
            return QStringView(arena.data() + offsets[size_t(r)],
                               qsizetype(offsets[size_t(r) + 1] - offsets[size_t(r)]));
        };
        m_order.resize(size_t(m_rows));
        std::iota(m_order.begin(), m_order.end(), 0);
        if (order == ListView::Ascending)
            std::stable_sort(m_order.begin(), m_order.end(),
                             [&](int a, int b) { return key(a).compare(key(b)) < 0; });
        else
            std::stable_sort(m_order.begin(), m_order.end(),
                             [&](int a, int b) { return key(b).compare(key(a)) < 0; });

        std::vector<int> listedAt(static_cast<size_t>(m_rows));
        for (int i = 0; i < m_rows; ++i)
            listedAt[size_t(m_order[size_t(i)])] = i;
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            after << index(listedAt[size_t(stored[size_t(i)])], before[i].column());
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(m_headers.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(index.column()));
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(m_headers.size()))
            return {};
        if (role == Qt::DisplayRole) return m_headers[size_t(section)].text;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(section));
        return {};
    }

private:
    struct Header {
        QString text;
        Qt::Alignment alignment;
    };
    struct Run {
        int first; // stored row number of its first row
        int count;
        std::shared_ptr<data::RowBlock> block; // null: a run of items
        std::vector<ListView::CellFormatter> formatters;
        std::vector<QStringList> items;
    };

    // Gives rows back on a worker thread: freeing a million-row block takes longer than the
    // click that replaced it should wait.
    static void releaseAside(std::vector<Run> &&runs) {
        if (runs.empty()) return;
        auto held = std::make_shared<std::vector<Run>>(std::move(runs));
        QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
    }

    Qt::Alignment alignment(int column) const {
        return m_headers[size_t(column)].alignment | Qt::AlignVCenter;
    }

    QString storedText(int row, int column) const {
        const auto run = std::upper_bound(m_runs.begin(), m_runs.end(), row,
                                          [](int r, const Run &x) { return r < x.first; }) -
                         1;
        const int at = row - run->first;
        if (run->block)
            return size_t(column) < run->formatters.size()
                       ? run->formatters[size_t(column)](*run->block, at)
                       : QString();
        return run->items[size_t(at)].value(column);
    }

    // A sorted list keeps a listed position for every stored row; new rows go last until the
    // next sort.
    void appendToOrder(int n) {
        if (!m_order.empty())
            for (int i = 0; i < n; ++i)
                m_order.push_back(m_rows + i);
        m_rows += n;
    }

    std::vector<Header> m_headers;
    std::vector<Run> m_runs;
    int m_rows = 0;
    std::vector<int> m_order; // listed row -> stored row; empty while unsorted
};

ListView::ListView(QWidget *parent) : QTableView(parent), m_model(new ListModel(this)) {
    setModel(m_model);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    header()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit ColumnClick(logical + 1); });
}

ListView::~ListView() = default;

void ListView::addColumnHeader(const QString &text, Qt::Alignment alignment) {
    m_model->addColumn(text, alignment);
}

int ListView::columnHeaderCount() const {
    return m_model->columnCount();
}

void ListView::clear() {
    m_model->clear();
}

void ListView::addItem(const QString &text, const QStringList &subItems) {
    const bool wasEmpty = count() == 0;
    m_model->appendItem(text, subItems);
    afterAppend(wasEmpty);
}

void ListView::appendRows(data::RowBlock &&rows, std::vector<CellFormatter> columns) {
    const bool wasEmpty = count() == 0;
    m_model->appendBlock(std::move(rows), std::move(columns));
    afterAppend(wasEmpty);
}

void ListView::afterAppend(bool wasEmpty) {
    if (count() == 0) return;
    if (m_sorted) m_model->sortByText(m_sortKey, m_sortOrder);
    if (wasEmpty && !m_columnsSized) sizeColumnsFromSample();
    if (selectedIndex() < 0) setSelectedIndex(0);
}

void ListView::sizeColumnsFromSample() {
    constexpr int sampleRows = 100;
    const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 12;
    const QFontMetrics metrics(font());
    const int rows = std::min(count(), sampleRows);
    for (int c = 0; c < columnHeaderCount(); ++c) {
        int width = header()->sectionSizeHint(c);
        for (int r = 0; r < rows; ++r)
            width = std::max(width, metrics.horizontalAdvance(cellText(r, c)) + margin);
        header()->resizeSection(c, width);
    }
    m_columnsSized = true;
}

int ListView::count() const {
    return m_model->rowCount();
}

QString ListView::cellText(int row, int column) const {
    return m_model->text(row, column);
}

int ListView::selectedIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListView::setSelectedIndex(int row) {
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

QString ListView::selectedText(int column) const {
    const int row = selectedIndex();
    return row < 0 ? QString() : cellText(row, column);
}

void ListView::setSorted(bool sorted) {
    m_sorted = sorted;
    if (sorted && count() > 0) m_model->sortByText(m_sortKey, m_sortOrder);
}

void ListView::refresh() {
    viewport()->update();
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event) {
    QTableView::mouseDoubleClickEvent(event);
    emit DblClick();
}

} // namespace toolkit
