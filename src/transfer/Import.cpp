/*
 * Copies the tables of a RowSource into an empty bank within one write transaction and reports the
 * outcome. copyInto matches the table names, then has a Copy read, convert, check and insert each
 * table, compare counts and money sums with what was stored, and only then commits. A bad value
 * does not throw: it joins report.problems, after which rows are still read and checked but no
 * longer inserted, and the transaction ends uncommitted. copyFile adds the making of the file and
 * its removal when nothing came in.
 */
#include "transfer/Import.h"

#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/LedgerVouchers.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "transfer/BankTables.h"
#include "transfer/Mapping.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <map>

namespace transfer {

namespace {

using data::ColumnType;
using data::Money;

// The codes that the file's unique indexes keep unique, and the automatic numbers.
bool isKey(const data::Table &table, const data::Column &column) {
    if (column.type == ColumnType::AutoNumber) return true;
    static const QHash<QString, QString> keys = {
        {QStringLiteral("tblCustomers"), "CustomerID"},
        {QStringLiteral("tblBalances"), "CustomerID"},
        {QStringLiteral("tblDeposits"), "TransactionID"},
        {QStringLiteral("tblWithdrawals"), "TransactionID"}};
    return keys.value(table.name) == column.name;
}

// A query's single value; throws data::DatabaseError.
QVariant scalar(data::Connection &db, const QString &sql) {
    // The query must yield a row, as a count or a sum without GROUP BY does even over an empty
    // table, since the result is dereferenced as it comes.
    return db.readRow(sql)->front();
}

// The automatic number is written as the rowid it is, on either engine; without one (a null)
// the statement leaves it out and the database numbers the row.
QString insertStatement(const data::Table &table, bool withAutoNumber) {
    QStringList names, marks;
    for (const data::Column &c : table.columns) {
        if (c.type == ColumnType::AutoNumber && !withAutoNumber) continue;
        names << (c.type == ColumnType::AutoNumber ? QStringLiteral("rowid") : c.name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table.name, names.join(u','), marks.join(u','));
}

int autoNumberColumn(const data::Table &table) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].type == ColumnType::AutoNumber) return int(i);
    return -1;
}

// Tally of one column's dates that lost their time of day. Only the first is kept as an example,
// so the column gets one notice however many rows had it.
struct TimeNote {
    qint64 count = 0;
    qint64 firstRow = 0;
    QString firstValue;
};

// An account type's yearly rate, which the program takes only zero or positive.
bool isInterestRate(const data::Table &table, const data::Column &column) {
    return table.name == QLatin1String("tblAccTypes") &&
           column.name == QLatin1String("InterestRate");
}

// One import: what was read, what is wrong, what was noticed.
class Copy {
public:
    // Source, destination and progress are kept by reference and must outlive the Copy.
    Copy(RowSource &source, data::Connection &destination, const CopyProgress &progress,
         bool recordsHistory)
        : m_source(source), m_destination(destination), m_progress(progress),
          m_recordsHistory(recordsHistory) {}

    // table() fills report.counts and m_sums, which verify() compares with the bank, and m_times
    // and m_twoDigitYears, which addNotices() turns into text; so it runs before them.
    void table(const QString &sourceName, const data::Table &table);
    void verify();
    void findBalances();
    void addNotices();
    // With the triggers off, the table's rows get their history rows.
    void recordHistory(const data::Table &table);
    // With every table's rows and history rows in, the indexes set aside for them are made.
    void finishBulk();

    ImportReport report;

private:
    // One entry here is enough to stop the import: inserting, finishing and committing all depend
    // on the list being empty. Row 0 stands for the table or column as a whole.
    void problem(const QString &table, qint64 row, const QString &column, const QString &text) {
        report.problems.push_back({table, row, column, text});
    }

    RowSource &m_source;
    data::Connection &m_destination;
    const CopyProgress &m_progress;
    // Held in 128 bits so that adding up qint64 amounts cannot overflow. The places of columns
    // that are not Money stay 0.
    std::map<QString, std::vector<__int128>> m_sums; // per table, per column
    // Keyed by table and column name, which is also the order the notices come out in.
    std::map<std::pair<QString, QString>, TimeNote> m_times;
    QStringList m_twoDigitYears; // each date read so, with the year chosen
    bool m_recordsHistory;
};

void Copy::recordHistory(const data::Table &table) {
    // With the triggers left on they write the history themselves, and doing it here too would
    // record the rows twice.
    if (m_recordsHistory) m_destination.recordBulkRows(table);
}

void Copy::finishBulk() {
    // Pointless once there is a problem, as the transaction will not be committed.
    if (!m_recordsHistory || !report.problems.empty()) return;
    try {
        m_destination.finishBulkRows();
    } catch (const data::Error &e) {
        problem(QString(), 0, QString(), e.message());
    }
}

