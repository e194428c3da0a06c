#include "data/RowBlock.h"

#include "data/Connection.h"

#include <bit>
#include <sqlite3.h>

namespace data {

int RowBlock::columnIndex(const QString &name) const {
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

qint64 RowBlock::integer(int row, int column) const {
    const size_t c = cell(row, column);
    switch (m_kinds[c]) {
    case Integer:
        return m_cells[c];
    case Real:
        return qint64(std::bit_cast<double>(m_cells[c]));
    default:
        return 0;
    }
}

double RowBlock::real(int row, int column) const {
    const size_t c = cell(row, column);
    switch (m_kinds[c]) {
    case Integer:
        return double(m_cells[c]);
    case Real:
        return std::bit_cast<double>(m_cells[c]);
    default:
        return 0;
    }
}

std::string_view RowBlock::utf8(int row, int column) const {
    const size_t c = cell(row, column);
    if (m_kinds[c] != Text) return {};
    const quint64 v = quint64(m_cells[c]);
    return std::string_view(m_arena.data() + (v >> 24), size_t(v & 0xffffff));
}

QString RowBlock::text(int row, int column) const {
    const size_t c = cell(row, column);
    switch (m_kinds[c]) {
    case Integer:
        return QString::number(m_cells[c]);
    case Real:
        return QString::number(std::bit_cast<double>(m_cells[c]), 'g', 15);
    case Text: {
        const std::string_view v = utf8(row, column);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    default:
        return {};
    }
}

void RowBlock::read(Connection &connection, const QString &sql, const QVariantList &parameters,
                    bool withKey) {
    sqlite3 *db = connection.handle();
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8Sql = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8Sql.constData(), int(utf8Sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
        connection.fail(QStringLiteral("O banco de dados recusou a consulta"));
    struct Finalizer {
        sqlite3_stmt *s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{stmt};
    Connection::bind(stmt, parameters);

    const int first = withKey ? 1 : 0;
    const int columns = sqlite3_column_count(stmt) - first;
    if (m_columnCount == 0) {
        m_columnCount = columns;
        m_names.clear();
        for (int i = 0; i < columns; ++i)
            m_names << QString::fromUtf8(sqlite3_column_name(stmt, i + first));
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (withKey) m_keys.push_back(sqlite3_column_int64(stmt, 0));
        for (int i = first; i < columns + first; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                m_cells.push_back(sqlite3_column_int64(stmt, i));
                m_kinds.push_back(Integer);
                break;
            case SQLITE_FLOAT:
                m_cells.push_back(std::bit_cast<qint64>(sqlite3_column_double(stmt, i)));
                m_kinds.push_back(Real);
                break;
            case SQLITE_NULL:
                m_cells.push_back(0);
                m_kinds.push_back(Null);
                break;
            default: {
                const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                const size_t n = size_t(sqlite3_column_bytes(stmt, i)) & 0xffffff;
                m_cells.push_back(qint64((quint64(m_arena.size()) << 24) | n));
                m_arena.append(p, n);
                m_kinds.push_back(Text);
            }
            }
        }
    }
    if (rc != SQLITE_DONE) connection.fail(QStringLiteral("O banco de dados não pôde ser lido"));
}

void RowBlock::clear() {
    m_columnCount = 0;
    m_names.clear();
    m_cells.clear();
    m_kinds.clear();
    m_keys.clear();
    m_arena.clear();
}

size_t RowBlock::memoryUsage() const {
    return m_cells.capacity() * sizeof(qint64) + m_kinds.capacity() +
           m_keys.capacity() * sizeof(qint64) + m_arena.capacity();
}

} // namespace data
