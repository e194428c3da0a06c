#pragma once

#include <QString>

namespace app {

// `caixolo --check`: checks the books of the database without a window and changes nothing.
// Prints one line per finding on standard output, or a line saying the books agree; a database
// that cannot be read is told on standard error. Returns 0 when the books agree, 1 when something
// does not, 2 when the database could not be read. The history is compared with the anchors of a
// file's backups folders (the usual one and the one the settings name) and of anchorFile (none
// when empty, which must then be there).
int runBalanceCheck(const QString &databasePath, const QString &anchorFile);

} // namespace app
