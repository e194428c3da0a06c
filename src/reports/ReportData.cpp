#include "reports/ReportData.h"

#include "data/Cursor.h"
#include "data/Errors.h"
#include "toolkit/Progress.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

namespace reports {

ReportData::ReportData(data::RowBlock rows, std::vector<data::ColumnType> types)
    : m_rows(std::move(rows)), m_types(std::move(types)) {}

ReportData ReportData::fromCursor(const data::Cursor &cursor, const QStringList &fields,
                                  toolkit::Progress &progress) {
    const data::Table &table = cursor.table();
    QStringList columns;
    std::vector<data::ColumnType> types;
    for (const data::Column &c : table.columns)
        if (fields.contains(c.name, Qt::CaseInsensitive)) {
            columns << c.name;
            types.push_back(c.type);
        }
    data::Connection &connection = *cursor.connection();
    data::RowBlock count;
    count.read(connection, QStringLiteral("SELECT count(*) FROM %1").arg(table.name), {});
    progress.stage(QStringLiteral("Lendo os dados do relatório..."),
                   int(std::min<qint64>(count.integer(0, 0), std::numeric_limits<int>::max())));
    // One statement, so the report sees the table as it stood at one moment.
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                  .arg(columns.join(QStringLiteral(", ")), table.name),
              {}, false, [&](int read) { progress.advance(read); });
    return ReportData(std::move(rows), std::move(types));
}

void ReportData::sortBy(const QString &field) {
    const int c = column(field);
    struct Key {
        bool present;
        qint64 number;
        std::string_view text;
        bool operator<(const Key &o) const {
            return std::tie(present, number, text) < std::tie(o.present, o.number, o.text);
        }
    };
    std::vector<Key> keys;
    keys.reserve(size_t(rowCount()));
    for (int r = 0; r < rowCount(); ++r)
        keys.push_back({!m_rows.isNull(r, c), m_rows.integer(r, c), m_rows.utf8(r, c)});
    m_order.resize(keys.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (!std::is_sorted(keys.begin(), keys.end())) // a ledger is mostly written in date order
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
}

void ReportData::groupBy(const QStringList &fields) {
    std::vector<int> columns;
    for (const QString &f : fields)
        columns.push_back(column(f));
    auto sameGroup = [&](int first, int row) {
        const int a = at(first), b = at(row);
        for (int c : columns)
            if (m_rows.isNull(a, c) != m_rows.isNull(b, c) ||
                m_rows.integer(a, c) != m_rows.integer(b, c) ||
                m_rows.utf8(a, c) != m_rows.utf8(b, c))
                return false;
        return true;
    };
    m_groups.clear();
    for (int r = 0; r < rowCount(); ++r) {
        if (m_groups.empty() || !sameGroup(m_groups.back().first, r)) m_groups.push_back({r, 0});
        ++m_groups.back().count;
    }
    m_grouped = true;
}

int ReportData::column(const QString &field) const {
    const int c = m_rows.columnIndex(field);
    if (c < 0) throw data::Error(QStringLiteral("The report data has no field %1.").arg(field));
    return c;
}

QString ReportData::text(int row, int column) const {
    if (isNull(row, column)) return {};
    const int stored = at(row);
    switch (type(column)) {
    case data::ColumnType::Money:
        // A value another program stored in the wrong type is printed as it is stored.
        if (!m_rows.isInteger(stored, column)) return m_rows.text(stored, column);
        return money(row, column).toString();
    case data::ColumnType::Date: {
        const std::string_view iso = m_rows.utf8(stored, column);
        const QLocale locale;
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
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(m_rows.real(stored, column), 'g', 15);
    }
    default:
        return m_rows.text(stored, column);
    }
}

data::Money ReportData::money(int row, int column) const {
    return data::Money::fromTenThousandths(m_rows.integer(at(row), column));
}

} // namespace reports
