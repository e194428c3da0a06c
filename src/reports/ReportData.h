#pragma once

#include "data/Money.h"
#include "data/RowBlock.h"
#include "data/Schema.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace data {
class Cursor;
}
namespace toolkit {
class Progress;
}

namespace reports {

// The rows a report prints, read in one bulk read, optionally in groups: each group is a run of
// consecutive detail rows that share the group fields, which are read from its first row.
class ReportData {
public:
    struct Group {
        int first = 0;
        int count = 0;
    };

    ReportData() = default;
    ReportData(data::RowBlock rows, std::vector<data::ColumnType> types);

    // The fields of the rows of the cursor's table from the first (fields the table lacks are
    // left out), read in insertion order through readers of their own on the cursor's
    // connection, so the cursor's position and pending edits stay as they are. One statement
    // reads them all, stepping the progress.
    static ReportData fromCursor(const data::Cursor &cursor, const QStringList &fields,
                                 toolkit::Progress &progress);

    // Orders the rows by the field's stored value, rows with equal values as they were.
    void sortBy(const QString &field);
    // Splits the rows into groups of consecutive rows with equal values in the fields.
    void groupBy(const QStringList &fields);

    bool isGrouped() const { return m_grouped; }
    const std::vector<Group> &groups() const { return m_groups; }
    int rowCount() const { return m_rows.rowCount(); }

    // Index of the field (without case); throws data::Error when the data has no such field.
    int column(const QString &field) const;
    data::ColumnType type(int column) const { return m_types[size_t(column)]; }
    // The value's text: Money plain, dates in the regional short form, "" for null.
    QString text(int row, int column) const;
    data::Money money(int row, int column) const;
    bool isNull(int row, int column) const { return m_rows.isNull(at(row), column); }

private:
    int at(int row) const { return m_order.empty() ? row : m_order[size_t(row)]; }

    data::RowBlock m_rows;
    std::vector<int> m_order; // row -> row of m_rows, once sorted
    std::vector<data::ColumnType> m_types;
    bool m_grouped = false;
    std::vector<Group> m_groups;
    // The last date shown, stored and as text in its locale: rows in date order repeat it.
    mutable std::string m_lastIso;
    mutable QLocale m_lastLocale;
    mutable QString m_lastDate;
};

} // namespace reports
