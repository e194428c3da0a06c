#include "forms/balance_check/KeptAnchors.h"

#include "data/Errors.h"
#include "data/History.h"
#include "reports/Institution.h"

#include <QDir>
#include <QFileInfo>

std::vector<books::ChainHead> keptAnchors(const QString &databasePath, const QString &anchorFile) {
    QStringList files;
    if (QFileInfo(databasePath).isFile()) { // a server keeps no copies beside it
        const QDir beside = QFileInfo(databasePath).absoluteDir();
        const QString named = reports::settingsSection(databasePath, QStringLiteral("Backup"))
                                  .value(QStringLiteral("folder"));
        for (const QString &folder : {QStringLiteral("backups"), named}) {
            if (folder.isEmpty()) continue;
            const QString file =
                data::history::anchorFile(databasePath, beside.absoluteFilePath(folder));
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
