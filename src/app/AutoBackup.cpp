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
#include <QLocale>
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
    const int days = ini.value(QStringLiteral("dias")).toInt(&isNumber);
    if (isNumber && days > 0) s.days = days;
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

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QString folderText(const QString &folder) {
    return QStringLiteral("A pasta das cópias, \"%1\", ocupa %2.")
        .arg(native(folder), QLocale().formattedDataSize(data::backup::folderBytes(folder), 1,
                                                         QLocale::DataSizeTraditionalFormat));
}

} // namespace

AutoBackup::Outcome AutoBackup::makeCopy(const QString &databasePath) {
    const BackupSettings settings = BackupSettings::of(databasePath);
    // The usual folder is made when missing; one the settings name (a USB disk, a network
    // share) must be there already, or the copy would land on the local disk unseen.
    if (!settings.folderGiven) data::makePrivateFolder(settings.folder);
    try {
        const data::backup::MadeCopy made =
            data::backup::makeDatedCopy(databasePath, settings.folder, settings.days);
        if (made.damagedAside.isEmpty()) return {};
        QStringList names;
        for (const QString &aside : made.damagedAside)
            names << QStringLiteral("\"%1\"").arg(QFileInfo(aside).fileName());
        return {QString(),
                QStringLiteral("A cópia de segurança foi feita, mas cópias mais antigas estão "
                               "danificadas e foram guardadas à parte, sem contar entre as cópias "
                               "mantidas: %1. %2")
                    .arg(names.join(QStringLiteral(", ")), folderText(settings.folder))};
    } catch (const data::Error &e) {
        if (!QFileInfo(settings.folder).isDir()) return {e.message(), QString()};
        return {e.message() + QLatin1Char(' ') + folderText(settings.folder), QString()};
    }
}

void AutoBackup::copyNow() {
    waitForBackground();
    // A large book takes a few seconds to copy and check.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const Outcome outcome = makeCopy(m_databasePath);
    QGuiApplication::restoreOverrideCursor();
    tell(outcome);
}

void AutoBackup::copyInBackground() {
    if (m_worker) return;
    m_worker = QThread::create([this] { m_workerOutcome = makeCopy(m_databasePath); });
    connect(m_worker, &QThread::finished, this, [this, worker = m_worker] {
        if (m_worker != worker) return; // already waited for
        waitForBackground();
        emit backgroundCopyEnded();
    });
    m_worker->start();
}

AutoBackup::Outcome AutoBackup::joinBackground() {
    if (!m_worker) return {};
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    return std::exchange(m_workerOutcome, Outcome());
}

void AutoBackup::waitForBackground() {
    tell(joinBackground());
}

void AutoBackup::tell(const Outcome &outcome) {
    if (!outcome.damaged.isEmpty()) toolkit::MsgBox(outcome.damaged, toolkit::MsgIcon::Warning);
    if (outcome.failure.isEmpty() || m_failureTold) return;
    m_failureTold = true;
    toolkit::MsgBox(QStringLiteral("A cópia de segurança automática não foi feita. %1 O trabalho "
                                   "continua normalmente e nada do que foi gravado se perdeu; "
                                   "esta mensagem não será repetida até o Caixolo ser aberto de "
                                   "novo.")
                        .arg(outcome.failure),
                    toolkit::MsgIcon::Warning);
}

} // namespace app
