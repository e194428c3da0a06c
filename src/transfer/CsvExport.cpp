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

namespace transfer {

namespace {

using data::ColumnType;

// The cells' forms of a style.
class CellStyle {
public:
    explicit CellStyle(CsvStyle style) : m_spreadsheet(style == CsvStyle::Spreadsheet) {
        m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
    }

    char separator() const {
        return m_spreadsheet && m_locale.decimalPoint() == QLatin1String(",") ? ';' : ',';
    }
    QByteArray start() const { return m_spreadsheet ? QByteArray("\xEF\xBB\xBF") : QByteArray(); }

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
        const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
        const QString places = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
        const QString text = QString::number(magnitude / 10000) + m_locale.decimalPoint() +
                             (units % 100 != 0 ? places : places.left(2));
        return units < 0 ? m_locale.negativeSign() + text : text;
    }

    bool m_spreadsheet;
    QLocale m_locale;
};

qint64 writeTable(data::Connection &bank, const data::Table &table, const QString &path,
                  const CellStyle &style) {
    data::RowBlock rows;
    rows.read(bank,
              QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                  .arg(table.columnNames().join(u','), table.name),
              {});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser criado: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    const char separator = style.separator();
    QByteArray record =
        style.start() + table.columnNames().join(QLatin1Char(separator)).toUtf8() + "\r\n";
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) record += separator;
            const QVariant v = rows.value(r, int(i));
            if (v.isNull()) continue;
            const ColumnType type = table.columns[i].type;
            appendCsvField(record, style.cell(table.columns[i], v),
                           type == ColumnType::Text || type == ColumnType::Code);
        }
        record += "\r\n";
        if (record.size() > (1 << 20)) {
            file.write(record);
            record.clear();
        }
    }
    file.write(record);
    if (!file.commit())
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser gravado: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    return rows.rowCount();
}

} // namespace

std::vector<TableCount> exportCsv(data::Connection &bank, const QString &folder, CsvStyle style) {
    if (!QDir().mkpath(folder))
        throw data::Error(QStringLiteral("A pasta \"%1\" não pôde ser criada.")
                              .arg(QDir::toNativeSeparators(folder)));
    // One read transaction, so that the files show the bank at one moment.
    const data::Connection::ReadSnapshot snapshot(bank);
    std::vector<TableCount> counts;
    for (const BankTable &b : bankTables())
        counts.push_back(
            {b.table.name, writeTable(bank, b.table, QDir(folder).filePath(b.table.name + ".csv"),
                                      CellStyle(style))});
    return counts;
}

} // namespace transfer
