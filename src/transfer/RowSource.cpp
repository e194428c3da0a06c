/*
 * Writes source values as text that does not depend on the region, and opens the reader that fits
 * a path. openSource asks fileKind what the path holds and constructs one reader; a path that is
 * missing or of another kind ends in a SourceError that names it.
 */
#include "transfer/RowSource.h"

#include "transfer/CsvSource.h"
#include "transfer/FileKind.h"
#include "transfer/JetSource.h"
#include "transfer/SqliteSource.h"

#include <QDir>
#include <QLocale>

namespace transfer {

QString textOf(const Value &value) {
    // std::visit calls the overload for the alternative held.
    struct Text {
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const QString &s) const { return s; }
        QString operator()(qint64 n) const { return QString::number(n); }
        QString operator()(data::Money m) const { return m.toString(QLocale::c()); }
        QString operator()(const QDateTime &d) const {
            // Milliseconds are not written.
            return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        QString operator()(double d) const {
            // The shortest digits that read back as the same double: 0.1 gives "0.1".
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
    };
    return std::visit(Text{}, value);
}

std::unique_ptr<RowSource> openSource(const QString &path) {
    switch (fileKind(path)) {
    case FileKind::Folder:
        return std::make_unique<CsvSource>(path);
    case FileKind::Jet:
        return std::make_unique<JetSource>(path);
    case FileKind::Sqlite:
        return std::make_unique<SqliteSource>(path);
    case FileKind::Missing:
        throw SourceError(
            QStringLiteral("A origem \"%1\" não existe.").arg(QDir::toNativeSeparators(path)));
    case FileKind::Other:
        // Leaves the switch for the throw below.
        break;
    }
    throw SourceError(QStringLiteral("A origem \"%1\" não é uma pasta de arquivos CSV, nem um "
                                     "banco Jet/Access, nem um banco do Caixolo. Nada foi "
                                     "alterado.")
                          .arg(QDir::toNativeSeparators(path)));
}

} // namespace transfer
