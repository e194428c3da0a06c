#include "data/RowBlock.h"

#include "data/Connection.h"
#include "data/Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <sqlite3.h>

namespace data {

namespace {

// The texts a column saw last, by a hash of their bytes, so that a text that keeps coming back
// is stored once. A column whose first few thousand texts hardly repeat stops looking.
class TextRepeats {
public:
    uint32_t add(std::string_view text, TextArena &arena) {
        if (!m_looking) return arena.add(text);
        if (m_slots.empty()) m_slots.resize(kSlots);
        const uint64_t h = hash(text);
        Slot &slot = m_slots[h >> (64 - kSlotBits)];
        const uint32_t tag = uint32_t(h) | 1;
        ++m_lookups;
        if (slot.tag == tag && arena.at(slot.offset) == text) {
            ++m_hits;
            return slot.offset;
        }
        if (m_lookups == kTrial && m_hits < kTrial / 4) {
            m_looking = false;
            m_slots = {};
        }
        const uint32_t offset = arena.add(text);
        if (m_looking) slot = {tag, offset};
        return offset;
    }

private:
    struct Slot {
        uint32_t tag = 0; // 0: empty
        uint32_t offset = 0;
    };
    static constexpr unsigned kSlotBits = 13;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    static constexpr int kTrial = 4096;

    // The length and the first and last eight bytes: enough to tell the texts of a column apart.
    static uint64_t hash(std::string_view s) {
        uint64_t a = 0, b = 0;
        if (s.size() >= 8) {
            std::memcpy(&a, s.data(), 8);
            std::memcpy(&b, s.data() + s.size() - 8, 8);
        } else {
            std::memcpy(&a, s.data(), s.size());
        }
        const uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ s.size();
        return (h ^ (h >> 32)) * 0xD6E8FEB86659FD93ull;
    }

    std::vector<Slot> m_slots;
    int m_lookups = 0;
    int m_hits = 0;
    bool m_looking = true;
};

} // namespace

// One column's cells. Every cell of a column usually has the same kind (or is null), so the
// kind is kept once; a column that mixes kinds keeps a kind byte per cell instead.
class RowBlock::Column {
public:
    enum Kind : uint8_t { Null, Integer, Real, Text, Mixed };

    // The cell is read through its value, which unlike the column calls takes no lock and
    // checks no error for each question: the statement is stepped on this thread only.
    void append(sqlite3_value *value, int row, TextArena &arena) {
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            putInteger(sqlite3_value_int64(value), row);
            break;
        case SQLITE_FLOAT:
            put(Real, std::bit_cast<qint64>(sqlite3_value_double(value)), row);
            break;
        case SQLITE_NULL:
            putNull(row);
            break;
        default: {
            const char *p = reinterpret_cast<const char *>(sqlite3_value_text(value));
            putText(std::string_view(p ? p : "", size_t(sqlite3_value_bytes(value))), row, arena);
        }
        }
    }

    void putText(std::string_view text, int row, TextArena &arena) {
        const uint32_t offset = m_repeats.add(text, arena);
        if (m_kind == Text)
            m_narrow.push_back(offset);
        else
            put(Text, offset, row);
    }

    void putInteger(qint64 v, int row) {
        if (m_kind == Integer && !m_isWide && v == qint32(v))
            m_narrow.push_back(uint32_t(qint32(v)));
        else
            put(Integer, v, row);
    }

    void putNull(int row) {
        const size_t word = size_t(row) >> 6;
        if (m_nulls.size() <= word) m_nulls.resize(word + 1, 0);
        m_nulls[word] |= uint64_t(1) << (row & 63);
        if (m_kind == Mixed) m_kinds.push_back(Null);
        if (m_kind != Null) pushSlot(0);
    }

    // Appends row r of other, a column of the same block.
    void appendCellOf(const Column &other, int r, int row) {
        const Kind kind = other.kindAt(r);
        if (kind == Null)
            putNull(row);
        else if (kind == Integer)
            putInteger(other.slot(r), row);
        else
            put(kind, other.slot(r), row);
    }
    // The same cells in another order: row i of the result is row order[i] of this.
    Column reordered(const std::vector<int> &order) {
        Column c;
        for (size_t i = 0; i < order.size(); ++i)
            c.appendCellOf(*this, order[i], int(i));
        c.m_repeats = std::move(m_repeats);
        c.trim();
        return c;
    }

