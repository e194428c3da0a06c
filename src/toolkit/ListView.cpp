#include "toolkit/ListView.h"

#include <QAbstractTableModel>
#include <QHashFunctions>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QThreadPool>
#include <algorithm>
#include <iterator>
#include <memory>
#include <numeric>

namespace toolkit {

namespace {

// A code unit folded for comparison without case: ASCII letters directly, any other through
// Unicode case folding.
char16_t folded(QChar ch) {
    const char16_t c = ch.unicode();
    if (c < 128) return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return ch.toCaseFolded().unicode();
}

// The texts of a column, one per row, reduced to ranks: texts equal without case share a rank,
// and the ranks follow the folded texts compared as UTF-16. While texts repeat (a ledger's
// narrations: a few thousand in a million rows) each folded text is held once, so few are
// compared; a column whose first rows hardly repeat (codes, balances) is held row by row.
class TextRanks {
public:
    struct Ranks {
        std::vector<uint32_t> byRow;
        uint32_t count = 0;
    };

    explicit TextRanks(int rows) : m_slots(1024, 0) {
        m_ids.reserve(size_t(rows));
        m_offsets.push_back(0);
    }

    // Adds the next row's text; returns the id of its folded text, for addAgain().
    uint32_t add(QStringView text) {
        const size_t start = m_folded.size();
        std::transform(text.begin(), text.end(), std::back_inserter(m_folded), folded);
        if (m_slots.empty() || !findShared(start)) {
            m_offsets.push_back(m_folded.size());
            m_ids.push_back(keyCount() - 1);
        }
        const uint32_t id = m_ids.back();
        rowAdded();
        return id;
    }

    // Adds the next row, whose text is that of an id add() returned.
    void addAgain(uint32_t id) {
        m_ids.push_back(id);
        rowAdded();
    }

    Ranks ranks() && {
        // Keys by their first folded units packed in 64 bits, the whole texts only where those
        // are equal.
        std::vector<std::pair<uint64_t, uint32_t>> byText(keyCount());
        for (uint32_t id = 0; id < keyCount(); ++id)
            byText[id] = {prefix(key(id)), id};
        std::sort(byText.begin(), byText.end(), [&](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first
                                      : key(a.second).compare(key(b.second)) < 0;
        });
        std::vector<uint32_t> rankOf(keyCount());
        Ranks ranks;
        for (size_t i = 0; i < byText.size(); ++i) {
            if (i > 0 && (byText[i].first != byText[i - 1].first ||
                          key(byText[i].second) != key(byText[i - 1].second)))
                ++ranks.count;
            rankOf[byText[i].second] = ranks.count;
        }
        if (!byText.empty()) ++ranks.count;
        for (uint32_t &id : m_ids)
            id = rankOf[id];
        ranks.byRow = std::move(m_ids);
        return ranks;
    }

private:
    static constexpr size_t kSample = 4096;

    void rowAdded() {
        if (m_ids.size() == kSample && 2 * keyCount() > kSample) {
            m_slots = {};
            m_hashes = {};
        }
    }

    uint32_t keyCount() const { return uint32_t(m_offsets.size() - 1); }
    size_t mask() const { return m_slots.size() - 1; }

    QStringView key(uint32_t id) const {
        return {m_folded.data() + m_offsets[id], qsizetype(m_offsets[id + 1] - m_offsets[id])};
    }

    // Looks the text folded from `start` on up among the keys held: a key already held takes
    // its place, a new one is entered.
    bool findShared(size_t start) {
        const QStringView text(m_folded.data() + start, qsizetype(m_folded.size() - start));
        const auto hash = uint32_t(qHash(text));
        size_t at = hash & mask();
        for (; m_slots[at] != 0; at = (at + 1) & mask()) {
            const uint32_t id = m_slots[at] - 1;
            if (m_hashes[id] == hash && key(id) == text) {
                m_folded.resize(start);
                m_ids.push_back(id);
                return true;
            }
        }
        m_slots[at] = keyCount() + 1;
        m_hashes.push_back(hash);
        if (2 * m_hashes.size() > m_slots.size()) grow();
        return false;
    }

