#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Copies of the SQLite database file, made and read back through SQLite only: its online backup
// copies a consistent moment of a file that other connections go on writing. Every copy is
// written under a hidden temporary name, checked (SQLite's quick check and the six tables' row
// counts) and only then renamed, so a file with a copy's name is always a whole, checked copy.
// Every failure throws data::DatabaseError with a message naming the file.
namespace data::backup {

// A copy in the backups folder, named after the database with the date and time it was made:
// dbBank-2026-12-24_18-05-09.mdb; the second and later copies of the same second are numbered
// (dbBank-2026-12-24_18-05-09_2.mdb).
struct DatedCopy {
    QString path;
    QDateTime made;
    int number = 1;
};

// A dated copy just made, with what its rotation found.
struct MadeCopy : DatedCopy {
    QStringList damagedAside; // older copies that failed their check, under their new names
};

// How many of the copies made today are kept.
inline constexpr int kCopiesOfToday = 10;

// Writes a checked copy of the database to file, which must not exist yet.
void copyTo(const QString &databasePath, const QString &file);

// Writes a dated copy into the folder (which must exist) and rotates the copies there. Not
// started when the disk would be left with less free space than a twentieth of its size (at most
// 1 GB). The hidden file of a copy that was killed midway is removed first. Rotation keeps the copies of
// today (the newest kCopiesOfToday) and the newest copy of each other day among the last `days`
// days; every other dated copy is deleted. A copy counts only once it passes
// its check (made at its making, again whenever the file changed since); one that fails is
// renamed aside as damaged ("dbBank-danificada-<date>.mdb"), never counted and never deleted, and
// an older good copy of its day takes its place, so a good copy is never deleted for a damaged one.
MadeCopy makeDatedCopy(const QString &databasePath, const QString &folder, int days);

// What the folder's files take, in bytes.
qint64 folderBytes(const QString &folder);

// The database's dated copies in the folder, newest first.
QList<DatedCopy> datedCopies(const QString &databasePath, const QString &folder);
// The newest dated copy that passes the check, if any.
std::optional<DatedCopy> newestGoodCopy(const QString &databasePath, const QString &folder);

// Checks that the file is a whole copy of a Caixolo database.
void check(const QString &file);

// Whether SQLite finds the file damaged: not a database at all, or pages that do not check.
// Reads without writing; a file that cannot be written is not looked at.
bool isDamaged(const QString &databasePath);

// What the file that a restore replaces is kept as, beside it under a dated name.
enum class Kept { Replaced, Damaged };

// Replaces the database by a checked copy of the backup. Refused while any program (this one
// too) has the database open. The file replaced, with its write-ahead log, is kept beside it
// under a dated name, which is returned (empty when there was no file). The database's name
// holds either the old file or the whole restored one at every moment.
QString restore(const QString &backupFile, const QString &databasePath, Kept kept = Kept::Replaced);

} // namespace data::backup
