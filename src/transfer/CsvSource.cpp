/*
 * Presents a folder of CSV files as the tables of an import source. The constructor lists the
 * folder once and maps base names to paths, and later calls look tables up in that map.
 * columnNames and readRows both open the file anew through OpenCsv, which consumes the header and
 * leaves the reader at the first data record.
 */
#include "transfer/CsvSource.h"

#include "transfer/Csv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace transfer {

namespace {

// The file opened for reading, with its header record read.
struct OpenCsv {
    // Must stay declared before the reader, which keeps a reference to it: members are built in
    // this order and destroyed in reverse.
    QFile file;
    CsvReader reader;
    QStringList header;

    explicit OpenCsv(const QString &path) : file(path), reader(file, path) {
        if (!file.open(QIODevice::ReadOnly))
            throw SourceError(QStringLiteral("O arquivo \"%1\" não pôde ser lido: %2")
                                  .arg(QDir::toNativeSeparators(path), file.errorString()));
        std::vector<CsvField> record;
        if (!reader.next(record))
            throw SourceError(QStringLiteral("O arquivo \"%1\" está vazio: falta a linha de "
                                             "cabeçalho com os nomes das colunas.")
                                  .arg(QDir::toNativeSeparators(path)));
        for (const CsvField &f : record)
            header << reader.text(f);
    }
};

} // namespace

CsvSource::CsvSource(const QString &folder) : m_folder(folder) {
    const QDir dir(folder);
    if (!dir.exists())
        throw SourceError(
            QStringLiteral("A pasta \"%1\" não existe.").arg(QDir::toNativeSeparators(folder)));
    for (const QFileInfo &info :
         dir.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        m_files.insert(info.completeBaseName(), info.filePath());
}

QString CsvSource::description() const {
    return QDir::toNativeSeparators(m_folder);
}

QStringList CsvSource::tableNames() {
    return m_files.keys();
}

// The lookup is exact, case included, so callers pass a name as tableNames() gave it.
QString CsvSource::fileOf(const QString &table) const {
    const auto it = m_files.constFind(table);
    if (it == m_files.constEnd())
        throw SourceError(QStringLiteral("A pasta \"%1\" não tem o arquivo %2.csv.")
                              .arg(QDir::toNativeSeparators(m_folder), table));
    return *it;
}

QStringList CsvSource::columnNames(const QString &table) {
    return OpenCsv(fileOf(table)).header;
}

void CsvSource::readRows(const QString &table,
                         const std::function<void(const std::vector<Value> &)> &row) {
    const QString path = fileOf(table);
    OpenCsv csv(path);
    std::vector<CsvField> record;
    // One vector serves all rows and is overwritten by the next, so a callback must copy what it
    // wants to keep.
    std::vector<Value> values(csv.header.size());
    while (csv.reader.next(record)) {
        // Checked before the loop below, which indexes values by the record's positions and would
        // run past the end on a longer record.
        if (record.size() != values.size())
            throw SourceError(QStringLiteral("O arquivo \"%1\", linha %2: %3 campos, mas o "
                                             "cabeçalho tem %4. Nada foi importado.")
                                  .arg(QDir::toNativeSeparators(path))
                                  .arg(csv.reader.recordLine())
                                  .arg(record.size())
                                  .arg(values.size()));
        for (size_t i = 0; i < record.size(); ++i) {
            // An unquoted empty field becomes no value, while "" passes through text() and stays
            // an empty text.
            if (!record[i].quoted && record[i].bytes.isEmpty())
                values[i] = std::monostate{};
            else
                values[i] = csv.reader.text(record[i]);
        }
        row(values);
    }
}

} // namespace transfer
