/*
 * Tells what kind of file a path holds, comparing its opening twenty bytes with the SQLite and Jet
 * signatures.
 */
#include "transfer/FileKind.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace transfer {

namespace {

QByteArray firstBytes(const QString &path, int count) {
    sqlite3 *db = nullptr;
    QByteArray bytes;
    sqlite3_file *file = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods) {
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) == SQLITE_OK) {
            // Asks for no more than the file has, because xRead reports a short read as an error.
            bytes.resize(int(std::min<sqlite3_int64>(size, count)));
            if (file->pMethods->xRead(file, bytes.data(), int(bytes.size()), 0) != SQLITE_OK)
                bytes.clear();
        }
    }
    // Runs after a failed open too, since SQLite may hand back a handle even then.
    sqlite3_close(db);
    return bytes;
}

} // namespace

FileKind fileKind(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists()) return FileKind::Missing;
    if (info.isDir()) return FileKind::Folder;
    const QByteArray start = firstBytes(path, 20);
    // The explicit length makes the closing zero byte part of the comparison.
    if (start.startsWith(QByteArray("SQLite format 3\0", 16))) return FileKind::Sqlite;
    const QByteArray name = start.mid(4, 15);
    if (name == "Standard Jet DB" || name == "Standard ACE DB") return FileKind::Jet;
    return FileKind::Other;
}

} // namespace transfer