// Maps the source's columns onto the table's, then streams the rows through conversion and checks
// into the insert statement. It reads on after a problem so that one run lists everything wrong
// with the table.
void Copy::table(const QString &sourceName, const data::Table &table) {
    const QStringList names = m_source.columnNames(sourceName);
    // For each bank column, its position in the source row, or -1. With bank columns A, B and
    // source columns B, X, A it becomes {2, 0}, and X only earns a notice.
    std::vector<int> from(table.columns.size(), -1);
    for (int j = 0; j < names.size(); ++j) {
        const int i = table.indexOf(names[j]);
        if (i < 0)
            report.notices << QStringLiteral("%1, coluna %2: não faz parte da tabela no Caixolo; "
                                             "não foi importada.")
                                  .arg(table.name, names[j]);
        else if (from[size_t(i)] >= 0)
            problem(table.name, 0, names[j], QStringLiteral("coluna repetida"));
        else
            from[size_t(i)] = j;
    }
    // A missing column is a problem, yet the rows are still read so that faults in the other
    // columns are listed too.
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i] < 0)
            problem(table.name, 0, table.columns[i].name,
                    QStringLiteral("a coluna não está na origem"));

    // Made at the first row that needs each.
    std::unique_ptr<data::Connection::RowWriter> insert, insertNumbered;
    const int autoNumber = autoNumberColumn(table);
    std::vector<__int128> &sums = m_sums[table.name];
    sums.assign(table.columns.size(), 0);
    // Key text to the row where it was first met.
    QHash<QString, qint64> seen;
    qint64 row = 0;
    QVariantList parameters;
    constexpr qint64 kProgressEvery = 4096;
    if (m_progress) m_progress(table.name, 0);
    m_source.readRows(sourceName, [&](const std::vector<Value> &values) {
        // Counted before any check, so rows are numbered from 1 and a rejected row counts as well.
        if (++row % kProgressEvery == 0 && m_progress) m_progress(table.name, row);
        parameters.clear();
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const data::Column &column = table.columns[i];
            if (from[i] < 0) {
                // A null holds the place, as the parameters must line up with the table's columns.
                parameters << QVariant();
                continue;
            }
            const Value &value = values[size_t(from[i])];
            Mapped m = mapValue(column, value);
            if (!m.problem.isEmpty()) {
                problem(table.name, row, column.name, m.problem);
                // This leaves the parameter list one short, which does no harm because the problem
                // just added keeps the row from reaching the insert.
                continue;
            }
            // A null rate reads as 0 here and passes.
            if (isInterestRate(table, column) && m.value.toDouble() < 0) {
                problem(table.name, row, column.name,
                        QStringLiteral("a taxa de juros %1 é negativa: as taxas devem ser zero "
                                       "ou positivas")
                            .arg(textOf(value)));
                continue;
            }
            if (m.twoDigitYear)
                m_twoDigitYears << QStringLiteral("%1, linha %2, coluna %3: %4 lida como %5.")
                                       .arg(table.name)
                                       .arg(row)
                                       .arg(column.name, textOf(value),
                                            m.value.toDate().toString(Qt::ISODate));
            if (m.timeDropped) {
                TimeNote &note = m_times[{table.name, column.name}];
                // The test sees the count before it is raised, so only the first such row is kept.
                if (note.count++ == 0) {
                    note.firstRow = row;
                    note.firstValue = textOf(value);
                }
            }
            if (isKey(table, column)) {
                if (m.value.isNull()) {
                    problem(table.name, row, column.name, QStringLiteral("falta o código"));
                } else {
                    const QString key = m.value.toString();
                    const auto it = seen.constFind(key);
                    // The first row stays in the hash: if rows 3, 7 and 9 share a code, both 7 and
                    // 9 are reported as repeating row 3.
                    if (it != seen.constEnd())
                        problem(
                            table.name, row, column.name,
                            QStringLiteral("o código %1 repete o da linha %2").arg(key).arg(*it));
                    else
                        seen.insert(key, row);
                }
            }
            // Summed from the converted value, before storage, so that verify() has something
            // independent to hold against the bank.
            if (column.type == ColumnType::Money && !m.value.isNull())
                sums[i] += m.value.value<Money>().tenThousandths();
            parameters << m.value;
        }
        // From the first problem on, in this table or an earlier one, rows are only checked. It
        // also keeps a parameter list cut short above from being used.
        if (!report.problems.empty()) return;
        try {
            const bool numbered = autoNumber >= 0 && parameters[autoNumber].isNull();
            auto &writer = numbered ? insertNumbered : insert;
            if (!writer) writer = m_destination.rowWriter(insertStatement(table, !numbered));
            if (numbered) parameters.removeAt(autoNumber);
            writer->add(parameters);
        } catch (const data::Error &e) {
            // A refusal by the database becomes a problem of this row instead of ending the import
            // with an exception.
            problem(table.name, row, QString(), e.message());
        }
    });
    try {
        for (const auto *writer : {&insert, &insertNumbered})
            if (*writer && report.problems.empty()) (*writer)->finish();
    } catch (const data::Error &e) {
        // An error at finish comes after the last row and has none to name, so it is put down to
        // the table.
        problem(table.name, 0, QString(), e.message());
    }
    if (report.problems.empty()) {
        m_destination.rowidsTaken(table.name);
        // Comes after the finish above, so that all the table's rows are in when their history is
        // made.
        recordHistory(table);
    }
    // These are the rows read, not the rows stored; verify() finds out whether the two agree.
    report.counts.push_back({table.name, row});
}

