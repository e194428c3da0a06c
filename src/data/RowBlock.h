#pragma once

#include "data/ChunkedVector.h"
#include "data/TextArena.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace data {

class Connection;

// Rows read in bulk into compact storage, column by column: whole numbers in 4 bytes (8 once a
// value needs them), reals in 8, texts as 4-byte offsets into one arena where a text that keeps
// coming back in its column is held once, and a null bitmap for a column that has nulls.
class RowBlock {
    class Column;

public:
    // Told every few thousand rows how many the current read has appended so far.
    using Progress = std::function<void(int rowsRead)>;
    static constexpr int kProgressRows = 1024;

    RowBlock();
    // An empty block of these columns, for rows appended one by one.
    explicit RowBlock(const QStringList &columnNames);
    ~RowBlock();
    RowBlock(RowBlock &&) noexcept;
    RowBlock &operator=(RowBlock &&) noexcept;

    int rowCount() const { return m_rows; }
    int columnCount() const { return int(m_names.size()); }
    const QStringList &columnNames() const { return m_names; }
    int columnIndex(const QString &name) const; // without case, or -1

    bool isNull(int row, int column) const;
    // True when the cell holds a whole number (as Money and automatic numbers are stored).
    bool isInteger(int row, int column) const;
    // Integer cells (Money ten-thousandths, automatic numbers); 0 for null.
    qint64 integer(int row, int column) const;
    double real(int row, int column) const;
    // Text of a text cell, or the decimal digits of a number; "" for null.
    QString text(int row, int column) const;
    // The cell as stored: qint64, double, QString, or null.
    QVariant value(int row, int column) const;
    // The raw UTF-8 bytes of a text cell.
    std::string_view utf8(int row, int column) const;
    // Where a text cell's text is held, as a number from 1: cells of equal numbers hold equal
    // texts; 0 for other cells.
    quint64 textId(int row, int column) const;
    // True when a text that keeps coming back in the column is mostly held once, so that cells
    // of equal texts mostly have equal textId().
    bool sharesTexts(int column) const;
    // The rowid read with each row, when the query asked for it as its first column.
    qint64 key(int row) const;

    // Appends rows cell by cell, in the order of the columns, as an engine reads them. Unless
    // finished, it keeps only the rows the block held before when it goes.
    class Appender {
    public:
        Appender(RowBlock &block, bool withKey, Progress progress);
        ~Appender();
        Appender(const Appender &) = delete;
        Appender &operator=(const Appender &) = delete;
        bool withKey() const { return m_withKey; }
        // The names of the result's columns, the key's left out. Throws DatabaseError when the
        // block already holds rows of other columns.
        void start(const QStringList &names);
        void key(qint64 key);
        void integer(qint64 v);
        void real(double v);
        void text(std::string_view utf8);
        void null();
        void endRow();
        void finish();

    private:
        Column &cell();
        RowBlock &m_block;
        bool m_withKey;
        Progress m_progress;
        int m_before;
        int m_cell = 0;
        bool m_finished = false;
    };

    // Runs sql with the parameters and appends every row. When withKey is true the first result
    // column is the rowid, kept apart from the cells. Throws DatabaseError, and then keeps only
    // the rows it held before.
    void read(Connection &connection, const QString &sql, const QVariantList &parameters,
              bool withKey = false, const Progress &progress = {});
    // Appends one row: a value per column, whole numbers (int, qint64), null, or else its text.
    void append(const QVariantList &cells);
    // Puts the rows from `first` on in the order of their keys; a read whose plan does not
    // follow the rowids is ordered here more cheaply than by SQLite's sorter.
    void sortByKeys(int first);
    void clear();
    // Bytes held.
    size_t memoryUsage() const;

private:
    int m_rows = 0;
    QStringList m_names;
    std::vector<Column> m_columns;
    std::unique_ptr<Column> m_keys; // null unless the rows were read with their rowids
    TextArena m_arena;
};

} // namespace data
