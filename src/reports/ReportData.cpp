/*
 * Keeps rows as a list of blocks in order of arrival and answers for them by one running row
 * number, as printable text or as money. A background read only signals that rows have come; they
 * join the list when take() or wait() is called, through add() and append(), which also carries
 * the groups on. So the row count and the groups change only inside those calls, groupBy() and the
 * start of the read. A failed read is remembered and thrown by later calls.
 */
#include "reports/ReportData.h"

#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"

#include <QDate>
#include <QLocale>
#include <algorithm>

namespace reports {

// The first block is kept even when it has no rows, because column() looks names up in it.
ReportData::ReportData(data::RowBlock rows, std::vector<data::ColumnType> types)
    : m_types(std::move(types)) {
    m_blocks.push_back(std::move(rows));
    m_firstRows.push_back(0);
    m_rowCount = m_blocks.back().rowCount();
}

ReportData::ReportData(const QStringList &columns, std::vector<data::ColumnType> types)
    : ReportData(data::RowBlock(columns), std::move(types)) {}

// Ended explicitly, while the callback list and its mutex still exist, since the read's callback
// uses both.
ReportData::~ReportData() {
    m_read.reset(); // its thread tells of new rows until it ends
}

// The columns follow the table's order, not that of the fields. A field the table lacks is left
// out here without an error; column() throws when it is asked for.
std::shared_ptr<ReportData> ReportData::read(const data::Cursor &cursor, const QStringList &fields,
                                             int firstRows) {
    const data::Table &table = cursor.table();
    QStringList columns;
    std::vector<data::ColumnType> types;
    for (const data::Column &c : table.columns)
        if (fields.contains(c.name, Qt::CaseInsensitive)) {
            columns << c.name;
            types.push_back(c.type);
        }
    std::shared_ptr<ReportData> rows(new ReportData(columns, std::move(types)));
    rows->startRead(*cursor.connection(), {table.name, {}, {}, QStringLiteral("rowid"), {}},
                    columns, firstRows);
    return rows;
}

std::shared_ptr<ReportData> ReportData::read(const data::Connection &connection,
                                             data::BackgroundRead::Query query,
                                             const QStringList &columns,
                                             std::vector<data::ColumnType> types, int firstRows) {
    QStringList names;
    // Keeps the name a column is known by: "t.Price AS Total" gives "Total", and "Orders.City"
    // gives "City".
    for (const QString &c : columns)
        names << c.section(u' ', -1).section(u'.', -1);
    std::shared_ptr<ReportData> rows(new ReportData(names, std::move(types)));
    rows->startRead(connection, query, columns, firstRows);
    return rows;
}

void ReportData::startRead(const data::Connection &connection,
                           const data::BackgroundRead::Query &query, const QStringList &columns,
                           int firstRows) {
    // The callbacks run under the lock that setArrival() takes, so a listener removed from another
    // thread is not called once setArrival() has returned.
    m_read = std::make_unique<data::BackgroundRead>(connection, query, columns, firstRows, [this] {
        const std::lock_guard lock(m_arrivalMutex);
        for (const auto &[listener, arrival] : m_arrivals)
            arrival();
    });
    add(m_read->first());
}

// A listener has at most one callback: the old one is erased first, and an empty function only
// erases.
void ReportData::setArrival(const void *listener, std::function<void()> arrival) {
    const std::lock_guard lock(m_arrivalMutex);
    std::erase_if(m_arrivals, [&](const auto &a) { return a.first == listener; });
    if (arrival) m_arrivals.emplace_back(listener, std::move(arrival));
}

// The error is not cleared, so every later call throws it again. When the read has ended well, or
// there was none, this does nothing.
void ReportData::take() {
    if (!m_error.isEmpty()) throw data::DatabaseError(m_error);
    if (m_read) add(m_read->take());
}

void ReportData::wait() {
    if (!m_error.isEmpty()) throw data::DatabaseError(m_error);
    if (m_read) add(m_read->wait());
}

// The rows are moved out of the blocks, but the list of blocks keeps its length, so it can still
// tell at the end whether any came with the failure.
void ReportData::add(data::BackgroundRead::Arrived &&arrived) {
    for (data::RowBlock &rows : arrived.blocks)
        append(std::move(rows));
    m_rowsRead = arrived.rowsRead;
    m_rowsExpected = arrived.rowsExpected;
    if (!arrived.finished) return;
    m_read.reset();
    m_error = arrived.error;
    // The rows read before the failure can still be looked at; the next look tells it.
    if (!m_error.isEmpty() && arrived.blocks.empty()) throw data::DatabaseError(m_error);
}

// Empty blocks are dropped, so only the first can be empty. The groups are extended from the old
// row count, leaving earlier rows uncompared.
void ReportData::append(data::RowBlock rows) {
    if (rows.rowCount() == 0) return;
    const int from = m_rowCount;
    m_firstRows.push_back(m_rowCount);
    m_rowCount += rows.rowCount();
    m_blocks.push_back(std::move(rows));
    if (m_grouped) extendGroups(from);
}

// Finds the block and the row within it. With blocks starting at 0, 0 and 256, the first being
// empty, row 10 is row 10 of the second and row 300 is row 44 of the third. The row must be one
// already held.
ReportData::Stored ReportData::at(int row) const {
    // The last block that starts at or before the row: an empty first block holds none.
    const auto next = std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row);
    const size_t block = size_t(next - m_firstRows.begin()) - 1;
    return {&m_blocks[block], row - m_firstRows[block]};
}

