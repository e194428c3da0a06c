/*
 * Writes each bank table to a CSV file of its own, in the machine or the spreadsheet style.
 * exportCsv holds one read snapshot while writeTable reads a table page by page into a RowBlock
 * and hands its cells to appendCell. That function has two paths, a direct one from the block's
 * bytes and numbers and a slower one through CellStyle::cell, and for a machine-style value both
 * must give the same text. The output gathers in one buffer that is emptied into the file as it
 * grows, and the file takes its final name only at commit.
 */
#include "transfer/CsvExport.h"

#include "data/Connection.h"
#include "data/Money.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "transfer/BankTables.h"
#include "transfer/Csv.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QSqlError>
#include <algorithm>
#include <limits>
#include <string>

namespace transfer {

namespace {

using data::ColumnType;

// The cells' forms of a style.
class CellStyle {
public:
    explicit CellStyle(CsvStyle style) : m_spreadsheet(style == CsvStyle::Spreadsheet) {
        // Without this the locale would group thousands in a Number cell, and the group mark could
        // be the field separator itself.
        m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    }

    bool spreadsheet() const { return m_spreadsheet; }
    // A decimal comma would split an unquoted 10,50 into two fields, so the separator gives way to
    // ";" there.
    char separator() const {
        return m_spreadsheet && m_locale.decimalPoint() == QLatin1String(",") ? ';' : ',';
    }
    QByteArray start() const { return m_spreadsheet ? QByteArray("\xEF\xBB\xBF") : QByteArray(); }

    // Expects a value that is not null, since appendCell leaves nulls out before it. Money comes
    // in as a whole number of ten-thousandths, a date as ISO text.
    QString cell(const data::Column &column, const QVariant &v) const {
        switch (column.type) {
        case ColumnType::Money:
            if (m_spreadsheet) return fixedAmount(v.toLongLong());
            return data::Money::fromTenThousandths(v.toLongLong()).toString(QLocale::c());
        case ColumnType::Number:
            return (m_spreadsheet ? m_locale : QLocale::c())
                .toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case ColumnType::Date:
            if (m_spreadsheet)
                return m_locale.toString(QDate::fromString(v.toString(), Qt::ISODate),
                                         QLocale::ShortFormat);
            return v.toString();
        default:
            return v.toString();
        }
    }

private:
    // Two places, or four where the value has them: 10101,00 and 10,1010 in Brazil.
    QString fixedAmount(qint64 units) const {
        // Negated as unsigned, because the lowest qint64 has no positive counterpart and negating
        // it signed would overflow.
        const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
        // Padded to four digits so that leading zeros survive: 105 units give "0105". For 105000
        // units the places are "5000", and as 105000 % 100 is 0 only "50" is kept, giving 10,50.
        const QString places = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
        const QString text = QString::number(magnitude / 10000) + m_locale.decimalPoint() +
                             (units % 100 != 0 ? places : places.left(2));
        return units < 0 ? m_locale.negativeSign() + text : text;
    }

    bool m_spreadsheet;
    QLocale m_locale;
};

// Appends the digits of a whole number.
void appendWhole(QByteArray &record, qint64 value) {
    // Room for the 19 digits of a qint64 and a sign. The digits are filled in from the end
    // backwards, as the division yields the last one first.
    char digits[24];
    char *end = digits + sizeof digits, *at = end;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    // Tested after the first digit, so zero still writes "0".
    do {
        *--at = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    record.append(at, end - at);
}

// Appends an amount in ten-thousandths as Money::toString(QLocale::c()) writes it: "-12.3456",
// "12.5", "10".
void appendAmount(QByteArray &record, qint64 units) {
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    // The sign is written apart from the whole part, which is 0 for -5000 units and could not
    // carry it: "-0.5".
    if (units < 0) record += '-';
    appendWhole(record, qint64(magnitude / data::Money::Scale));
    quint64 fraction = magnitude % data::Money::Scale;
    if (fraction == 0) return;
    int places = 4;
    // Drops trailing zeros and counts the places left: 125000 units leave the fraction 5000, which
    // becomes 5 with one place, ".5". For 123 units nothing is dropped, and the loop below fills
    // four places with the leading zero, ".0123".
    for (; fraction % 10 == 0; fraction /= 10)
        --places;
    char text[4];
    for (int i = places - 1; i >= 0; --i, fraction /= 10)
        text[i] = char('0' + fraction % 10);
    record += '.';
    record.append(text, places);
}

// Appends stored UTF-8 as a QString of it would come out: ASCII as it is, anything else through
// QString, which mends bytes that are not UTF-8.
void appendText(QByteArray &record, std::string_view utf8, bool quoted) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        appendCsvField(record, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), quoted);
        return;
    }
    if (!quoted) {
        record.append(utf8.data(), qsizetype(utf8.size()));
        return;
    }
    record += '"';
    // Copies the stretch up to each quote and doubles the quote, so a"b becomes "a""b". When none
    // is left, npos is larger than the size and std::min takes the rest of the text.
    for (size_t from = 0;;) {
        const size_t quote = utf8.find('"', from);
        record.append(utf8.data() + from, qsizetype(std::min(quote, utf8.size()) - from));
        if (quote == std::string_view::npos) break;
        record += "\"\"";
        from = quote + 1;
    }
    record += '"';
}

