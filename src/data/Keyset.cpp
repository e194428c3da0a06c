/*
 * Answers a cursor's questions about its rowids in two stages. At first bounds() supplies the
 * count and the two edge rowids from one cached statement; a question about anything between them
 * makes loadAll read the whole list into m_all, and m_complete then sends later questions there.
 * insert and erase work on the full list, so they load it first. restart drops both stages. The
 * lookups are binary searches, so m_all has to stay in ascending order.
 */
#include "data/Keyset.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/RowBlock.h"

#include <algorithm>

namespace data {

// Only references are kept, so a condition or connection the owner changes is used by the next
// statement. The cached answers still belong to the old source until restart().
Keyset::Keyset(const std::shared_ptr<Connection> &connection, const QString &table,
               const QString &condition, const QVariantList &parameters)
    : m_connection(connection), m_table(table), m_condition(condition), m_parameters(parameters) {}

void Keyset::restart() {
    m_complete = false;
    m_all.clear();
    m_bounds.reset();
}

QString Keyset::where(const QString &extra) const {
    QStringList terms;
    if (!extra.isEmpty()) terms << extra;
    // The parentheses keep an OR inside the condition from splitting the AND with `extra`. The
    // extra term stands first, so its '?' takes the first parameter, as loadAll passes it.
    if (!m_condition.isEmpty()) terms << QStringLiteral("(%1)").arg(m_condition);
    return terms.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

const Keyset::Bounds &Keyset::bounds() {
    if (m_bounds) return *m_bounds;
    // One statement, so the three agree; count(*) alone counts an index without reading rows.
    const QString from = QStringLiteral(" FROM %1%2").arg(m_table, where({}));
    QVariantList parameters;
    // The condition appears three times in the statement, so its values are given three times: two
    // parameters become six.
    for (int i = 0; i < 3; ++i)
        parameters << m_parameters;
    const auto row = m_connection->readRow(
        QStringLiteral("SELECT (SELECT count(*)%1), (SELECT min(rowid)%1), (SELECT max(rowid)%1)")
            .arg(from),
        parameters);
    Bounds b;
    // With no rows the count is 0 and the null edges read as 0, so only the count tells that the
    // source is empty.
    if (row) {
        b.count = size_t((*row)[0].toLongLong());
        b.first = (*row)[1].toLongLong();
        b.last = (*row)[2].toLongLong();
    }
    m_bounds = b;
    return *m_bounds;
}

void Keyset::loadAll() {
    if (m_complete) return;
    const Bounds b = bounds();
    m_all.clear();
    if (b.count > 0) {
        m_all.reserve(b.count);
        QVariantList parameters{b.last};
        parameters << m_parameters;
        RowBlock keys;
        keys.read(*m_connection,
                  QStringLiteral("SELECT rowid FROM %1%2 ORDER BY rowid")
                      .arg(m_table, where(QStringLiteral("rowid <= ?"))),
                  parameters, true);
        for (int r = 0; r < keys.rowCount(); ++r)
            m_all.push_back(keys.key(r));
        // If the bounds were 3 and 9 and row 9 was deleted since, the read gives 3, 5, 7 and 9 is
        // put back at the end. Deleted rows between the edges stay out, so size() may now be
        // smaller than the count given before.
        for (const qint64 edge : {b.first, b.last})
            if (const auto at = std::lower_bound(m_all.begin(), m_all.end(), edge);
                at == m_all.end() || *at != edge)
                m_all.insert(at, edge);
    }
    m_complete = true;
}

size_t Keyset::size() {
    return m_complete ? m_all.size() : bounds().count;
}

qint64 Keyset::operator[](size_t index) {
    if (m_complete) return m_all[index];
    const Bounds &b = bounds();
    if (index == 0) return b.first;
    if (index + 1 == b.count) return b.last;
    loadAll();
    // An index that was valid against the earlier count can lie past the list when rows between
    // the edges were deleted before loadAll read it.
    if (index >= m_all.size()) throw Error(QStringLiteral("Não há registro atual."));
    return m_all[index];
}

bool Keyset::isEdge(qint64 key) {
    return !empty() && (key == (*this)[0] || key == back());
}

std::optional<size_t> Keyset::indexOf(qint64 key) {
    // After this line an incomplete keyset means that the key is one of the two edges, so the next
    // line needs no search. With a single row both edges are equal and the answer is 0.
    if (!m_complete && !isEdge(key)) loadAll();
    if (!m_complete) return key == (*this)[0] ? 0 : size() - 1;
    const auto at = std::lower_bound(m_all.begin(), m_all.end(), key);
    if (at == m_all.end() || *at != key) return std::nullopt;
    return size_t(at - m_all.begin());
}

size_t Keyset::insert(qint64 key) {
    loadAll();
    const auto at = std::lower_bound(m_all.begin(), m_all.end(), key);
    const size_t index = size_t(at - m_all.begin());
    m_all.insert(at, key);
    return index;
}

void Keyset::erase(size_t index) {
    loadAll();
    m_all.erase(m_all.begin() + qint64(index));
}

// Marked complete so that the rowids pushed next are taken as the whole list. They have to be
// pushed in ascending order.
void Keyset::clear() {
    m_all.clear();
    m_bounds.reset();
    m_complete = true;
}

} // namespace data
