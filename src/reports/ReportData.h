#pragma once

#include "data/BackgroundRead.h"
#include "data/Money.h"
#include "data/RowBlock.h"
#include "data/Schema.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace data {
class Cursor;
}

namespace reports {

// The rows a report prints, optionally in groups: each group is a run of consecutive detail rows
// that share the group fields, which are read from its first row. The rows are either all there
// when it is made, or read in the background and appended in blocks as they are taken.
class ReportData {
public:
    struct Group {
        int first = 0;
        int count = 0;
    };

    // Every row, already read.
    ReportData(data::RowBlock rows, std::vector<data::ColumnType> types);
    ~ReportData();
    ReportData(const ReportData &) = delete;
    ReportData &operator=(const ReportData &) = delete;

    // The fields of the rows of the cursor's table (fields the table lacks are left out), in
    // insertion order, read on a connection of its own to the cursor's database, all from one
    // moment of the table: the first `firstRows` before it returns (none with 0), the rest on a
    // thread of its own, to be taken. Throws data::DatabaseError when the first rows cannot
    // be read.
    static std::shared_ptr<ReportData> read(const data::Cursor &cursor, const QStringList &fields,
                                            int firstRows);
    // The same for the query's rows, in its order, on a connection of its own to the
    // connection's database: the columns (expressions, each named by its last word) of those
    // types.
    static std::shared_ptr<ReportData> read(const data::Connection &connection,
                                            data::BackgroundRead::Query query,
                                            const QStringList &columns,
                                            std::vector<data::ColumnType> types, int firstRows);

    // Whether every row is in.
    bool isComplete() const { return !m_read && m_error.isEmpty(); }
    // Whether rows are still being read.
    bool isReading() const { return bool(m_read); }
    // Appends the rows read since the last look. Throws data::DatabaseError once the read has
    // failed, at the first look that brings no more rows: the rows are then never complete.
    void take();
    // The same, waiting until more has been read; at once when complete.
    void wait();
    // Rows read so far by the background read and how many it expects (for a progress).
    qint64 rowsRead() const { return m_rowsRead; }
    qint64 rowsExpected() const { return m_rowsExpected; }
    // Called on the read's thread each time more can be taken, for each listener that asked;
    // an empty function ends the listener's calls.
    void setArrival(const void *listener, std::function<void()> arrival);

    // Splits the rows into groups of consecutive rows with equal values in the fields; the rows
    // still to come join the last group or open new ones.
    void groupBy(const QStringList &fields);

    bool isGrouped() const { return m_grouped; }
    const std::vector<Group> &groups() const { return m_groups; }
    int rowCount() const { return m_rowCount; }

    // Index of the field (without case); throws data::Error when the data has no such field.
    int column(const QString &field) const;
    data::ColumnType type(int column) const { return m_types[size_t(column)]; }
    // The value's text: Money plain, dates in the regional short form, "" for null.
    QString text(int row, int column) const;
    data::Money money(int row, int column) const;
    bool isNull(int row, int column) const;

private:
    // A row where it is stored: its block and its row there.
    struct Stored {
        const data::RowBlock *block;
        int row;
    };
    ReportData(const QStringList &columns, std::vector<data::ColumnType> types);
    Stored at(int row) const;
    // Starts the read: its first rows in before it returns.
    void startRead(const data::Connection &connection, const data::BackgroundRead::Query &query,
                   const QStringList &columns, int firstRows);
    void append(data::RowBlock rows);
    void add(data::BackgroundRead::Arrived &&arrived);
    void extendGroups(int from);
    bool sameGroup(Stored a, Stored b) const;

    std::vector<data::RowBlock> m_blocks; // the rows in order, block after block
    std::vector<int> m_firstRows;         // the first row of each block
    int m_rowCount = 0;
    std::vector<data::ColumnType> m_types;
    bool m_grouped = false;
    std::vector<int> m_groupColumns;
    std::vector<Group> m_groups;
    qint64 m_rowsRead = 0;
    qint64 m_rowsExpected = 0;
    QString m_error; // why the background read failed
    std::mutex m_arrivalMutex;
    std::vector<std::pair<const void *, std::function<void()>>> m_arrivals;
    std::unique_ptr<data::BackgroundRead> m_read; // while rows are still to come
    // The last date shown, stored and as text in its locale: rows in date order repeat it.
    mutable std::string m_lastIso;
    mutable QLocale m_lastLocale;
    mutable QString m_lastDate;
};

} // namespace reports
