/*
 * Makes new files and folders that only their owner can use, setting the permissions in the
 * creating call itself.
 */
#include "data/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace data {

bool createPrivateFile(const QString &path) {
    // O_EXCL makes this fail when the path exists, even as a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool makePrivateFolder(const QString &path) {
    const QFileInfo folder(path);
    if (!folder.exists()) {
        // Missing parents get the usual permissions; only the last folder is private.
        QDir().mkpath(folder.absolutePath());
        ::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), S_IRWXU);
    }
    return QFileInfo(path).isDir();
}

} // namespace data