    bool isNull(int row) const {
        const size_t word = size_t(row) >> 6;
        return word < m_nulls.size() && (m_nulls[word] >> (row & 63) & 1);
    }
    Kind kindAt(int row) const {
        if (isNull(row)) return Null;
        return m_kind == Mixed ? Kind(m_kinds[size_t(row)]) : m_kind;
    }
    // The whole number, the bits of the real, or the text's arena offset.
    qint64 slot(int row) const {
        if (inNarrow()) {
            const uint32_t v = m_narrow[size_t(row)];
            return m_kind == Integer ? qint64(qint32(v)) : qint64(v);
        }
        return m_kind == Null ? 0 : m_wide[size_t(row)];
    }

    void truncate(int rows) {
        m_narrow.truncate(size_t(rows));
        m_wide.truncate(size_t(rows));
        m_kinds.truncate(size_t(rows));
        const size_t words = (size_t(rows) + 63) >> 6;
        if (m_nulls.size() >= words) {
            m_nulls.resize(words);
            if (rows & 63) m_nulls.back() &= (uint64_t(1) << (rows & 63)) - 1;
        }
    }
    void trim() {
        m_narrow.trim();
        m_wide.trim();
        m_kinds.trim();
        m_nulls.shrink_to_fit();
    }
    size_t bytes() const {
        return m_narrow.bytes() + m_wide.bytes() + m_kinds.bytes() +
               m_nulls.capacity() * sizeof(uint64_t);
    }

private:
    bool inNarrow() const { return m_kind == Text || (m_kind == Integer && !m_isWide); }

    void pushSlot(qint64 v) {
        if (inNarrow())
            m_narrow.push_back(uint32_t(v));
        else
            m_wide.push_back(v);
    }

    // Appends a non-null cell of the kind, changing how the column is held when it must.
    void put(Kind kind, qint64 v, int row) {
        if (m_kind == Null) {
            m_kind = kind;
            for (int r = 0; r < row; ++r)
                pushSlot(0);
        } else if (m_kind != kind && m_kind != Mixed) {
            becomeMixed(row);
        }
        if (m_kind == Mixed) m_kinds.push_back(kind);
        if (m_kind == Integer && !m_isWide && v != qint32(v)) widen(row);
        pushSlot(v);
    }

    void widen(int rows) {
        for (int r = 0; r < rows; ++r)
            m_wide.push_back(qint64(qint32(m_narrow[size_t(r)])));
        m_narrow.clear();
        m_isWide = true;
    }

    void becomeMixed(int rows) {
        ChunkedVector<qint64> wide;
        for (int r = 0; r < rows; ++r) {
            m_kinds.push_back(kindAt(r));
            wide.push_back(slot(r));
        }
        m_wide = std::move(wide);
        m_narrow.clear();
        m_kind = Mixed;
    }

    Kind m_kind = Null; // of every non-null cell; Null while there is none
    bool m_isWide = false;
    ChunkedVector<uint32_t> m_narrow; // whole numbers that fit 32 bits, or text offsets
    ChunkedVector<qint64> m_wide;     // other whole numbers, reals, every cell of a mixed column
    ChunkedVector<uint8_t> m_kinds;   // a mixed column's kind of each cell
    std::vector<uint64_t> m_nulls;    // a bit per row, up to the last null
    TextRepeats m_repeats;
};

RowBlock::RowBlock() = default;
RowBlock::RowBlock(const QStringList &columnNames)
    : m_names(columnNames), m_columns(size_t(columnNames.size())) {}
RowBlock::~RowBlock() = default;
RowBlock::RowBlock(RowBlock &&) noexcept = default;
RowBlock &RowBlock::operator=(RowBlock &&) noexcept = default;