    void grow() {
        m_slots.assign(2 * m_slots.size(), 0);
        for (uint32_t id = 0; id < m_hashes.size(); ++id) {
            size_t at = m_hashes[id] & mask();
            while (m_slots[at] != 0)
                at = (at + 1) & mask();
            m_slots[at] = id + 1;
        }
    }

    // Eight units, one byte each, that order texts as their units do: a unit from 255 on ends
    // the prefix as 255, so two prefixes that differ have equal units before the difference.
    static uint64_t prefix(QStringView text) {
        uint64_t packed = 0;
        for (qsizetype i = 0; i < 8; ++i) {
            const char16_t c = i < text.size() ? text[i].unicode() : 0;
            packed = packed << 8 | std::min<char16_t>(c, 255);
            if (c >= 255) return packed << 8 * (7 - i);
        }
        return packed;
    }

    std::vector<char16_t> m_folded; // the keys' folded texts, one after another
    std::vector<size_t> m_offsets;  // where each key starts, and the end
    std::vector<uint32_t> m_ids;    // by row added: its key, later its rank
    // While texts are shared: open addressing over the keys (key + 1, or 0), and their hashes.
    std::vector<uint32_t> m_slots;
    std::vector<uint32_t> m_hashes;
};

// The text keys a model gave its rows (see ListView::appendRows), each with the id TextRanks gave
// its text, so that a repeated text is read and folded once. Dropped when the first few thousand
// rows' keys hardly repeat (codes, balances): then every row's text is read.
class SeenKeys {
public:
    explicit SeenKeys(QList<quint64> keys) : m_keys(std::move(keys)) {
        if (!m_keys.isEmpty()) m_slots.resize(1024);
    }

    // The text id of a row added before with the key of row `at`, or null.
    const uint32_t *find(int at) {
        if (m_slots.empty()) return nullptr;
        const quint64 key = m_keys.at(at);
        if (key == 0) return nullptr;
        if (++m_lookups == kSample && 2 * m_held > kSample) {
            m_slots = {};
            return nullptr;
        }
        for (size_t i = slotOf(key);; i = (i + 1) & mask()) {
            if (m_slots[i].key == key) return &m_slots[i].id;
            if (m_slots[i].key == 0) return nullptr;
        }
    }

    // Records the text id TextRanks gave row `at`.
    void insert(int at, uint32_t id) {
        if (m_slots.empty() || m_keys.at(at) == 0) return;
        if (2 * (m_held + 1) > m_slots.size()) grow();
        place({m_keys.at(at), id});
        ++m_held;
    }

private:
    struct Slot {
        quint64 key = 0; // 0: empty
        uint32_t id = 0;
    };
    static constexpr size_t kSample = 4096;

    size_t mask() const { return m_slots.size() - 1; }
    size_t slotOf(quint64 key) const {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }

    void place(Slot slot) {
        size_t i = slotOf(slot.key);
        while (m_slots[i].key != 0)
            i = (i + 1) & mask();
        m_slots[i] = slot;
    }

    void grow() {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old)
            if (slot.key != 0) place(slot);
    }

    QList<quint64> m_keys; // by row; empty: none given
    std::vector<Slot> m_slots;
    size_t m_held = 0;
    size_t m_lookups = 0;
};

} // namespace

