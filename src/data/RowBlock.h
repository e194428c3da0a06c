#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace data {

class Connection;

// Rows read in bulk into compact storage: one UTF-8 arena for all texts, one 64-bit slot per
// cell (a number in place, or where its text lies in the arena) and a kind byte per cell.
class RowBlock {
public:
    int rowCount() const { return m_columnCount ? int(m_cells.size() / m_columnCount) : 0; }
    int columnCount() const { return m_columnCount; }
    const QStringList &columnNames() const { return m_names; }
    int columnIndex(const QString &name) const; // without case, or -1

    bool isNull(int row, int column) const { return m_kinds[cell(row, column)] == Null; }
    // Integer cells (Money ten-thousandths, automatic numbers); 0 for null.
    qint64 integer(int row, int column) const;
    double real(int row, int column) const;
    // Text of a text cell, or the decimal digits of a number; "" for null.
    QString text(int row, int column) const;
    // The raw UTF-8 bytes of a text cell.
    std::string_view utf8(int row, int column) const;
    // The rowid read with each row, when the query asked for it as its first column.
    qint64 key(int row) const { return m_keys.empty() ? -1 : m_keys[size_t(row)]; }

    // Runs sql with the parameters and appends every row. When withKey is true the first result
    // column is the rowid, kept apart from the cells. Throws DatabaseError.
    void read(Connection &connection, const QString &sql, const QVariantList &parameters,
              bool withKey = false);
    void clear();
    // Approximate bytes held.
    size_t memoryUsage() const;

private:
    enum Kind : uint8_t { Null, Integer, Real, Text };
    size_t cell(int row, int column) const { return size_t(row) * m_columnCount + column; }

    int m_columnCount = 0;
    QStringList m_names;
    std::vector<qint64> m_cells; // integer, bit pattern of a real, or (offset << 24 | length)
    std::vector<uint8_t> m_kinds;
    std::vector<qint64> m_keys;
    std::string m_arena;
};

} // namespace data