void Copy::verify() {
    // Covers the tables that went through table(), the only place that adds counts.
    for (const TableCount &count : report.counts) {
        const qint64 stored =
            scalar(m_destination, QStringLiteral("SELECT count(*) FROM %1").arg(count.table))
                .toLongLong();
        if (stored != count.rows)
            problem(count.table, 0, QString(),
                    QStringLiteral("%1 linhas lidas, %2 gravadas").arg(count.rows).arg(stored));
        const data::Table &table = data::schema::table(count.table);
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].type != ColumnType::Money) continue;
            // A sum over no rows is null in SQL; coalesce makes it the 0 that an empty table has
            // in m_sums.
            const qint64 sum = scalar(m_destination, QStringLiteral("SELECT coalesce(sum(%1), 0) "
                                                                    "FROM %2")
                                                         .arg(table.columns[i].name, table.name))
                                   .toLongLong();
            // Compared in 128 bits, because cutting the read sum down to 64 could make two
            // different sums look equal.
            if (__int128(sum) != m_sums[table.name][i])
                problem(table.name, 0, table.columns[i].name,
                        QStringLiteral("a soma gravada não é a soma lida"));
        }
    }
}

// Findings go to a list of their own and not to the problems, so they never hold back the commit.
void Copy::findBalances() {
    for (const books::Finding &f : books::checkBooks(m_destination))
        report.balanceFindings << f.toLine();
}

void Copy::addNotices() {
    if (!m_twoDigitYears.isEmpty())
        report.notices << QStringLiteral("%1 datas com o ano em dois algarismos foram lidas como "
                                         "o Jet as lê: 00 a 29 como 2000 a 2029, 30 a 99 como "
                                         "1930 a 1999:")
                              .arg(m_twoDigitYears.size())
                       << m_twoDigitYears;
    // One line per column that lost times, with the number of dates and the first as an example.
    for (const auto &[where, note] : m_times)
        report.notices << QStringLiteral("%1, coluna %2: %3 datas tinham hora do dia (a primeira "
                                         "na linha %4: %5); foi importada só a data.")
                              .arg(where.first, where.second)
                              .arg(note.count)
                              .arg(note.firstRow)
                              .arg(note.firstValue);
}

// The copy's rows written without the history triggers, where the engine can turn them off.
struct BulkWrite {
    // In the initialisers the name means the parameter, and on records whether the engine did turn
    // the triggers off.
    explicit BulkWrite(data::Connection &connection)
        : connection(connection), on(connection.beginBulkWrite()) {}
    // Ends only what was begun. It runs on a throw too, so the connection does not stay in bulk
    // mode.
    ~BulkWrite() {
        if (on) connection.endBulkWrite();
    }
    data::Connection &connection;
    const bool on;
};

} // namespace

// Leaves out the parts that are not set: a problem with neither table, row nor column, such as one
// from finishBulk(), is its text alone.
QString Problem::toString() const {
    QString where = table;
    if (row > 0) where += QStringLiteral(", linha %1").arg(row);
    if (!column.isEmpty()) where += QStringLiteral(", coluna %1").arg(column);
    return where.isEmpty() ? text : QStringLiteral("%1: %2").arg(where, text);
}

QStringList countLines(const std::vector<TableCount> &counts) {
    QStringList lines;
    for (const TableCount &c : counts)
        lines << QStringLiteral("%1: %2 linhas").arg(c.table).arg(c.rows);
    return lines;
}

QStringList summaryLines(const ImportReport &report, int findingsShown) {
    QStringList lines = report.warnings;
    lines << countLines(report.counts);
    const QStringList &findings = report.balanceFindings;
    if (findings.isEmpty()) {
        lines << QStringLiteral("Conferência de saldos: os saldos conferem, nada a apontar.");
    } else {
        lines << QStringLiteral("Conferência de saldos: %1 apontamentos nos livros copiados, que "
                                "foram copiados como estavam:")
                     .arg(findings.size());
        // A negative limit shows all findings. With 12 findings and a limit of 5, five lines
        // follow and the last says 7 more; a limit of 0 leaves the heading and the remainder.
        const qsizetype shown = findingsShown < 0 ? findings.size() : findingsShown;
        lines << findings.mid(0, shown);
        if (findings.size() > shown)
            lines << QStringLiteral("... e mais %1 (caixolo --check lista todos).")
                         .arg(findings.size() - shown);
    }
    return lines << report.notices;
}

