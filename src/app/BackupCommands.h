#pragma once

#include <QString>

namespace app {

struct Options;

// --backup FILE and --restore BACKUP on the options' database, without any window: what was done
// on standard output, a refusal on standard error. Returns the exit code (0 done, 1 refused).
int runBackupCommand(const Options &options);

// After the start-up refused a damaged database file: names the newest good automatic copy with
// its date and offers to restore it, keeping the damaged file aside untouched. Without a good
// copy it says nothing more. Returns whether the database was restored.
bool offerRestoreOfDamaged(const QString &databasePath);

} // namespace app
