#pragma once

#include "data/sqlite/Backup.h"

#include <QString>
#include <optional>

namespace app {

struct Options;

// --backup FILE and --restore BACKUP on the options' database, without any window: what was done
// on standard output, a refusal on standard error. Returns the exit code (0 done, 1 refused).
int runBackupCommand(const Options &options);

// After the start-up refused a damaged database file: names the newest good automatic copy with
// its date and offers to restore it, keeping the damaged file aside untouched. Without a good
// copy it says nothing more. Returns whether the database was restored.
bool offerRestoreOfDamaged(const QString &databasePath);

// The question of the offer alone, for a file known to be damaged; then says
// what happens on "Sim" before the restore. The copy chosen, or none (no good copy, "Não").
std::optional<data::backup::DatedCopy> askToRestoreDamaged(const QString &databasePath,
                                                           const QString &then);
// Puts the copy in the damaged file's place, keeping that aside, and tells how it went.
bool restoreDamaged(const QString &databasePath, const data::backup::DatedCopy &copy);

} // namespace app