ImportReport copyFile(RowSource &source, const QString &destination, const CopyProgress &progress) {
    // Asked before the bank is opened, since opening makes the file. One that was there before is
    // never removed.
    const bool created = !QFileInfo::exists(destination);
    auto removeCreated = [&] {
        if (!created) return;
        // The suffixes are those of SQLite's write-ahead log and its shared-memory file, which may
        // lie beside the bank.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(destination + QLatin1String(suffix));
    };
    ImportReport report;
    try {
        // Declared inside the try so that this hold on the connection is let go before
        // removeCreated deletes the file, whether the copy returns or throws.
        const std::shared_ptr<data::Connection> bank =
            data::Connection::open(destination, data::Connection::Statements::Long);
        report = copyInto(source, *bank, progress);
    } catch (...) {
        removeCreated();
        throw;
    }
    if (!report.imported()) removeCreated();
    return report;
}

ImportReport copyInto(RowSource &source, data::Connection &destination,
                      const CopyProgress &progress) {
    // The rows it writes are the import's in the history.
    const data::WriteContextScope importing(
        {QStringLiteral("caixolo"), QStringLiteral("importação")});
    // Looked at before the transaction begins, and any row in any bank table is enough to refuse.
    for (const BankTable &b : bankTables())
        if (const qint64 rows =
                scalar(destination, QStringLiteral("SELECT count(*) FROM %1").arg(b.table.name))
                    .toLongLong())
            throw data::Error(QStringLiteral("O banco de destino \"%1\" não está vazio (%2 tem %3 "
                                             "linhas): a cópia só se faz para um banco novo. "
                                             "Nada foi alterado.")
                                  .arg(destination.location(), b.table.name)
                                  .arg(rows));

    data::Connection::WriteTransaction transaction(destination);
    // Declared after the transaction and so destroyed before it: when an exception passes, bulk
    // mode ends first and the uncommitted transaction goes last.
    const BulkWrite bulk(destination);
    Copy copy(source, destination, progress, bulk.on);
    std::map<QString, QString> matched; // bank table -> source table
    for (const QString &name : source.tableNames()) {
        // The source's version table is skipped, as it describes the source and is no book.
        if (name.compare(data::schema::versionTable(), Qt::CaseInsensitive) == 0) continue;
        const data::Table *table = bankTable(name);
        if (!table && data::schema::isHistoryTable(name)) continue; // the source's own record
        if (!table)
            copy.report.problems.push_back(
                {name, 0, QString(),
                 QStringLiteral("tabela a mais: não é uma das tabelas do Caixolo")});
        else if (!matched.emplace(table->name, name).second)
            copy.report.problems.push_back(
                {name, 0, QString(), QStringLiteral("outra tabela da origem tem o mesmo nome")});
    }

    // Goes in the order of bankTables(), not the source's, so the counts and problems come out in
    // that order. A table that is not required may be missing without a word.
    for (const BankTable &b : bankTables()) {
        const auto it = matched.find(b.table.name);
        if (it != matched.end())
            copy.table(it->second, b.table);
        else if (b.required)
            copy.report.problems.push_back(
                {b.table.name, 0, QString(), QStringLiteral("a tabela não está na origem")});
    }
    // Books from before the ledger rows kept their vouchers get the link by their values.
    if (copy.report.imported() && !matched.count(QLatin1String(data::kLedgerVouchers))) {
        data::linkLedgerVouchers(destination);
        // These rows did not pass through Copy::table, so their history has to be made here. They
        // have no entry in the counts either, and verify() does not look at them.
        copy.recordHistory(data::schema::table(QLatin1String(data::kLedgerVouchers)));
    }
    copy.finishBulk();
    // Asked again because finishBulk() may have added a problem, and once more below because
    // verify() may.
    if (copy.report.imported()) copy.verify();
    if (copy.report.imported()) {
        // Runs before the commit, so an error thrown by the check still leaves the bank without
        // the copy.
        copy.findBalances();
        transaction.commit();
    } else {
        // The rows will not stay, so no count may claim they were imported.
        copy.report.counts.clear();
    }
    copy.addNotices();
    // Fetched last, because a source can add warnings while its rows are being read.
    copy.report.warnings = source.warnings();
    // A member of a local is not moved on return by itself; without the move the lists would be
    // copied.
    return std::move(copy.report);
}

} // namespace transfer
