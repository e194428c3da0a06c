/*
 * Builds a list of anchor file paths, then reads each file in turn and gathers the chain heads
 * found into one vector, in the order of the paths.
 */
#include "forms/balance_check/KeptAnchors.h"

#include "data/Errors.h"
#include "data/History.h"
#include "reports/BackupSettings.h"

#include <QFileInfo>

std::vector<books::ChainHead> keptAnchors(const QString &databasePath, const QString &anchorFile) {
    QStringList files;
    if (QFileInfo(databasePath).isFile()) { // a server keeps no copies beside it
        for (const QString &folder : {data::history::usualBackupsFolder(databasePath),
                                      reports::BackupSettings::of(databasePath).folder}) {
            const QString file = data::history::anchorFile(databasePath, folder);
            // The settings may name the usual folder itself, which gives the same path twice;
            // without this test its anchors would be read twice.
            if (!files.contains(file)) files << file;
        }
    }
    if (!anchorFile.isEmpty()) {
        if (!QFileInfo(anchorFile).isFile())
            throw data::Error(
                QStringLiteral("O arquivo de âncoras \"%1\" não existe.").arg(anchorFile));
        files << anchorFile;
    }
    std::vector<books::ChainHead> anchors;
    for (const QString &file : files)
        for (const books::ChainHead &a : data::history::readAnchors(file))
            anchors.push_back(a);
    return anchors;
}
