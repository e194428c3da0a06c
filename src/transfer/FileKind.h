#pragma once

#include <QString>

namespace transfer {

enum class FileKind { Missing, Folder, Jet, Sqlite, Other };

// What the file at the path is, from its first bytes. They are read through SQLite's own file
// layer, never a plain open and close, which would drop the locks that a connection of this
// process may hold on the file.
FileKind fileKind(const QString &path);

} // namespace transfer
