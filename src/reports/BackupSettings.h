#pragma once

#include <QString>

namespace reports {

// Where the automatic copies of a database go and for how many days they are kept: [Backup] in
// Caixolo.ini beside the database, Folder (default the usual "backups", relative to the
// database's folder) and Dias (default 30).
struct BackupSettings {
    QString folder;
    bool folderGiven = false;
    int days = 30;

    static BackupSettings of(const QString &databasePath);
};

} // namespace reports
