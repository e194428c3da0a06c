/*
 * Finds, reads and, when missing, creates the settings file that goes with a database. readSection
 * turns one section into a map with lower-case keys; settingsSection offers that for any section,
 * while Institution::load fills the six report texts from it. The built-in placeholder text serves
 * both as the new file's content and as the source of defaults.
 */
#include "reports/Institution.h"

#include "data/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace reports {

namespace {

const QString Section = QStringLiteral("Institution");

// What the program writes when the file is missing.
const char Placeholder[] =
    "; The texts of the institution block printed at the top of every report.\n"
    "; Each line is Key=text; the text is read as typed (UTF-8), commas,\n"
    "; semicolons and quotes included, blanks at either end dropped:\n"
    ";   Name=CAIXA MÚTUA, LTDA\n"
    ";   Telephone=(011) 3333-4444; (011) 5555-6666\n"
    "[Institution]\n"
    "Name=INSTITUTION NAME\n"
    "PostalBox=P.O. BOX 0000\n"
    "Location=CITY\n"
    "Telephone=000 000 0000\n"
    "Email=info@example.com\n"
    "Website=www.example.com\n";

// The Key=text lines of one section of the file, keys in lower case. A line starting with ';' or
// '#' is a comment.
QHash<QString, QString> readSection(const QByteArray &bytes, const QString &section) {
    QHash<QString, QString> values;
    bool inSection = false;
    const QByteArray text = bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes; // a BOM
    for (const QString &raw : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        // Trimming also removes the carriage return that a file with Windows line ends leaves
        // after the split.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        // Each header switches reading on or off, so a section that appears twice has its lines
        // merged.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection =
                line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // Splits at the first "=", so "Website=a=b" gives "a=b". A line without "=" or without a
        // key before it is skipped, and a repeated key keeps its last text.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inSection || equals <= 0) continue;
        values.insert(line.left(equals).trimmed().toLower(), line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

QString Institution::settingsPath(const QString &databasePath) {
    const QString folder = data::Connection::fileFolder(databasePath);
    return QDir(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder)
        .filePath(QStringLiteral("Caixolo.ini"));
}

// Unlike Institution::load, this does not create the file; one that cannot be opened gives an
// empty map.
QHash<QString, QString> settingsSection(const QString &databasePath, const QString &section) {
    QFile file(Institution::settingsPath(databasePath));
    return file.open(QIODevice::ReadOnly) ? readSection(file.readAll(), section)
                                          : QHash<QString, QString>();
}

Institution Institution::load(const QString &databasePath) {
    const QString path = settingsPath(databasePath);
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    } else {
        bytes = Placeholder;
        QSaveFile placeholder(path);
        // A file that exists but cannot be opened is not overwritten. QSaveFile replaces the
        // target at commit, so a failed write leaves no half-written settings.
        if (!file.exists() && placeholder.open(QIODevice::WriteOnly)) {
            placeholder.write(bytes);
            placeholder.commit(); // a folder that cannot be written keeps the texts in memory
        }
    }
    const QHash<QString, QString> values = readSection(bytes, Section);
    const QHash<QString, QString> defaults = readSection(Placeholder, Section);
    auto text = [&](const char *key) {
        const QString k = QString::fromLatin1(key).toLower();
        // The default covers a missing key only: a line "Email=" stays an empty text. Keys are
        // lowered first because readSection stores them that way.
        return values.value(k, defaults.value(k));
    };
    Institution i;
    i.name = text("Name");
    i.postalBox = text("PostalBox");
    i.location = text("Location");
    i.telephone = text("Telephone");
    i.email = text("Email");
    i.website = text("Website");
    return i;
}

} // namespace reports
