#pragma once

#include "data/Keyset.h"
#include "data/RowWrite.h"
#include "data/Schema.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace data {

class Connection;
class RowBlock;

// The rows of one table a cursor opens on: those meeting the condition (every row when it is
// empty), its '?' marks bound to the parameters in order.
struct Query {
    QString table;
    QString condition;
    QVariantList parameters;
};

// A keyset cursor with optimistic updates over one table. It holds the rowids of its rows, read
// on first use and only as far as needed (the first and last rows and the count cost the same
// on any size of table), and reads a row's values when it stands on it.
class Cursor {
public:
    // Opens on every row of a table, or on the rows of the query, whose condition's '?' marks
    // take the parameters in order (text, whole numbers, QDate, Money). Rows come in insertion
    // order. Positioned on the first row. Throws data::Error for a table the schema does not
    // declare.
    static std::shared_ptr<Cursor> open(std::shared_ptr<Connection> connection,
                                        const QString &table);
    static std::shared_ptr<Cursor> open(std::shared_ptr<Connection> connection, const Query &query);
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    const Table &table() const { return *m_table; }
    const std::shared_ptr<Connection> &connection() const { return m_connection; }
    bool isOpen() const { return m_open; }

    bool bof();
    bool eof();
    int recordCount();
    // 1-based position of the current row; 0 when on no row.
    int absolutePosition();

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();

    // The current row's rowid (or the pending new row's -1), and a move back to a row by it.
    qint64 bookmark();
    bool moveToBookmark(qint64 key);

    // Typed value: QString (text, code), Money, QDate, double (number), qint64 (automatic
    // number); a null QVariant for NULL. Throws data::Error when on no row, ConversionError for
    // a Money column holding anything but a whole number (written by another program).
    QVariant value(const QString &column);
    // Display text: Money plain (a wrong-typed stored amount as it is stored), dates in the
    // regional short form, "" for NULL.
    QString text(const QString &column);
    bool isNull(const QString &column);

    // Converts by the column's type: a text for a Money, date or number column must read as one
    // (regional rules), else ConversionError names the column and the text. A null QVariant
    // stores NULL.
    void setValue(const QString &column, const QVariant &value);

    void addNew();
    // Writes the pending new row or the assignments to the current row. A row that someone else
    // changed or deleted since it was read is not overwritten: ConflictError.
    void update();
    void cancelUpdate();
    bool editPending() const { return m_adding || !m_assigned.empty(); }
    // Deletes the current row; the cursor then stands between its neighbours.
    void deleteCurrent();
    // Re-runs the source and stands on the first row.
    void requery();

    // What the cursor holds of its current row as read: its key and stored values, which a
    // write of the row as it was shown compares with the row as stored (data::updateRow).
    struct Held {
        std::optional<qint64> key; // none when on no row
        std::optional<std::vector<QVariant>> row;
    };
    Held held();
    void close();

    // Reads the given columns of the rows from the current one to the end into block, in one
    // pass, and leaves the cursor at EOF. When progress is given, it hears every thousand rows
    // or so how many have been read and how many rows the source holds.
    void readToEnd(const QStringList &columns, RowBlock &block,
                   const std::function<void(int done, int total)> &progress = {});

private:
    Cursor(std::shared_ptr<Connection> connection, const Table &table, QString condition,
           QVariantList parameters);
    void ensureOpen() const;
    void ensureKeys();
    // Starts a new keyset; its rows are read when first asked for.
    void startKeys();
    // Reads every key, keeping the cursor on the row it stands on.
    void loadAllKeys();
    // Reads every key when the row at index lies between the first and the last.
    void reach(qint64 index);
    void setPosition(qint64 index);
    const std::vector<QVariant> &row();
    // The stored form of column i of the current row, a pending assignment included.
    QVariant stored(int i);
    bool wrongTypedMoney(int i, const QVariant &stored) const;
    int columnIndex(const QString &column) const;
    QString whereClause() const;

    std::shared_ptr<Connection> m_connection;
    const Table *m_table;
    QString m_condition;
    QVariantList m_parameters;
    bool m_open = true;

    bool m_keysLoaded = false; // the keyset is started, so its rows are fixed
    Keyset m_keys{m_connection, m_table->name, m_condition, m_parameters};
    qint64 m_index = 0;          // -1 BOF, size() EOF
    bool m_onDeletedRow = false; // after deleteCurrent, m_index is the row that followed

    std::optional<std::vector<QVariant>> m_row; // stored values of the current row
    bool m_adding = false;
    qint64 m_indexBeforeAdd = 0;
    Assignments m_assigned; // pending assignments
};

} // namespace data
