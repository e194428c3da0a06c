/*
 * Offers to replace an old-format database by a new bank holding the same books. The new bank is
 * built completely under a temporary name, and only then are two renames made: the old file to its
 * kept name, the new one to the database's. Until the first rename the old file has only been
 * read, and a failed second rename puts it back.
 */
#include "app/JetImportOffer.h"

#include "data/Errors.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Progress.h"
#include "transfer/Import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace app {

namespace {

// Keeps a message box readable; the same limit is passed to the summary of a successful import.
constexpr int kProblemsShown = 20;

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QString problemsText(const QString &path, const transfer::ImportReport &report) {
    QStringList lines;
    for (const transfer::Problem &p : report.problems) {
        // With 25 problems this gives 20 lines and "... e mais 5."; with exactly 20 the loop ends
        // first and no such line is added.
        if (lines.size() == kProblemsShown) {
            lines << QStringLiteral("... e mais %1.").arg(report.problems.size() - kProblemsShown);
            break;
        }
        lines << p.toString();
    }
    return QStringLiteral("O arquivo \"%1\" não pôde ser importado; nada foi alterado. "
                          "Problemas encontrados:\n\n%2\n\nUse caixolo --copy-from para ver a "
                          "lista completa.")
        .arg(native(path), lines.join(u'\n'));
}

// Builds the new bank beside the old file and swaps the two into place, showing how far the
// reading has come (a large file takes a while); throws data::Error.
transfer::ImportReport importInPlace(const QString &path, const QString &kept,
                                     const SourceReader &readSource) {
    toolkit::Progress progress;
    const auto tell = [&progress](const QString &table, qint64 rows) {
        progress.stage(QStringLiteral("Importando o arquivo antigo: %1, %2 linhas lidas...")
                           .arg(table)
                           .arg(rows),
                       1);
        progress.advance(0);
    };
    // In the same folder as the database, so putting it in place is a plain rename within one file
    // system.
    const QString building = path + QStringLiteral(".importando");
    // An earlier attempt that was cut short may have left these behind. SQLite would take an old
    // -wal file beside the new bank as belonging to it.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(building + QLatin1String(suffix));
    // The source is a temporary that is destroyed at the end of this statement, so the reader is
    // gone before the file it read is renamed.
    transfer::ImportReport report = transfer::copyFile(*readSource(path), building, tell);
    // A report with problems is no exception: it goes back to the caller, which lists them, and
    // the old file keeps its name.
    if (!report.imported()) return report;
    if (!QFile::rename(path, kept)) {
        QFile::remove(building);
        throw data::Error(QStringLiteral("O arquivo \"%1\" não pôde ser renomeado para \"%2\"; "
                                         "nada foi alterado.")
                              .arg(native(path), native(kept)));
    }
    // QFile::rename does not overwrite, so the database's name had to be freed first. If this step
    // fails, the first rename is undone before the error is thrown.
    if (!QFile::rename(building, path)) {
        QFile::rename(kept, path);
        QFile::remove(building);
        throw data::Error(QStringLiteral("O novo banco não pôde ocupar o lugar de \"%1\"; nada "
                                         "foi alterado.")
                              .arg(native(path)));
    }
    return report;
}

} // namespace

// Only the last suffix is split off: "a.b.mdb" becomes "a.b.jet.mdb", and "bank" without a suffix
// becomes "bank.jet".
QString keptJetName(const QString &databasePath) {
    const QFileInfo info(databasePath);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".jet") + suffix);
}

bool offerJetImport(const QString &databasePath, const SourceReader &readSource) {
    const QString kept = keptJetName(databasePath);
    // A "no" returns true, because declining is no failure and the start-up may go on.
    if (!toolkit::AskYesNo(QStringLiteral("O arquivo \"%1\" está no formato antigo (Jet/Access). "
                                          "Deseja importar os seus dados para o Caixolo?\n\nO "
                                          "arquivo antigo fica guardado, sem nenhuma alteração, "
                                          "em \"%2\".")
                               .arg(native(databasePath), native(kept))))
        return true;
    // Asked before the import, since the rename to this name would fail only after the whole file
    // had been read.
    if (QFileInfo::exists(kept)) {
        toolkit::MsgBox(QStringLiteral("Já existe um arquivo \"%1\"; mova-o para outro lugar e "
                                       "tente de novo. Nada foi alterado.")
                            .arg(native(kept)),
                        toolkit::MsgIcon::Warning);
        return false;
    }
    try {
        const transfer::ImportReport report = importInPlace(databasePath, kept, readSource);
        if (!report.imported()) {
            toolkit::MsgBox(problemsText(databasePath, report), toolkit::MsgIcon::Warning);
            return false;
        }
        toolkit::MsgBox(
            QStringLiteral("Os dados do arquivo antigo foram importados:\n\n%1\n\nO "
                           "arquivo antigo foi guardado, sem alteração, em \"%2\".")
                .arg(transfer::summaryLines(report, kProblemsShown).join(u'\n'), native(kept)));
        return true;
    } catch (const data::Error &e) {
        toolkit::MsgBox(e.message(), toolkit::MsgIcon::Warning);
        return false;
    }
}

} // namespace app
