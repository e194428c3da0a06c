#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <vector>

class QIODevice;

namespace transfer {

// One field of a CSV record: its UTF-8 bytes and whether it was in quotes (so that "" is an
// empty text and nothing between two commas is no value).
struct CsvField {
    QByteArray bytes;
    bool quoted = false;
};

// Reads RFC 4180 records (quotes doubled inside quoted fields, line breaks inside them kept,
// records ended by CRLF or LF) from a device, a buffer at a time. Empty lines are skipped and a
// UTF-8 byte-order mark at the start is ignored.
class CsvReader {
public:
    CsvReader(QIODevice &device, const QString &name);
    // The next record, or false at the end. Throws SourceError for a malformed record.
    bool next(std::vector<CsvField> &record);
    // The line where the last record read (or being read) starts, counting from 1.
    qint64 recordLine() const { return m_recordLine; }
    // The field's text; throws SourceError when its bytes are not UTF-8.
    QString text(const CsvField &field);

private:
    int get();
    int peek();
    [[noreturn]] void fail(const QString &what) const;

    QIODevice &m_device;
    QString m_name;
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qint64 m_line = 1;
    qint64 m_recordLine = 0;
    bool m_started = false;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
};

// Appends a field to a record being written: quoted (quotes doubled) or as it is.
void appendCsvField(QByteArray &record, const QString &text, bool quoted);

} // namespace transfer
