#pragma once

#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <vector>

namespace data {

class Connection;

// The rowids of a cursor's rows in ascending order, read only as far as they are asked for. The
// count and the first and last rowids come together in one statement that walks no row; every
// rowid is read only when a row between the first and the last is wanted. The rows are those of
// that first statement: a row written later by anyone else has a larger rowid and stays out.
class Keyset {
public:
    // The source: its table and, when not empty, the condition whose '?' take the parameters.
    // All are the owner's and must outlive the keyset.
    Keyset(const std::shared_ptr<Connection> &connection, const QString &table,
           const QString &condition, const QVariantList &parameters);

    // Starts again: the next question reads the table as it is then.
    void restart();
    bool isComplete() const { return m_complete; }
    // Reads every rowid. The first and last ones already given stay in, even when someone else
    // has deleted their rows since, so that a cursor standing on one keeps standing on it.
    void loadAll();

    size_t size();
    bool empty() { return size() == 0; }
    // The first and the last are answered without reading the others.
    qint64 operator[](size_t index);
    qint64 back() { return (*this)[size() - 1]; }
    // The place of a rowid; without reading every rowid only for the first and the last.
    std::optional<size_t> indexOf(qint64 key);
    bool isEdge(qint64 key);

    // Changes, on a keyset read in full.
    size_t insert(qint64 key);
    void erase(size_t index);

    // Filling from a read made elsewhere: clear() leaves it complete and empty.
    void clear();
    void reserve(size_t n) { m_all.reserve(n); }
    void push_back(qint64 key) { m_all.push_back(key); }
    void shrink_to_fit() { m_all.shrink_to_fit(); }

private:
    struct Bounds {
        size_t count = 0;
        qint64 first = 0;
        qint64 last = 0;
    };
    const Bounds &bounds();
    QString where(const QString &extra) const;

    const std::shared_ptr<Connection> &m_connection;
    const QString &m_table;
    const QString &m_condition;
    const QVariantList &m_parameters;

    bool m_complete = false;
    std::vector<qint64> m_all;
    std::optional<Bounds> m_bounds;
};

} // namespace data
