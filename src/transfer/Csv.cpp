/*
 * Splits a byte stream into CSV records and writes single fields back out. next() pulls bytes
 * through get() and peek(), which share one refillable buffer, and gathers raw bytes per field.
 * Decoding waits until text() is called on a field. The line counter moves along with the bytes
 * and gives fail() the line to name.
 */
#include "transfer/Csv.h"

#include "transfer/RowSource.h"

#include <QDir>
#include <QIODevice>

namespace transfer {

namespace {
constexpr qint64 kChunk = 1 << 20;
}

CsvReader::CsvReader(QIODevice &device, const QString &name) : m_device(device), m_name(name) {}

int CsvReader::peek() {
    if (m_at == m_buffer.size()) {
        m_buffer = m_device.read(kChunk);
        m_at = 0;
        if (!m_started) {
            m_started = true;
            if (m_buffer.startsWith("\xEF\xBB\xBF")) m_at = 3;
        }
        if (m_at == m_buffer.size()) return -1;
    }
    // The unsigned cast keeps bytes from 0x80 up positive, so that none is taken for the -1 that
    // marks the end.
    return quint8(m_buffer[m_at]);
}

int CsvReader::get() {
    const int c = peek();
    if (c >= 0) ++m_at;
    return c;
}

void CsvReader::fail(const QString &what) const {
    throw SourceError(QStringLiteral("O arquivo \"%1\", linha %2: %3. Nada foi importado.")
                          .arg(QDir::toNativeSeparators(m_name))
                          .arg(m_recordLine)
                          .arg(what));
}

bool CsvReader::next(std::vector<CsvField> &record) {
    for (;;) {
        record.clear();
        if (peek() < 0) return false;
        m_recordLine = m_line;
        int c;
        do {
            CsvField field;
            c = get();
            if (c == '"') {
                field.quoted = true;
                for (;;) {
                    c = get();
                    if (c < 0) fail(QStringLiteral("aspas abertas e não fechadas"));
                    if (c == '"') {
                        // Two quotes in a row stand for one: "a""b" yields a"b. With any other
                        // follower, the quote just read closes the field.
                        if (peek() != '"') break;
                        get();
                    } else if (c == '\n') {
                        ++m_line;
                    }
                    field.bytes.append(char(c));
                }
                c = get();
                if (c != ',' && c != '\n' && c != '\r' && c >= 0)
                    fail(QStringLiteral("texto depois das aspas que fecham um campo"));
            } else {
                while (c >= 0 && c != ',' && c != '\n' && c != '\r') {
                    if (c == '"') fail(QStringLiteral("aspas no meio de um campo sem aspas"));
                    field.bytes.append(char(c));
                    c = get();
                }
            }
            record.push_back(std::move(field));
        } while (c == ',');
        if (c == '\r' && peek() == '\n') get();
        if (c >= 0) ++m_line;
        // A line holding just "" is quoted, so it counts as a record.
        const bool blank = record.size() == 1 && !record[0].quoted && record[0].bytes.isEmpty();
        if (!blank) return true;
    }
}

QString CsvReader::text(const CsvField &field) {
    // Clears the error of an earlier field, which hasError() would otherwise still report.
    m_decoder.resetState();
    QString s = m_decoder(field.bytes);
    if (m_decoder.hasError()) fail(QStringLiteral("o texto não está em UTF-8"));
    return s;
}

void appendCsvField(QByteArray &record, const QString &text, bool quoted) {
    if (!quoted) {
        record += text.toUtf8();
        return;
    }
    record += '"';
    record += text.toUtf8().replace("\"", "\"\"");
    record += '"';
}

} // namespace transfer
