#pragma once

#include <QByteArray>
#include <QString>

namespace data::sqlite {

// The first bytes of the file at the path (at most count), read through SQLite's own file layer:
// a plain open and close would drop the locks that a connection of this process may hold on the
// file. Empty when the file cannot be read.
QByteArray firstBytes(const QString &path, int count);

} // namespace data::sqlite