// The rows of a ListView: runs of bulk rows (a model's) or of items given as texts, and, once
// sorted, the order in which they are listed.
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
        m_sortKeys = {};
        endResetModel();
    }

    void appendItem(const QString &text, const QStringList &subItems) {
        beginInsertRows({}, m_rows, m_rows);
        if (m_runs.empty() || m_runs.back().model) m_runs.push_back({m_rows, 0, nullptr, -1, {}});
        m_runs.back().items.push_back(QStringList{text} + subItems);
        ++m_runs.back().count;
        appendToOrder(1);
        endInsertRows();
    }

    void appendModel(std::unique_ptr<const QAbstractItemModel> rows) {
        const int n = rows->rowCount();
        if (n == 0) return;
        beginInsertRows({}, m_rows, m_rows + n - 1);
        const int keysRole = rows->roleNames().key(QByteArrayLiteral("textKeys"), -1);
        m_runs.push_back({m_rows, n, std::move(rows), keysRole, {}});
        appendToOrder(n);
        endInsertRows();
    }

    // Text of a cell by listed row.
    // A stored line break is shown as a blank, so every row keeps to its one line.
    static QString oneLine(QString text) {
        if (text.contains(u'\n') || text.contains(u'\r')) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            text.replace(u'\n', u' ').replace(u'\r', u' ');
        }
        return text;
    }

    QString text(int row, int column) const {
        return storedText(m_order.empty() ? row : m_order[size_t(row)], column);
    }

    // Lists the rows ordered by the text of one column; equal texts keep their insertion order
    // in either direction. The column's ranks are kept until the rows change, so clicking the
    // same header again only lists them the other way round.
    void sortByText(int column, ListView::SortOrder order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<int> stored;
        stored.reserve(size_t(before.size()));
        for (const QModelIndex &i : before)
            stored.push_back(m_order.empty() ? i.row() : m_order[size_t(i.row())]);

        if (m_sortKeys.column != column) m_sortKeys = rankColumn(column);
        listByRank(order == ListView::Descending);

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
        if (role == Qt::DisplayRole) return oneLine(text(index.row(), index.column()));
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
        std::unique_ptr<const QAbstractItemModel> model; // null: a run of items
        int textKeysRole;                                // the model's, or -1
        std::vector<QStringList> items;

        QList<quint64> textKeys(int column) const {
            if (textKeysRole < 0) return {};
            QList<quint64> keys =
                model->headerData(column, Qt::Horizontal, textKeysRole).value<QList<quint64>>();
            return keys.size() == count ? keys : QList<quint64>();
        }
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

    // The rank of every stored row's text in one column, by stored row.
    struct SortKeys {
        int column = -1; // -1: none held
        TextRanks::Ranks ranks;
    };

    QString storedText(int row, int column) const {
        const auto run = std::upper_bound(m_runs.begin(), m_runs.end(), row,
                                          [](int r, const Run &x) { return r < x.first; }) -
                         1;
        return runText(*run, row - run->first, column);
    }

    static QString runText(const Run &run, int at, int column) {
        if (run.model) return run.model->index(at, column).data().toString();
        return run.items[size_t(at)].value(column);
    }

    SortKeys rankColumn(int column) const {
        TextRanks texts(m_rows);
        for (const Run &run : m_runs) {
            SeenKeys seen(run.textKeys(column));
            for (int at = 0; at < run.count; ++at) {
                if (const uint32_t *id = seen.find(at))
                    texts.addAgain(*id);
                else
                    seen.insert(at, texts.add(runText(run, at, column)));
            }
        }
        return {column, std::move(texts).ranks()};
    }

    // A counting sort of the stored rows by their ranks: stable, so equal texts stay in the order
    // they were added whichever way the ranks run.
    void listByRank(bool descending) {
        const TextRanks::Ranks &ranks = m_sortKeys.ranks;
        const auto rank = [&](int r) {
            const uint32_t k = ranks.byRow[size_t(r)];
            return descending ? ranks.count - 1 - k : k;
        };
        std::vector<int> start(size_t(ranks.count) + 1, 0);
        for (int r = 0; r < m_rows; ++r)
            ++start[rank(r) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        m_order.resize(size_t(m_rows));
        for (int r = 0; r < m_rows; ++r)
            m_order[size_t(start[rank(r)]++)] = r;
    }

    // A sorted list keeps a listed position for every stored row; new rows go last until the
    // next sort.
    void appendToOrder(int n) {
        m_sortKeys = {};
        if (!m_order.empty())
            for (int i = 0; i < n; ++i)
                m_order.push_back(m_rows + i);
        m_rows += n;
    }

    std::vector<Header> m_headers;
    std::vector<Run> m_runs;
    int m_rows = 0;
    std::vector<int> m_order; // listed row -> stored row; empty while unsorted
    SortKeys m_sortKeys;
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

void ListView::appendRows(std::unique_ptr<const QAbstractItemModel> rows) {
    const bool wasEmpty = count() == 0;
    m_model->appendModel(std::move(rows));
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
