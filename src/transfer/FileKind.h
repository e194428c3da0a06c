#pragma once

#include <QString>

namespace transfer {

enum class FileKind { Missing, Folder, Jet, Sqlite, Other };

// What the file at the path is, from its first bytes (read as data::sqlite::firstBytes does, which
// leaves this process's locks on the file alone).
FileKind fileKind(const QString &path);

} // namespace transfer
