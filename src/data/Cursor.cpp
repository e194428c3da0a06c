/*
 * Walks the rows of one table by position over a list of rowids, and edits them one at a time.
 * Public calls that need a position go through ensureKeys, which refuses a closed cursor and
 * starts the key list on first use; row then reads the current row once and keeps it. Assignments
 * wait in m_assigned, apart from the values read, until update writes them in a transaction and
 * compares the row with those values. Every change of position goes through setPosition, which
 * drops the kept row and whatever was pending.
 */
#include "data/Cursor.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Money.h"
#include "data/RowBlock.h"
#include "data/RowWrite.h"

#include <QDate>
#include <QLocale>
#include <algorithm>

namespace data {

// The keyset's initialiser in the class reads the connection, table, condition and parameters from
// the members, not from these moved-from arguments, so those members must stay declared before it.
Cursor::Cursor(std::shared_ptr<Connection> connection, const Table &table, QString condition,
               QVariantList parameters)
    : m_connection(std::move(connection)), m_table(&table), m_condition(std::move(condition)),
      m_parameters(std::move(parameters)) {}

Cursor::~Cursor() = default;

std::shared_ptr<Cursor> Cursor::open(std::shared_ptr<Connection> connection, const QString &table) {
    return open(std::move(connection), Query{table, {}, {}});
}

std::shared_ptr<Cursor> Cursor::open(std::shared_ptr<Connection> connection, const Query &query) {
    return std::shared_ptr<Cursor>(new Cursor(std::move(connection), schema::table(query.table),
                                              query.condition, query.parameters));
}

void Cursor::ensureOpen() const {
    if (!m_open) throw Error(QStringLiteral("O cursor sobre %1 está fechado.").arg(m_table->name));
}

QString Cursor::whereClause() const {
    return m_condition.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(m_condition);
}

void Cursor::startKeys() {
    m_keys.restart();
    m_keysLoaded = true;
}

// The current row is found again by its key, since its index and the row count may differ once all
// keys are in. A cursor past the end stays past it: with 10 rows known and the index at 10,
// finding 12 moves the index to 12. Before the first row, -1 needs no change.
void Cursor::loadAllKeys() {
    if (m_keys.isComplete()) return;
    const qint64 count = qint64(m_keys.size());
    const bool onRow = m_index >= 0 && m_index < count;
    const qint64 key = onRow ? m_keys[size_t(m_index)] : 0;
    m_keys.loadAll();
    if (onRow)
        m_index = qint64(*m_keys.indexOf(key));
    else if (m_index >= count)
        m_index = qint64(m_keys.size());
}

void Cursor::reach(qint64 index) {
    // With 5 rows, indexes 1 to 3 load all the keys, while 0, 4 and the two ends (-1 and 5) do
    // not.
    if (index > 0 && index < qint64(m_keys.size()) - 1) loadAllKeys();
}

void Cursor::ensureKeys() {
    ensureOpen();
    if (!m_keysLoaded) startKeys();
}

// Unwritten assignments and a pending new row are discarded silently here, so a caller that wants
// them kept must call update before moving.
void Cursor::setPosition(qint64 index) {
    m_index = std::clamp<qint64>(index, -1, qint64(m_keys.size()));
    m_onDeletedRow = false;
    m_row.reset();
    m_assigned.clear();
    m_adding = false;
}

bool Cursor::bof() {
    ensureKeys();
    // On an empty set both bof and eof are true; while a new row is pending both are false.
    return !m_adding && (m_keys.empty() || m_index < 0);
}

bool Cursor::eof() {
    ensureKeys();
    return !m_adding && (m_keys.empty() || m_index >= qint64(m_keys.size()));
}

int Cursor::recordCount() {
    ensureKeys();
    return int(m_keys.size());
}

int Cursor::absolutePosition() {
    ensureKeys();
    if (m_adding || m_onDeletedRow || m_index < 0 || m_index >= qint64(m_keys.size())) return 0;
    return int(m_index + 1);
}

void Cursor::moveFirst() {
    ensureKeys();
    setPosition(m_keys.empty() ? -1 : 0);
}

void Cursor::moveLast() {
    ensureKeys();
    setPosition(qint64(m_keys.size()) - 1);
}

void Cursor::moveNext() {
    ensureKeys();
    if (m_adding) {
        // The pending row is abandoned and the move counts from where the cursor stood before
        // addNew.
        setPosition(m_indexBeforeAdd + 1);
        return;
    }
    if (m_onDeletedRow) {
        // The index already names the row that followed the deleted one, so the step consists of
        // clearing the deleted mark. After deleting index 2, next stays at 2 and previous goes to
        // 1. If the last row was deleted, this lands at EOF without throwing.
        setPosition(m_index);
        return;
    }
    if (m_index >= qint64(m_keys.size()))
        throw Error(QStringLiteral("O cursor já está após o último registro."));
    reach(m_index + 1);
    // The index is read again rather than saved before reach, which may have changed it while
    // loading the keys.
    setPosition(m_index + 1);
}

void Cursor::movePrevious() {
    ensureKeys();
    if (m_adding) {
        setPosition(m_indexBeforeAdd - 1);
        return;
    }
    if (m_index < 0) throw Error(QStringLiteral("O cursor já está antes do primeiro registro."));
    reach(m_index - 1);
    setPosition(m_index - 1);
}

qint64 Cursor::bookmark() {
    ensureKeys();
    // deleteCurrent relies on this negative value to recognise a pending new row.
    if (m_adding) return -1;
    if (m_onDeletedRow || m_index < 0 || m_index >= qint64(m_keys.size()))
        throw Error(QStringLiteral("Não há registro atual."));
    return m_keys[size_t(m_index)];
}

bool Cursor::moveToBookmark(qint64 key) {
    ensureKeys();
    // An inner key can be located only with the full list. When the key is not found, the cursor
    // stays on its row with its pending edits.
    if (!m_keys.isEdge(key)) loadAllKeys();
    const auto index = m_keys.indexOf(key);
    if (!index) return false;
    setPosition(qint64(*index));
    return true;
}

int Cursor::columnIndex(const QString &column) const {
    return data::columnIndex(*m_table, column);
}

const std::vector<QVariant> &Cursor::row() {
    ensureKeys();
    if (m_adding) {
        // A new row reads as all nulls, one for each column, until values are assigned.
        if (!m_row) m_row.emplace(m_table->columns.size());
        return *m_row;
    }
    if (m_onDeletedRow) throw Error(QStringLiteral("O registro atual foi excluído."));
    if (m_index < 0 || m_index >= qint64(m_keys.size()))
        throw Error(QStringLiteral("Não há registro atual."));
    if (m_row) return *m_row;
    // The row is fetched by rowid alone, without the condition, so one that has stopped meeting it
    // since the keys were read still shows. The columns come in the table's order, which lets
    // column indexes serve as indexes into the values.
    auto values = m_connection->readRow(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
            .arg(m_table->columnNames().join(QStringLiteral(", ")), m_table->name),
        {m_keys[size_t(m_index)]});
    if (!values) throw ConflictError(QStringLiteral("O registro foi excluído por outro usuário."));
    m_row = std::move(*values);
    return *m_row;
}

QVariant Cursor::stored(int i) {
    QVariant stored = row()[size_t(i)];
    // A pending value hides the one read, so callers see their own edits before update.
    for (const auto &[index, pending] : m_assigned)
        if (index == i) stored = pending;
    return stored;
}

bool Cursor::wrongTypedMoney(int i, const QVariant &stored) const {
    return m_table->columns[size_t(i)].type == ColumnType::Money && !stored.isNull() &&
           stored.metaType() != QMetaType::fromType<qint64>();
}

QVariant Cursor::value(const QString &column) {
    const int i = columnIndex(column);
    const QVariant stored = this->stored(i);
    if (stored.isNull()) return QVariant();
    if (wrongTypedMoney(i, stored))
        throw ConversionError(QStringLiteral("O valor gravado em %1 (\"%2\") não é um valor "
                                             "válido.")
                                  .arg(column, stored.toString()));
    switch (m_table->columns[size_t(i)].type) {
    case ColumnType::Money:
        // Money is stored as whole ten-thousandths: 125000 reads as 12.5.
        return QVariant::fromValue(Money::fromTenThousandths(stored.toLongLong()));
    case ColumnType::Date:
        return QDate::fromString(stored.toString(), Qt::ISODate);
    case ColumnType::Number:
        return stored.toDouble();
    case ColumnType::AutoNumber:
    case ColumnType::Whole:
        return stored.toLongLong();
    case ColumnType::Text:
    case ColumnType::Code:
        return stored.toString();
    }
    return stored;
}

QString Cursor::text(const QString &column) {
    const int i = columnIndex(column);
    // Checked before value is called, which would throw on such an amount; here it can still be
    // displayed.
    if (const QVariant raw = stored(i); wrongTypedMoney(i, raw)) return raw.toString();
    const QVariant v = value(column);
    if (v.isNull()) return {};
    switch (m_table->columns[size_t(columnIndex(column))].type) {
    case ColumnType::Money:
        return v.value<Money>().toString();
    case ColumnType::Date:
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    case ColumnType::Number: {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 shows as 0.3,
        // with the locale's decimal separator.
        return locale.toString(v.toDouble(), 'g', 15);
    }
    default:
        return v.toString();
    }
}

bool Cursor::isNull(const QString &column) {
    return stored(columnIndex(column)).isNull();
}

void Cursor::setValue(const QString &column, const QVariant &value) {
    const int i = columnIndex(column);
    row(); // the values the update will compare against are the ones read now
    // Conversion comes before m_assigned is touched, so a refused text leaves the earlier
    // assignments as they were.
    QVariant stored = storedForm(m_table->columns[size_t(i)], value);
    // One entry per column is kept; assigning again replaces the pending value.
    for (auto &[index, pending] : m_assigned)
        if (index == i) {
            pending = std::move(stored);
            return;
        }
    m_assigned.emplace_back(i, std::move(stored));
}

void Cursor::addNew() {
    ensureKeys();
    // Loading may shift the index, so it comes before the position to return to is saved.
    loadAllKeys();
    if (!m_adding) m_indexBeforeAdd = m_index;
    m_assigned.clear();
    m_row.reset();
    m_onDeletedRow = false;
    m_adding = true;
}

void Cursor::update() {
    ensureKeys();
    // An edit without assignments writes nothing, but a new row is inserted even when none of its
    // columns was set.
    if (!m_adding && m_assigned.empty()) return;
    Connection::WriteTransaction transaction(*m_connection);
    if (m_adding) {
        const qint64 key = insertRow(*m_connection, *m_table, m_assigned);
        // The commit comes before the key joins the list. If it throws, the cursor is still
        // adding, with its assignments intact.
        transaction.commit();
        setPosition(qint64(m_keys.insert(key)));
        return;
    }
    const std::vector<QVariant> original = row();
    try {
        updateRow(*m_connection, *m_table, m_keys[size_t(m_index)], original, m_assigned);
    } catch (const ConflictError &) {
        // After a conflict both the edits and the outdated values go, so the next access reads the
        // row as it now stands. Other errors keep the assignments pending.
        m_assigned.clear();
        m_row.reset();
        throw;
    }
    transaction.commit();
    m_assigned.clear();
    // The kept values predate the write, so the next access reads the row again.
    m_row.reset();
}

void Cursor::cancelUpdate() {
    if (m_adding) {
        const qint64 back = m_indexBeforeAdd;
        setPosition(back);
        return;
    }
    // The values read stay in m_row, so the row shows them again without another query.
    m_assigned.clear();
}

void Cursor::deleteCurrent() {
    const qint64 key = bookmark();
    if (key < 0) {
        cancelUpdate();
        return;
    }
    loadAllKeys();
    // The row goes from the database first; if that throws, the key list still holds it.
    deleteRow(*m_connection, *m_table, key);
    m_keys.erase(size_t(m_index));
    const qint64 index = m_index;
    setPosition(index);
    // Set last because setPosition clears it. Until the next move, reading a value throws,
    // although the index already names the following row.
    m_onDeletedRow = true;
}

void Cursor::requery() {
    ensureOpen();
    startKeys();
    setPosition(m_keys.empty() ? -1 : 0);
}

Cursor::Held Cursor::held() {
    ensureKeys();
    if (m_adding || m_onDeletedRow || m_index < 0 || m_index >= qint64(m_keys.size())) return {};
    return {m_keys[size_t(m_index)], row()};
}

void Cursor::close() {
    m_open = false;
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_keysLoaded = false;
    m_row.reset();
    m_assigned.clear();
    m_adding = false;
}

void Cursor::readToEnd(const QStringList &columns, RowBlock &block,
                       const std::function<void(int done, int total)> &progress) {
    ensureOpen();
    QStringList names;
    // Looking each name up yields the spelling the schema declares.
    for (const QString &c : columns)
        names << m_table->columns[size_t(columnIndex(c))].name;
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2")
                               .arg(names.join(QStringLiteral(", ")), m_table->name);
    // The total is counted only for a read long enough to report.
    std::optional<int> total;
    RowBlock::Progress report;
    if (progress)
        report = [&](int done) {
            if (!total) {
                RowBlock count;
                count.read(
                    *m_connection,
                    QStringLiteral("SELECT count(*) FROM %1%2").arg(m_table->name, whereClause()),
                    m_parameters);
                total = int(count.integer(0, 0));
            }
            progress(done, *total);
        };
    if (!m_keysLoaded) {
        // One pass reads the rows and the keyset together.
        const int before = block.rowCount();
        block.read(*m_connection, select + whereClause(), m_parameters, true, report);
        // The query has no ORDER BY, so the new rows are put in rowid order here. Rows already in
        // the block are left out: with 100 there and 40 read, rows 100 to 139 are sorted and give
        // the 40 keys.
        block.sortByKeys(before);
        m_keys.clear();
        m_keys.reserve(size_t(block.rowCount() - before));
        for (int r = before; r < block.rowCount(); ++r)
            m_keys.push_back(block.key(r));
        // Keys that were not yet started mean the cursor has not moved, so reading from the first
        // row is right.
        m_keysLoaded = true;
    } else if (!m_adding && m_index < qint64(m_keys.size()) && !m_keys.empty()) {
        const qint64 from = m_index < 0 ? 0 : m_index;
        QVariantList parameters = m_parameters;
        // The bounds go after the condition's own parameters, matching the order of the marks. The
        // last known key as upper bound leaves out rows added later with larger rowids.
        parameters << m_keys[size_t(from)] << m_keys.back();
        const QString condition =
            m_condition.isEmpty()
                ? QStringLiteral(" WHERE rowid BETWEEN ? AND ?")
                : QStringLiteral(" WHERE (%1) AND rowid BETWEEN ? AND ?").arg(m_condition);
        block.read(*m_connection, select + condition + QStringLiteral(" ORDER BY rowid"),
                   parameters, true, report);
    }
    setPosition(qint64(m_keys.size()));
}

} // namespace data
