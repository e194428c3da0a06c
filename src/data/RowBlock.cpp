#include "data/RowBlock.h"

#include "data/Connection.h"
#include "data/Errors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace data {

namespace {

// The texts a column saw last, by a hash of their bytes, so that a text that keeps coming back
// is stored once. A column whose first few thousand texts hardly repeat stops looking.
class TextRepeats {
public:
    // False once the column stopped looking.
    bool looking() const { return m_looking; }

    uint32_t add(std::string_view text, TextArena &arena) {
        if (!m_looking) return arena.add(text);
        if (m_slots.empty()) m_slots.resize(kSlots);
        const uint64_t h = hash(text);
        // The top 13 bits of the hash choose the slot and the low 32 become the tag, with its
        // lowest bit set so that it can't equal the 0 of an empty slot.
        Slot &slot = m_slots[h >> (64 - kSlotBits)];
        const uint32_t tag = uint32_t(h) | 1;
        ++m_lookups;
        // The tag only spares most comparisons; the bytes decide, so two texts with the same hash
        // are never taken for one another.
        if (slot.tag == tag && arena.at(slot.offset) == text) {
            ++m_hits;
            return slot.offset;
        }
        // Judged once, when the 4096th lookup is a miss: with fewer than 1024 hits by then, the
        // table is given up and its memory released.
        if (m_lookups == kTrial && m_hits < kTrial / 4) {
            m_looking = false;
            m_slots = {};
        }
        const uint32_t offset = arena.add(text);
        // Giving up has just freed the slots, so the reference taken above may be written through
        // only while still looking.
        if (m_looking) slot = {tag, offset};
        return offset;
    }

private:
    struct Slot {
        uint32_t tag = 0; // 0: empty
        uint32_t offset = 0;
    };
    // 8192 slots of 8 bytes make 64 KiB for each column that is still looking; they are allocated
    // at its first text.
    static constexpr unsigned kSlotBits = 13;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    static constexpr int kTrial = 4096;

