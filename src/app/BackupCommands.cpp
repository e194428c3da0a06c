/*
 * Carries out the backup and restore commands without a window, and asks about and performs the
 * restore of a damaged database through message boxes. Both restores go through
 * data::backup::restore, and the path it returns is turned by keptText into a sentence saying
 * where the replaced file went. A data::Error from the copying or restoring becomes an exit code
 * or a warning box. For a damaged file the order is: find a good copy, ask, then restore the very
 * copy that was agreed to.
 */
#include "app/BackupCommands.h"

#include "app/AutoBackup.h"
#include "app/CommandLine.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/sqlite/Backup.h"
#include "reports/BackupSettings.h"
#include "toolkit/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cstdio>

namespace app {

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// The sentence begins with a space because callers append it straight after a full stop. An empty
// aside gives an empty text, so the message then simply ends there.
QString keptText(const QString &aside, const QString &what) {
    return aside.isEmpty()
               ? QString()
               : QStringLiteral(" O arquivo %1 foi guardado como \"%2\".").arg(what, native(aside));
}

QString madeText(const data::backup::DatedCopy &copy) {
    return QLocale().toString(copy.made, QLocale::ShortFormat);
}

} // namespace

int runBackupCommand(const Options &options) {
    try {
        // Tested before either branch, since both work on database files. Throwing sends the
        // refusal through the same catch as a failed copy: standard error and exit code 1.
        if (data::Connection::isServer(options.database))
            throw data::Error(QStringLiteral("Um banco de dados num servidor PostgreSQL é copiado "
                                             "pelo próprio servidor, com pg_dump (veja o README); "
                                             "o Caixolo não faz cópias dele. Nada foi feito."));
        // A non-empty backupTo chooses the backup and anything else is taken as a restore, so a
        // caller that leaves it empty must have filled restoreFrom.
        if (!options.backupTo.isEmpty()) {
            data::backup::copyTo(options.database, options.backupTo);
            std::printf("%s\n",
                        qPrintable(QStringLiteral("Cópia de segurança de \"%1\" gravada e "
                                                  "conferida em \"%2\".")
                                       .arg(native(options.database), native(options.backupTo))));
        } else {
            // On a new machine the default database's folder may not be there yet.
            if (!options.databaseGiven) QDir().mkpath(QFileInfo(options.database).path());
            const QString aside = data::backup::restore(options.restoreFrom, options.database);
            std::printf("%s\n",
                        qPrintable(QStringLiteral("O banco de dados \"%1\" foi restaurado "
                                                  "da cópia \"%2\".%3")
                                       .arg(native(options.database), native(options.restoreFrom),
                                            keptText(aside, QStringLiteral("substituído")))));
        }
        return 0;
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 1;
    }
}

std::optional<data::backup::DatedCopy> askToRestoreDamaged(const QString &databasePath,
                                                           const QString &then) {
    const QString folder = reports::BackupSettings::of(databasePath).folder;
    const auto copy = data::backup::newestGoodCopy(databasePath, folder);
    if (!copy) return std::nullopt;
    // The four texts go in with one arg() call, so a path that itself contains "%2" is not taken
    // for a placeholder. The text of then follows the question mark directly and has to bring its
    // own leading space.
    if (!toolkit::AskYesNo(
            QStringLiteral("O banco de dados \"%1\" está danificado. A cópia de "
                           "segurança mais recente em bom estado é \"%2\", de %3. "
                           "Deseja restaurá-la?%4 O que foi gravado depois dessa "
                           "data não está nela. O arquivo danificado será guardado "
                           "sem alterações.")
                .arg(native(databasePath), native(copy->path), madeText(*copy), then)))
        return std::nullopt;
    return copy;
}

bool restoreDamaged(const QString &databasePath, const data::backup::DatedCopy &copy) {
    try {
        const QString aside =
            data::backup::restore(copy.path, databasePath, data::backup::Kept::Damaged);
        toolkit::MsgBox(QStringLiteral("O banco de dados foi restaurado da cópia de %1.%2")
                            .arg(madeText(copy), keptText(aside, QStringLiteral("danificado"))));
        return true;
    } catch (const data::Error &e) {
        toolkit::MsgBox(e.message(), toolkit::MsgIcon::Warning);
        return false;
    }
}

bool offerRestoreOfDamaged(const QString &databasePath) {
    // The order matters: without any dated copy there is nothing to offer, and the file is not
    // examined for damage at all.
    if (data::backup::datedCopies(databasePath, reports::BackupSettings::of(databasePath).folder)
            .isEmpty() ||
        !data::backup::isDamaged(databasePath))
        return false;
    const auto copy = askToRestoreDamaged(databasePath, QString());
    // The copy is dereferenced only after it is known to be there. False therefore covers no good
    // copy, a "Não" and a restore that failed, the last already explained by restoreDamaged.
    return copy && restoreDamaged(databasePath, *copy);
}

} // namespace app
