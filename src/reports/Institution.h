#pragma once

#include <QString>

namespace reports {

// The six texts of the institution block printed in every report's page header. They are
// settings of the installation, kept in Caixolo.ini beside the database file.
struct Institution {
    QString name;
    QString postalBox;
    QString location;
    QString telephone;
    QString email;
    QString website;

    // The settings file that belongs to a database file.
    static QString settingsPath(const QString &databasePath);
    // Reads the texts; a missing file or key is written with its neutral default first.
    static Institution load(const QString &databasePath);
};

} // namespace reports