// Nulls are compared apart from values, so a null does not join a zero or an empty text. With no
// group columns all rows are alike and form one group.
bool ReportData::sameGroup(Stored a, Stored b) const {
    for (int c : m_groupColumns)
        if (a.block->isNull(a.row, c) != b.block->isNull(b.row, c) ||
            a.block->integer(a.row, c) != b.block->integer(b.row, c) ||
            a.block->utf8(a.row, c) != b.block->utf8(b.row, c))
            return false;
    return true;
}

// Each row is compared only with the first of the current group, so equal rows must stand
// together: A A B A makes three groups, of 2, 1 and 1. A group may run on from one block into the
// next.
void ReportData::extendGroups(int from) {
    for (int r = from; r < rowCount(); ++r) {
        if (m_groups.empty() || !sameGroup(at(m_groups.back().first), at(r)))
            m_groups.push_back({r, 0});
        ++m_groups.back().count;
    }
}

// Groups the rows already held; setting m_grouped makes append() do the same for those still to
// come.
void ReportData::groupBy(const QStringList &fields) {
    m_groupColumns.clear();
    for (const QString &f : fields)
        m_groupColumns.push_back(column(f));
    m_groups.clear();
    m_grouped = true;
    extendGroups(0);
}

// Only the first block is asked, and the index is then used for every block, so all must have the
// same columns in the same order.
int ReportData::column(const QString &field) const {
    const int c = m_blocks.front().columnIndex(field);
    if (c < 0) throw data::Error(QStringLiteral("The report data has no field %1.").arg(field));
    return c;
}

bool ReportData::isNull(int row, int column) const {
    const Stored s = at(row);
    return s.block->isNull(s.row, column);
}

QString ReportData::text(int row, int column) const {
    const Stored s = at(row);
    const data::RowBlock &rows = *s.block;
    if (rows.isNull(s.row, column)) return {};
    switch (type(column)) {
    case data::ColumnType::Money:
        // A value another program stored in the wrong type is printed as it is stored.
        if (!rows.isInteger(s.row, column)) return rows.text(s.row, column);
        // Money is stored as whole ten-thousandths: 125000 is 12.5.
        return data::Money::fromTenThousandths(rows.integer(s.row, column)).toString();
    case data::ColumnType::Date: {
        const std::string_view iso = rows.utf8(s.row, column);
        const QLocale locale;
        // Remembers the last date formatted, so a run of equal dates is parsed once. The locale is
        // part of the test because the text depends on it.
        if (iso != m_lastIso || locale != m_lastLocale) {
            const QDate date = QDate::fromString(
                QString::fromLatin1(iso.data(), qsizetype(iso.size())), Qt::ISODate);
            m_lastDate = locale.toString(date, QLocale::ShortFormat);
            m_lastIso = iso;
            m_lastLocale = locale;
        }
        return m_lastDate;
    }
    case data::ColumnType::Number: {
        // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 prints as 0.3,
        // with the locale's decimal sign.
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(rows.real(s.row, column), 'g', 15);
    }
    default:
        return rows.text(s.row, column);
    }
}

data::Money ReportData::money(int row, int column) const {
    const Stored s = at(row);
    return data::Money::fromTenThousandths(s.block->integer(s.row, column));
}

} // namespace reports
