#include "app/BalanceCheckCommand.h"

#include "app/AutoBackup.h"
#include "app/CommandLine.h"
#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace app {

namespace {

// The anchors kept for the database, and those of the file named.
std::vector<data::history::Anchor> anchorsOf(const QString &databasePath,
                                             const QString &anchorFile) {
    QStringList files;
    if (!data::Connection::isServer(databasePath)) {
        const QString usual =
            QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("backups"));
        files << data::history::anchorFile(databasePath, usual);
        const QString set =
            data::history::anchorFile(databasePath, BackupSettings::of(databasePath).folder);
        if (!files.contains(set)) files << set;
    }
    if (!anchorFile.isEmpty()) {
        if (!QFileInfo(anchorFile).isFile())
            throw data::Error(
                QStringLiteral("O arquivo de âncoras \"%1\" não existe.").arg(anchorFile));
        files << anchorFile;
    }
    std::vector<data::history::Anchor> anchors;
    for (const QString &file : files)
        for (const data::history::Anchor &a : data::history::readAnchors(file))
            anchors.push_back(a);
    return anchors;
}

} // namespace

int runBalanceCheck(const QString &databasePath, const QString &anchorFile) {
    try {
        requireExistingDatabase(databasePath);
        const std::vector<data::history::Anchor> anchors = anchorsOf(databasePath, anchorFile);
        auto connection = data::Connection::openToRead(databasePath);
        const books::CheckResult result = books::checkBooks(*connection, anchors);
        for (const books::Finding &f : result.findings)
            std::printf("%s\n", qPrintable(f.toLine()));
        if (!result.disagrees()) std::printf("%s\n", qPrintable(books::kBooksAgree));
        return result.disagrees() ? 1 : 0;
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 2;
    }
}

} // namespace app
