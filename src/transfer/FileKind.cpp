/*
 * Tells what a path holds from its first 20 bytes; a file too short for a known mark is Other.
 */
#include "transfer/FileKind.h"

#include "data/sqlite/FirstBytes.h"

#include <QByteArray>
#include <QFileInfo>

namespace transfer {

FileKind fileKind(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return FileKind::Missing;
    if (info.isDir()) return FileKind::Folder;
    const QByteArray start = data::sqlite::firstBytes(path, 20);
    // The length is given because the mark's sixteenth byte is a zero, where a plain C string
    // would end.
    if (start.startsWith(QByteArray("SQLite format 3\0", 16))) return FileKind::Sqlite;
    const QByteArray name = start.mid(4, 15);
    if (name == "Standard Jet DB" || name == "Standard ACE DB") return FileKind::Jet;
    return FileKind::Other;
}

} // namespace transfer
