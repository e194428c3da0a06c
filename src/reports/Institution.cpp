#include "reports/Institution.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace reports {

QString Institution::settingsPath(const QString &databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("Caixolo.ini"));
}

Institution Institution::load(const QString &databasePath) {
    QSettings settings(settingsPath(databasePath), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Institution"));
    auto text = [&](const char *key, const char *neutral) {
        const QString k = QString::fromLatin1(key);
        if (!settings.contains(k)) settings.setValue(k, QString::fromLatin1(neutral));
        return settings.value(k).toString();
    };
    Institution i;
    i.name = text("Name", "INSTITUTION NAME");
    i.postalBox = text("PostalBox", "P.O. BOX 0000");
    i.location = text("Location", "CITY");
    i.telephone = text("Telephone", "000 000 0000");
    i.email = text("Email", "info@example.com");
    i.website = text("Website", "www.example.com");
    settings.endGroup();
    settings.sync(); // a folder that cannot be written keeps the defaults in memory
    return i;
}

} // namespace reports
