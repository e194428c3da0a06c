/*
 * Opens a short-lived read-only connection, borrows its file object and reads from offset 0.
 */
#include "data/sqlite/FirstBytes.h"

#include <QFile>
#include <algorithm>
#include <sqlite3.h>

namespace data::sqlite {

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
            // Clamped because xRead reports a short read as an error: a 40-byte file asked for 100
            // is read as 40.
            bytes.resize(int(std::min<sqlite3_int64>(size, count)));
            if (file->pMethods->xRead(file, bytes.data(), int(bytes.size()), 0) != SQLITE_OK)
                bytes.clear();
        }
    }
    // Also needed after a failed open, which can still leave a handle; null is accepted.
    sqlite3_close(db);
    return bytes;
}

} // namespace data::sqlite