// Appends a cell read into the block. The machine style's usual cells are written from the
// block's own bytes and numbers; any other goes through CellStyle::cell as a QVariant.
void appendCell(QByteArray &record, const CellStyle &style, const data::Column &column,
                const data::RowBlock &rows, int r, int c) {
    // A null writes nothing, not even quotes, which keeps it apart from an empty text, written as
    // "".
    if (rows.isNull(r, c)) return;
    const ColumnType type = column.type;
    const bool quoted = type == ColumnType::Text || type == ColumnType::Code;
    // Number cells need the shortest decimal form that CellStyle::cell makes, so they take the
    // slower path in both styles.
    if (!style.spreadsheet() && type != ColumnType::Number) {
        if (rows.isInteger(r, c)) {
            if (type == ColumnType::Money)
                appendAmount(record, rows.integer(r, c));
            else if (quoted)
                appendText(record, std::to_string(rows.integer(r, c)), true);
            else
                appendWhole(record, rows.integer(r, c));
            return;
        }
        // An empty view, or an amount not held as an integer, falls through to the QVariant path
        // below.
        if (const std::string_view text = rows.utf8(r, c);
            !text.empty() && type != ColumnType::Money) {
            appendText(record, text, quoted);
            return;
        }
    }
    appendCsvField(record, style.cell(column, rows.value(r, c)), quoted);
}

// The rows of a page, read and written before the next is read.
constexpr int kPageRows = 65536;

// Returns the rows written. Until commit a file already at the path stays as it was, and a throw
// on the way discards the new one.
qint64 writeTable(data::Connection &bank, const data::Table &table, const QString &path,
                  const CellStyle &style) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser criado: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    const char separator = style.separator();
    QByteArray record =
        style.start() + table.columnNames().join(QLatin1Char(separator)).toUtf8() + "\r\n";
    // A page at a time in rowid order, from after the last row of the page before.
    const QString sql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid "
                                       "LIMIT %3")
                            .arg(table.columnNames().join(u','), table.name)
                            .arg(kPageRows);
    qint64 written = 0;
    data::RowBlock rows;
    // Starts from the lowest qint64 so that negative rowids come out too.
    for (qint64 after = std::numeric_limits<qint64>::min();;) {
        rows.clear();
        rows.read(bank, sql, {after}, true);
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (size_t i = 0; i < table.columns.size(); ++i) {
                if (i > 0) record += separator;
                // Cells are addressed by the table's column index; the rowid that leads the SELECT
                // is reached through rows.key().
                appendCell(record, style, table.columns[i], rows, r, int(i));
            }
            record += "\r\n";
            // Emptied once past 1 MiB, so memory does not grow with the table.
            if (record.size() > (1 << 20)) {
                file.write(record);
                record.clear();
            }
        }
        written += rows.rowCount();
        // A short page is the last. A table of exactly 65536 rows takes a second, empty read and
        // stops here, before key() would be asked for row -1.
        if (rows.rowCount() < kPageRows) break;
        after = rows.key(rows.rowCount() - 1);
    }
    file.write(record);
    // QSaveFile remembers a failed write and then refuses to commit, so this test also covers the
    // writes above.
    if (!file.commit())
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser gravado: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    return written;
}

} // namespace

std::vector<TableCount> exportCsv(data::Connection &bank, const QString &folder, CsvStyle style) {
    if (!QDir().mkpath(folder))
        throw data::Error(QStringLiteral("A pasta \"%1\" não pôde ser criada.")
                              .arg(QDir::toNativeSeparators(folder)));
    // One read transaction, so that the files show the bank at one moment.
    const data::Connection::ReadSnapshot snapshot(bank);
    std::vector<TableCount> counts;
    // Each file is committed on its own, so those already written stay when a later table throws.
    for (const BankTable &b : bankTables())
        counts.push_back(
            {b.table.name, writeTable(bank, b.table, QDir(folder).filePath(b.table.name + ".csv"),
                                      CellStyle(style))});
    return counts;
}

} // namespace transfer