int RowBlock::columnIndex(const QString &name) const {
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool RowBlock::isNull(int row, int column) const {
    return m_columns[size_t(column)].isNull(row);
}

bool RowBlock::isInteger(int row, int column) const {
    return m_columns[size_t(column)].kindAt(row) == Column::Integer;
}

qint64 RowBlock::integer(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    switch (c.kindAt(row)) {
    case Column::Integer:
        return c.slot(row);
    case Column::Real:
        return qint64(std::bit_cast<double>(c.slot(row)));
    default:
        return 0;
    }
}

double RowBlock::real(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    switch (c.kindAt(row)) {
    case Column::Integer:
        return double(c.slot(row));
    case Column::Real:
        return std::bit_cast<double>(c.slot(row));
    default:
        return 0;
    }
}

std::string_view RowBlock::utf8(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    if (c.kindAt(row) != Column::Text) return {};
    return m_arena.at(uint32_t(c.slot(row)));
}

QString RowBlock::text(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    switch (c.kindAt(row)) {
    case Column::Integer:
        return QString::number(c.slot(row));
    case Column::Real:
        return QString::number(std::bit_cast<double>(c.slot(row)), 'g', 15);
    case Column::Text: {
        const std::string_view v = m_arena.at(uint32_t(c.slot(row)));
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    default:
        return {};
    }
}

void RowBlock::append(const QVariantList &cells) {
    if (cells.size() != columnCount())
        throw DatabaseError(QStringLiteral("A linha não tem as colunas do bloco."));
    if (m_keys) m_keys->putNull(m_rows);
    for (int i = 0; i < columnCount(); ++i) {
        const QVariant &v = cells[i];
        Column &c = m_columns[size_t(i)];
        if (v.isNull())
            c.putNull(m_rows);
        else if (v.metaType() == QMetaType::fromType<qint64>() ||
                 v.metaType() == QMetaType::fromType<int>())
            c.putInteger(v.toLongLong(), m_rows);
        else
            c.putText(v.toString().toStdString(), m_rows, m_arena);
    }
    ++m_rows;
}

qint64 RowBlock::key(int row) const {
    return m_keys && !m_keys->isNull(row) ? m_keys->slot(row) : -1;
}

void RowBlock::read(Connection &connection, const QString &sql, const QVariantList &parameters,
                    bool withKey, const Progress &progress) {
    const Connection::StatementUse use(connection, sql);
    Connection::bind(use.get(), parameters);
    if (!read(use.get(), withKey, progress))
        connection.fail(QStringLiteral("O banco de dados não pôde ser lido"));
}

bool RowBlock::read(sqlite3_stmt *stmt, bool withKey, const Progress &progress) {
    const int first = withKey ? 1 : 0;
    const int columns = sqlite3_column_count(stmt) - first;
    if (m_names.isEmpty() && m_rows == 0) {
        for (int i = 0; i < columns; ++i)
            m_names << QString::fromUtf8(sqlite3_column_name(stmt, i + first));
        m_columns.resize(size_t(columns));
    } else if (columns != columnCount()) {
        throw DatabaseError(QStringLiteral("A consulta não tem as colunas das linhas já lidas: %1")
                                .arg(QString::fromUtf8(sqlite3_sql(stmt))));
    }
    if (withKey && !m_keys) {
        m_keys = std::make_unique<Column>();
        for (int r = 0; r < m_rows; ++r)
            m_keys->putNull(r);
    }

    const int before = m_rows;
    const auto keepOnlyBefore = [&] {
        for (Column &c : m_columns)
            c.truncate(before);
        if (m_keys) m_keys->truncate(before);
        m_rows = before;
    };
    int rc;
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (withKey)
                m_keys->putInteger(sqlite3_column_int64(stmt, 0), m_rows);
            else if (m_keys)
                m_keys->putNull(m_rows);
            for (int i = 0; i < columns; ++i)
                m_columns[size_t(i)].append(sqlite3_column_value(stmt, i + first), m_rows, m_arena);
            ++m_rows;
            if (progress && (m_rows - before) % kProgressRows == 0) progress(m_rows - before);
        }
    } catch (...) {
        keepOnlyBefore();
        throw;
    }
    if (rc != SQLITE_DONE) {
        keepOnlyBefore();
        return false;
    }
    for (Column &c : m_columns)
        c.trim();
    if (m_keys) m_keys->trim();
    m_arena.trim();
    return true;
}

void RowBlock::sortByKeys(int first) {
    if (!m_keys) return;
    bool sorted = true;
    for (int r = first + 1; r < m_rows && sorted; ++r)
        sorted = m_keys->slot(r - 1) < m_keys->slot(r);
    if (sorted) return;
    std::vector<int> order(static_cast<size_t>(m_rows));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin() + first, order.end(),
              [&](int a, int b) { return m_keys->slot(a) < m_keys->slot(b); });
    for (Column &c : m_columns)
        c = c.reordered(order);
    *m_keys = m_keys->reordered(order);
}

void RowBlock::clear() {
    m_rows = 0;
    m_names.clear();
    m_columns.clear();
    m_keys.reset();
    m_arena.clear();
}

size_t RowBlock::memoryUsage() const {
    size_t n = m_arena.bytes() + (m_keys ? m_keys->bytes() : 0);
    for (const Column &c : m_columns)
        n += c.bytes();
    return n;
}

} // namespace data
