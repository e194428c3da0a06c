#pragma once

#include <QString>

namespace reports {

// The six texts of the institution block printed in every report's page header. They are
// settings of the installation, kept in the [Institution] section of Caixolo.ini beside the
// database file, one Key=text line each, read as typed.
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

} // namespace reports
