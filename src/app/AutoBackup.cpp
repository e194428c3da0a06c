#include "app/AutoBackup.h"

#include "data/Backup.h"
#include "data/Errors.h"
#include "data/PrivateFile.h"
#include "reports/Institution.h"
#include "toolkit/MsgBox.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <utility>

namespace app {

BackupSettings BackupSettings::of(const QString &databasePath) {
    const QHash<QString, QString> ini =
        reports::settingsSection(databasePath, QStringLiteral("Backup"));
    BackupSettings s;
    const QString folder = ini.value(QStringLiteral("folder"));
    s.folderGiven = !folder.isEmpty();
    s.folder = QFileInfo(databasePath)
                   .absoluteDir()
                   .absoluteFilePath(s.folderGiven ? folder : QStringLiteral("backups"));
    bool isNumber = false;
    const int keep = ini.value(QStringLiteral("keep")).toInt(&isNumber);
    if (isNumber && keep > 0) s.keep = keep;
    return s;
}

AutoBackup::AutoBackup(const QString &databasePath, QObject *parent)
    : QObject(parent), m_databasePath(databasePath) {
    m_daily.setInterval(std::chrono::hours(24));
    connect(&m_daily, &QTimer::timeout, this, &AutoBackup::copyInBackground);
    m_daily.start();
}

AutoBackup::~AutoBackup() {
    joinBackground();
}

QString AutoBackup::makeCopy(const QString &databasePath) {
    const BackupSettings settings = BackupSettings::of(databasePath);
    // The usual folder is made when missing; one the settings name (a USB disk, a network
    // share) must be there already, or the copy would land on the local disk unseen.
    if (!settings.folderGiven) data::makePrivateFolder(settings.folder);
    try {
        data::backup::makeDatedCopy(databasePath, settings.folder, settings.keep);
        return QString();
    } catch (const data::Error &e) {
        return e.message();
    }
}

void AutoBackup::copyNow() {
    waitForBackground();
    // A large book takes a few seconds to copy and check.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const QString failure = makeCopy(m_databasePath);
    QGuiApplication::restoreOverrideCursor();
    tell(failure);
}

void AutoBackup::copyInBackground() {
    if (m_worker) return;
    m_worker = QThread::create([this] { m_workerFailure = makeCopy(m_databasePath); });
    connect(m_worker, &QThread::finished, this, [this, worker = m_worker] {
        if (m_worker != worker) return; // already waited for
        waitForBackground();
        emit backgroundCopyEnded();
    });
    m_worker->start();
}

QString AutoBackup::joinBackground() {
    if (!m_worker) return QString();
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    return std::exchange(m_workerFailure, QString());
}

void AutoBackup::waitForBackground() {
    tell(joinBackground());
}

void AutoBackup::tell(const QString &failure) {
    if (failure.isEmpty() || m_failureTold) return;
    m_failureTold = true;
    toolkit::MsgBox(QStringLiteral("A cópia de segurança automática não foi feita. %1 O trabalho "
                                   "continua normalmente e nada do que foi gravado se perdeu; "
                                   "esta mensagem não será repetida até o Caixolo ser aberto de "
                                   "novo.")
                        .arg(failure),
                    toolkit::MsgIcon::Warning);
}

} // namespace app
