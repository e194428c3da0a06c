/*
 * Reads a Jet or ACE file through libmdb and hands its tables on as rows of Values. The
 * constructor opens the file and checks its size, tableNames also reads the catalog table through
 * to its end, and columnNames and readRows look a table up by name at each call. readTable fetches
 * the rows into bound buffers and has valueOf convert each cell. A row count that differs from the
 * table's header throws SourceError, while unknown column types and undecoded characters only add
 * to the warnings.
 */
#include "transfer/JetSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <mdbtools.h>

namespace transfer {

namespace {

// Big enough for the longest Memo (65,535 characters, up to three UTF-8 bytes each).
constexpr size_t kBindSize = 65535 * 3 + 16;

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The table of that name, one of the user's or one of the file's own (system) tables.
MdbCatalogEntry *catalogTable(MdbHandle *mdb, const QString &name, bool system = false) {
    GPtrArray *catalog = mdb_read_catalog(mdb, MDB_TABLE);
    if (!catalog) return nullptr;
    for (guint i = 0; i < catalog->len; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
        if ((system ? mdb_is_system_table(entry) : mdb_is_user_table(entry)) &&
            QString::fromUtf8(entry->object_name) == name)
            return entry;
    }
    return nullptr;
}

// The table that lists every object of the file: read whole, the catalog is whole.
const QString kCatalogTable = QStringLiteral("MSysObjects");

// The column types that valueOf can handle. One added here without a case of its own there is
// taken as text.
bool known(int type) {
    switch (type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_BINARY:
    case MDB_TEXT:
    case MDB_OLE:
    case MDB_MEMO:
    case MDB_REPID:
    case MDB_NUMERIC:
    case MDB_COMPLEX:
        return true;
    }
    return false;
}

// Must be called while the fetched row is still current: money, floating-point numbers and dates
// are read from the page buffer at the column's position, not from the bound text. A length of 0
// is a null and gives an empty Value.
Value valueOf(MdbHandle *mdb, const MdbColumn *col, const char *bound, int length) {
    if (length == 0) return {};
    const QString text = QString::fromUtf8(bound, length);
    switch (col->col_type) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return text.toLongLong();
    case MDB_MONEY: // ten-thousandths in eight bytes, read as they are: no locale, no double
        return data::Money::fromTenThousandths(
            qFromLittleEndian<qint64>(mdb->pg_buf + col->cur_value_start));
    case MDB_FLOAT:
        return double(mdb_get_single(mdb->pg_buf, col->cur_value_start));
    case MDB_DOUBLE:
        return mdb_get_double(mdb->pg_buf, col->cur_value_start);
    case MDB_DATETIME:
        return jetDateTime(mdb_get_double(mdb->pg_buf, col->cur_value_start));
    case MDB_BINARY:
    case MDB_OLE:
        return {};
    default: // Text, Memo, replication ids, Numeric (an exact decimal text)
        return text;
    }
}

// How many "?" the stored Text value holds: bytes of the file's code page (Jet 3), or UCS-2
// characters, compressed to one byte each between zero bytes after the FF FE mark (Jet 4 on).
qsizetype storedQuestionMarks(MdbHandle *mdb, const MdbColumn *col) {
    // A value that does not lie wholly within the page counts as holding none, so any "?" in its
    // decoded text then brings a warning.
    if (col->cur_value_start < 0 || col->cur_value_len < 0 ||
        col->cur_value_start + col->cur_value_len > mdb->fmt->pg_size)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(mdb->pg_buf) + col->cur_value_start;
    const int n = col->cur_value_len;
    if (IS_JET3(mdb)) return std::count(p, p + n, '?');
    qsizetype count = 0;
    // Without the mark every character takes two bytes, low byte first, and a question mark is 3F
    // 00.
    if (n < 2 || p[0] != 0xff || p[1] != 0xfe) {
        for (int i = 0; i + 1 < n; i += 2)
            count += p[i] == '?' && p[i + 1] == 0;
        return count;
    }
    // As libmdb reads it: a zero byte switches between one byte and two bytes a character.
    bool compressed = true;
    // In FF FE 41 3F 00 3F 00 the first 3F counts as one compressed byte, the 00 switches to
    // two-byte characters, and the 3F 00 after it counts as the second.
    for (int i = 2; i < n;) {
        if (p[i] == 0) {
            compressed = !compressed;
            ++i;
        } else if (compressed) {
            count += p[i++] == '?';
        } else if (i + 1 < n) {
            count += p[i] == '?' && p[i + 1] == 0;
            i += 2;
        } else {
            // A lone last byte is not a whole two-byte character.
            break;
        }
    }
    return count;
}

// A table read from its catalog entry, freed when it goes.
struct TableDef {
    MdbTableDef *def = nullptr;
    // A null entry, or columns that cannot be read, leave def null, so callers test def before
    // they call column().
    explicit TableDef(MdbCatalogEntry *entry) : def(entry ? mdb_read_table(entry) : nullptr) {
        if (def && !mdb_read_columns(def)) {
            mdb_free_tabledef(def);
            def = nullptr;
        }
    }
    ~TableDef() {
        if (def) mdb_free_tabledef(def);
    }
    // A copy would free the same definition twice.
    TableDef(const TableDef &) = delete;
    TableDef &operator=(const TableDef &) = delete;
    MdbColumn *column(guint i) const {
        return static_cast<MdbColumn *>(g_ptr_array_index(def->columns, i));
    }
};

[[noreturn]] void damaged(const QString &path, const QString &table) {
    throw SourceError(QStringLiteral("A tabela \"%1\" do arquivo \"%2\" não pôde ser lida por "
                                     "inteiro: o arquivo está truncado ou danificado. Nada foi "
                                     "alterado.")
                          .arg(table, native(path)));
}

QString unknownType(const QString &table, const MdbColumn *col) {
    return QStringLiteral("%1, coluna %2: o leitor de arquivos Jet não conhece o tipo de coluna "
                          "%3 (o arquivo não está danificado); a coluna foi lida vazia.")
        .arg(table, QString::fromUtf8(col->name))
        .arg(col->col_type);
}

// Every row of the table, whose row count its header must confirm; what could not be read whole
// is added to the warnings.
void readTable(MdbHandle *mdb, MdbCatalogEntry *entry, const QString &path, const QString &table,
               const std::function<void(const std::vector<Value> &)> &row, QStringList &warnings) {
    // A table that is not in the catalog ends here as well, reported as one that cannot be read.
    TableDef t(entry);
    if (!t.def) damaged(path, table);
    const guint columns = t.def->num_cols;
    // The copies in the vector share one block until written to. The non-const data() in the bind
    // below detaches each, giving every bound column memory of its own. libmdb keeps those
    // addresses, so neither vector may be resized while rows are fetched.
    std::vector<QByteArray> buffers(columns, QByteArray(int(kBindSize), '\0'));
    std::vector<int> lengths(columns, 0);
    for (guint i = 0; i < columns; ++i) {
        if (!known(t.column(i)->col_type)) {
            warnings << unknownType(table, t.column(i));
            continue;
        }
        // libmdb numbers the columns from 1 when binding.
        mdb_bind_column(t.def, int(i) + 1, buffers[i].data(), &lengths[i]);
    }
    mdb_rewind_table(t.def);
    std::vector<Value> values(columns);
    unsigned int rows = 0;
    while (mdb_fetch_row(t.def)) {
        // Stops at the first row beyond the header's count, before it is passed on.
        if (++rows > t.def->num_rows) damaged(path, table);
        for (guint i = 0; i < columns; ++i) {
            const MdbColumn *col = t.column(i);
            // A column of unknown type was not bound, and its value stays empty in every row.
            if (!known(col->col_type)) continue;
            values[i] = valueOf(mdb, col, buffers[i].constData(), lengths[i]);
            // More question marks in the decoded text than in the stored bytes mean that some
            // replaced characters the reader could not decode. A stored "a?b" read back as "a?b"
            // has one on each side and brings no warning.
            const QString *text = std::get_if<QString>(&values[i]);
            if (col->col_type == MDB_TEXT && text &&
                text->count(u'?') > storedQuestionMarks(mdb, col))
                warnings << QStringLiteral("%1, linha %2, coluna %3: caracteres que o leitor não "
                                           "pôde decodificar vieram como \"?\": \"%4\".")
                                .arg(table)
                                .arg(rows)
                                .arg(QString::fromUtf8(col->name), *text);
        }
        // The same vector is filled again for the next row, so the receiver must copy what it
        // wants to keep.
        row(values);
    }
    // Fewer rows than the header promises means some were lost on the way, which fetching alone
    // does not show.
    if (rows != t.def->num_rows) damaged(path, table);
}

} // namespace

