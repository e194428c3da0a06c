#pragma once

#include <QHash>
#include <QString>

namespace reports {

// The six texts of the institution block printed in every report's page header. They are
// settings of the installation, kept in the [Institution] section of Caixolo.ini beside the
// database file (beside the program for a database on a server), one Key=text line each, read as
// typed.
struct Institution {
    QString name;
    QString postalBox;
    QString location;
    QString telephone;
    QString email;
    QString website;

    // The settings file that belongs to a database file.
    static QString settingsPath(const QString &databasePath);
    // Reads the texts; a missing file is written with neutral placeholders first, a missing key
    // takes its placeholder.
    static Institution load(const QString &databasePath);
};

// The Key=text lines of one section of the settings file that belongs to a database file, keys
// in lower case, texts as typed; none when the file is missing.
QHash<QString, QString> settingsSection(const QString &databasePath, const QString &section);

} // namespace reports
