/*
 * Reads the backup folder and the days to keep from the settings file, with a default for each.
 */
#include "reports/BackupSettings.h"

#include "data/History.h"
#include "reports/Institution.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace reports {

BackupSettings BackupSettings::of(const QString &databasePath) {
    const QHash<QString, QString> ini = settingsSection(databasePath, QStringLiteral("Backup"));
    BackupSettings s;
    const QString folder = ini.value(QStringLiteral("folder"));
    s.folderGiven = !folder.isEmpty();
    // A relative folder starts at the database's folder; an absolute one is kept.
    s.folder = s.folderGiven ? QFileInfo(databasePath).absoluteDir().absoluteFilePath(folder)
                             : data::history::usualBackupsFolder(databasePath);
    bool isNumber = false;
    const int days = ini.value(QStringLiteral("dias")).toInt(&isNumber);
    // "0", "-5" and "abc" all leave the default of 30.
    if (isNumber && days > 0) s.days = days;
    return s;
}

} // namespace reports