// Closes the file also when the JetSource constructor throws after opening it, since the member is
// already built by then.
struct JetSource::Handle {
    MdbHandle *mdb = nullptr;
    ~Handle() {
        if (mdb) mdb_close(mdb);
    }
};

// The whole part counts days from 30 December 1899, and the fraction is a time of day that runs
// forward even in a negative serial. So 2.5 is 1 January 1900 at 12:00, and -1.25 is 29 December
// 1899 at 06:00.
QDateTime jetDateTime(double serial) {
    const double days = std::trunc(serial);
    qint64 seconds = std::llround(std::fabs(serial - days) * 86400.0);
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    // Rounding can reach a full day: 1.999999 gives 86400 seconds. QTime would wrap to midnight
    // and leave the date a day behind, so the day is carried here.
    if (seconds >= 86400) {
        seconds -= 86400;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

JetSource::JetSource(const QString &path) : m_path(path), m_handle(std::make_unique<Handle>()) {
    m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_handle->mdb)
        throw SourceError(QStringLiteral("O arquivo \"%1\" não pôde ser lido como um banco "
                                         "Jet/Access. Nada foi alterado.")
                              .arg(native(path)));
    // Tells libmdb how much it may write into a bound buffer, and must match the size readTable
    // allocates.
    mdb_set_bind_size(m_handle->mdb, kBindSize);
    const qint64 page = m_handle->mdb->fmt->pg_size;
    const qint64 size = QFileInfo(path).size();
    // With pages of 4096 bytes a file of 10000 is refused, as it ends within its third page.
    // Throwing here still closes the handle.
    if (page <= 0 || size < 2 * page || size % page != 0)
        throw SourceError(QStringLiteral("O arquivo \"%1\" está truncado ou danificado: seu "
                                         "tamanho não é um número inteiro de páginas Jet. Nada "
                                         "foi alterado.")
                              .arg(native(path)));
}

// Defined here because unique_ptr needs the complete Handle to delete it.
JetSource::~JetSource() = default;

QString JetSource::description() const {
    return native(m_path);
}

QString JetSource::format() const {
    switch (m_handle->mdb->f->jet_version) {
    case MDB_VER_JET3:
        return QStringLiteral("JET3");
    case MDB_VER_JET4:
        return QStringLiteral("JET4");
    case MDB_VER_ACCDB_2007:
        return QStringLiteral("ACE12");
    case MDB_VER_ACCDB_2010:
        return QStringLiteral("ACE14");
    case MDB_VER_ACCDB_2013:
        return QStringLiteral("ACE15");
    case MDB_VER_ACCDB_2016:
        return QStringLiteral("ACE16");
    case MDB_VER_ACCDB_2019:
        return QStringLiteral("ACE17");
    }
    return QStringLiteral("?");
}

// The names come in the order of the definition's columns, the same order in which readTable fills
// its values, so a position here is valid in every row.
QStringList JetSource::columnNames(const QString &table) {
    TableDef t(catalogTable(m_handle->mdb, table));
    if (!t.def) damaged(m_path, table);
    QStringList names;
    for (guint i = 0; i < t.def->num_cols; ++i)
        names << QString::fromUtf8(t.column(i)->name);
    return names;
}

void JetSource::readRows(const QString &table,
                         const std::function<void(const std::vector<Value> &)> &row) {
    // Warnings add up over all tables read from this source.
    readTable(m_handle->mdb, catalogTable(m_handle->mdb, table), m_path, table, row, m_warnings);
}

QStringList JetSource::tableNames() {
    GPtrArray *catalog = mdb_read_catalog(m_handle->mdb, MDB_TABLE);
    if (!catalog)
        throw SourceError(QStringLiteral("O catálogo de tabelas do arquivo \"%1\" não pôde ser "
                                         "lido: o arquivo está truncado ou danificado. Nada foi "
                                         "alterado.")
                              .arg(native(m_path)));
    QStringList names;
    for (guint i = 0; i < catalog->len; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
        // The names are copied out now because catalogTable below reads the catalog again, and
        // these entries go with the old one.
        if (mdb_is_user_table(entry)) names << QString::fromUtf8(entry->object_name);
    }
    QStringList catalogWarnings; // the catalog's own texts are no user's
    // The rows themselves are ignored; the call is made for readTable's row count, which throws if
    // part of the catalog is lost and a table might be missing from the names.
    readTable(
        m_handle->mdb, catalogTable(m_handle->mdb, kCatalogTable, true), m_path, kCatalogTable,
        [](const std::vector<Value> &) {}, catalogWarnings);
    return names;
}

} // namespace transfer