    // The length and the first and last eight bytes: enough to tell the texts of a column apart.
    static uint64_t hash(std::string_view s) {
        // Texts under 8 bytes are padded with zeros, and the length mixed in below tells apart
        // those that differ only in trailing zero bytes. Long texts that differ only in the middle
        // share a slot and displace each other, which costs repeats but not correctness.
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

    void putText(std::string_view text, int row, TextArena &arena) {
        const uint32_t offset = m_repeats.add(text, arena);
        if (m_kind == Text)
            m_narrow.push_back(offset);
        else
            put(Text, offset, row);
    }

    void putReal(double v, int row) { put(Real, std::bit_cast<qint64>(v), row); }

    // The short path takes a value that survives the cast to 32 bits in a column still held
    // narrow; the first value, a wide one or a change of kind goes through put.
    void putInteger(qint64 v, int row) {
        if (m_kind == Integer && !m_isWide && v == qint32(v))
            m_narrow.push_back(uint32_t(qint32(v)));
        else
            put(Integer, v, row);
    }

    void putNull(int row) {
        // Row 70, for example, is bit 6 of word 1.
        const size_t word = size_t(row) >> 6;
        if (m_nulls.size() <= word) m_nulls.resize(word + 1, 0);
        m_nulls[word] |= uint64_t(1) << (row & 63);
        if (m_kind == Mixed) m_kinds.push_back(Null);
        // While the column has only nulls no slots are stored; put fills them in when the first
        // value comes. After that a null takes a slot of 0, to keep slots in step with rows.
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
        // The copied cells keep their arena offsets, so the remembered texts stay valid and later
        // appends can go on sharing them.
        c.m_repeats = std::move(m_repeats);
        c.trim();
        return c;
    }

    // True when a text that keeps coming back is mostly held once.
    bool sharesTexts() const { return (m_kind == Text || m_kind == Mixed) && m_repeats.looking(); }

    bool isNull(int row) const {
        const size_t word = size_t(row) >> 6;
        // The bitmap ends at the last null, so a row beyond it is not null.
        return word < m_nulls.size() && (m_nulls[word] >> (row & 63) & 1);
    }
    Kind kindAt(int row) const {
        // Nulls come first: in a column of one kind, a null's slot would otherwise pass for a 0 of
        // that kind.
        if (isNull(row)) return Null;
        return m_kind == Mixed ? Kind(m_kinds[size_t(row)]) : m_kind;
    }
    // The whole number, the bits of the real, or the text's arena offset.
    qint64 slot(int row) const {
        if (inNarrow()) {
            const uint32_t v = m_narrow[size_t(row)];
            // Whole numbers get their sign back, while offsets are widened unsigned, so that one
            // past 2^31 does not turn negative.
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
            // Clears the bits of dropped rows in the last word kept, or a later value in such a
            // row would read as null. Cutting to 70 rows keeps 2 words and, in the second, the
            // bits of rows 64 to 69.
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
        // The first value settles the kind, and the null rows before it get their slots now: a 5
        // in row 3 after three nulls is stored behind three zeros.
        if (m_kind == Null) {
            m_kind = kind;
            for (int r = 0; r < row; ++r)
                pushSlot(0);
        } else if (m_kind != kind && m_kind != Mixed) {
            becomeMixed(row);
        }
        if (m_kind == Mixed) m_kinds.push_back(kind);
        // Earlier numbers move to 64 bits before the new one is added: with 3 stored, 2147483648
        // first copies the 3 to the wide store and then follows it there.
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
        // Built apart because slot may still be reading m_wide, and the kind changes last because
        // kindAt and slot depend on the old one.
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

// These are defined here because the vector and the pointer of Column need its full definition,
// which the header does not have.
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
        // The fraction is cut off towards zero: 2.9 gives 2 and -2.9 gives -2.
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

quint64 RowBlock::textId(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    return c.kindAt(row) == Column::Text ? quint64(c.slot(row)) + 1 : 0;
}

bool RowBlock::sharesTexts(int column) const {
    return m_columns[size_t(column)].sharesTexts();
}

std::string_view RowBlock::utf8(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    // Numbers give an empty view here, whereas text writes out their digits.
    if (c.kindAt(row) != Column::Text) return {};
    return m_arena.at(uint32_t(c.slot(row)));
}

QString RowBlock::text(int row, int column) const {
    const Column &c = m_columns[size_t(column)];
    switch (c.kindAt(row)) {
    case Column::Integer:
        return QString::number(c.slot(row));
    case Column::Real:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as "0.3".
        return QString::number(std::bit_cast<double>(c.slot(row)), 'g', 15);
    case Column::Text: {
        const std::string_view v = m_arena.at(uint32_t(c.slot(row)));
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    default:
        return {};
    }
}

QVariant RowBlock::value(int row, int column) const {
    switch (m_columns[size_t(column)].kindAt(row)) {
    case Column::Integer:
        return integer(row, column);
    case Column::Real:
        return real(row, column);
    case Column::Text:
        return text(row, column);
    default:
        return {};
    }
}

void RowBlock::append(const QVariantList &cells) {
    if (cells.size() != columnCount())
        throw DatabaseError(QStringLiteral("A linha não tem as colunas do bloco."));
    // A row added this way has no rowid, but the key column must still advance; key then answers
    // -1 for it.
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

RowBlock::Appender::Appender(RowBlock &block, bool withKey, Progress progress)
    : m_block(block), m_withKey(withKey), m_progress(std::move(progress)), m_before(block.m_rows) {}

RowBlock::Appender::~Appender() {
    if (m_finished) return;
    // Cells of a row that never reached endRow go too. The arena is not cut back, so offsets
    // remembered for repeated texts still hold; column names set by start also stay.
    for (Column &c : m_block.m_columns)
        c.truncate(m_before);
    if (m_block.m_keys) m_block.m_keys->truncate(m_before);
    m_block.m_rows = m_before;
}

void RowBlock::Appender::start(const QStringList &names) {
    RowBlock &b = m_block;
    if (b.m_names.isEmpty() && b.m_rows == 0) {
        b.m_names = names;
        b.m_columns.resize(size_t(names.size()));
    } else if (names.size() != b.columnCount()) {
        throw DatabaseError(QStringLiteral("A consulta não tem as colunas das linhas já lidas: %1")
                                .arg(names.join(QStringLiteral(", "))));
    }
    if (m_withKey && !b.m_keys) {
        b.m_keys = std::make_unique<Column>();
        // Rows read earlier without keys get null ones, so that the new keys line up with their
        // rows.
        for (int r = 0; r < b.m_rows; ++r)
            b.m_keys->putNull(r);
    }
}

RowBlock::Column &RowBlock::Appender::cell() {
    return m_block.m_columns[size_t(m_cell++)];
}

void RowBlock::Appender::key(qint64 key) {
    // Needs start to have run with withKey, which creates the key column; it does not move the
    // cell position.
    m_block.m_keys->putInteger(key, m_block.m_rows);
}

void RowBlock::Appender::integer(qint64 v) {
    const int row = m_block.m_rows;
    cell().putInteger(v, row);
}

void RowBlock::Appender::real(double v) {
    const int row = m_block.m_rows;
    cell().putReal(v, row);
}

void RowBlock::Appender::text(std::string_view utf8) {
    const int row = m_block.m_rows;
    cell().putText(utf8, row, m_block.m_arena);
}

void RowBlock::Appender::null() {
    const int row = m_block.m_rows;
    cell().putNull(row);
}

void RowBlock::Appender::endRow() {
    RowBlock &b = m_block;
    // A read without keys into a block that has them leaves a null key for each row.
    if (!m_withKey && b.m_keys) b.m_keys->putNull(b.m_rows);
    m_cell = 0;
    ++b.m_rows;
    // Counts this read's rows only, after the row is in: the calls come at 1024, 2048 and so on,
    // and a shorter read makes none.
    if (m_progress && (b.m_rows - m_before) % kProgressRows == 0) m_progress(b.m_rows - m_before);
}

void RowBlock::Appender::finish() {
    for (Column &c : m_block.m_columns)
        c.trim();
    if (m_block.m_keys) m_block.m_keys->trim();
    m_block.m_arena.trim();
    m_finished = true;
}

void RowBlock::read(Connection &connection, const QString &sql, const QVariantList &parameters,
                    bool withKey, const Progress &progress) {
    Appender rows(*this, withKey, progress);
    // If this throws, the appender's destructor drops the rows added so far.
    connection.readRows(sql, parameters, rows);
    rows.finish();
}

void RowBlock::sortByKeys(int first) {
    if (!m_keys) return;
    bool sorted = true;
    // Equal neighbours count as out of order, and a null key compares as 0.
    for (int r = first + 1; r < m_rows && sorted; ++r)
        sorted = m_keys->slot(r - 1) < m_keys->slot(r);
    if (sorted) return;
    std::vector<int> order(static_cast<size_t>(m_rows));
    // Rows before `first` keep their places. With first = 2 and keys 10, 20, 7, 5 the order
    // becomes 0, 1, 3, 2.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin() + first, order.end(),
              [&](int a, int b) { return m_keys->slot(a) < m_keys->slot(b); });
    for (Column &c : m_columns)
        c = c.reordered(order);
    *m_keys = m_keys->reordered(order);
}

void RowBlock::clear() {
    m_rows = 0;
    // Without names or rows, the next read may bring different columns. The columns and the arena
    // must be emptied together, since text cells and remembered repeats are offsets into it.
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
