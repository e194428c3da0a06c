/*
 * Checks the database file and makes dated copies of it, either on one worker thread at a time or
 * directly when the program ends. The static jobs checkFile() and makeCopy() only return an
 * Outcome; the object's own thread collects it through joinBackground() and passes it to tell(),
 * which records the day of a passed check and decides what the user sees. Two notes outlast the
 * program in the user's settings: the day of the last passed check and whether a copy is still
 * owed. The flags and the worker pointer are handled on the object's thread, so they need no lock.
 */
#include "app/AutoBackup.h"

#include "data/Errors.h"
#include "data/PrivateFile.h"
#include "data/sqlite/Backup.h"
#include "reports/BackupSettings.h"
#include "toolkit/MsgBox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QThread>
#include <utility>

namespace app {

AutoBackup::AutoBackup(const QString &databasePath, QObject *parent)
    : QObject(parent), m_databasePath(databasePath) {
    // The first tick comes a full day after the start; the start itself is served by the single
    // shot below.
    m_daily.setInterval(std::chrono::hours(24));
    connect(&m_daily, &QTimer::timeout, this, &AutoBackup::copyInBackground);
    m_daily.start();
    // Once the first screen is up; a copy checks the file too.
    QTimer::singleShot(0, this, [this] {
        if (copyOwed(m_databasePath))
            copyInBackground();
        else
            checkInBackground();
    });
}

// Waits for a running job and drops its outcome: nothing is told, and a note of an owed copy stays
// for the next start.
AutoBackup::~AutoBackup() {
    joinBackground();
}

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Sizes count in steps of 1024 with one decimal, so 1572864 bytes read as 1.5 MB, with the decimal
// sign of the default locale.
QString folderText(const QString &folder) {
    return QStringLiteral("A pasta das cópias, \"%1\", ocupa %2.")
        .arg(native(folder), QLocale().formattedDataSize(data::backup::folderBytes(folder), 1,
                                                         QLocale::DataSizeTraditionalFormat));
}

// Where the day of the file's last passed check, and a copy owed by a program that ended
// before making it, are kept: the user's settings, apart from the windows' places.
QSettings checkDays() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QCoreApplication::applicationName(), QStringLiteral("Conferencias"));
}

// Hashing turns the path into plain hex digits, since a slash in a settings key would open a
// group. The absolute path gives a file the same key whatever the working directory was when it
// was named.
QString checkKey(const QString &databasePath) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(databasePath).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex());
}

QString owedKey(const QString &databasePath) {
    return QStringLiteral("CopiaDevida/") + checkKey(databasePath);
}

void setCopyOwed(const QString &databasePath, bool owed) {
    QSettings notes = checkDays();
    if (owed)
        notes.setValue(owedKey(databasePath), true);
    else
        notes.remove(owedKey(databasePath));
    notes.sync(); // before the copy: the program may end while it is made
}

} // namespace

bool AutoBackup::copyOwed(const QString &databasePath) {
    return checkDays().value(owedKey(databasePath)).toBool();
}

// Sets exactly one of checked and damaged, and tell() relies on that.
AutoBackup::Outcome AutoBackup::checkFile(const QString &databasePath) {
    Outcome outcome;
    (data::backup::isDamaged(databasePath) ? outcome.damaged : outcome.checked) = true;
    if (outcome.damaged)
        outcome.failure = QStringLiteral("O banco de dados \"%1\" está danificado, e dele não se "
                                         "fazem cópias. Ao abrir o Caixolo de novo, ele oferecerá "
                                         "restaurar a cópia boa mais recente.")
                              .arg(native(databasePath));
    return outcome;
}

// Runs on the worker or on the caller's thread, so it touches no member and shows nothing. When
// the check passes but the copy fails, checked stays true beside the failure, and the day's check
// still counts.
AutoBackup::Outcome AutoBackup::makeCopy(const QString &databasePath) {
    Outcome outcome = checkFile(databasePath);
    if (outcome.damaged) return outcome;
    const reports::BackupSettings settings = reports::BackupSettings::of(databasePath);
    // The usual folder is made when missing; one the settings name (a USB disk, a network
    // share) must be there already, or the copy would land on the local disk unseen.
    if (!settings.folderGiven) data::makePrivateFolder(settings.folder);
    try {
        const data::backup::MadeCopy made =
            data::backup::makeDatedCopy(databasePath, settings.folder, settings.days);
        if (made.damagedAside.isEmpty()) return outcome;
        QStringList names;
        for (const QString &aside : made.damagedAside)
            names << QStringLiteral("\"%1\"").arg(QFileInfo(aside).fileName());
        // Both values go in through one arg() call, so a percent sign in a file name cannot be
        // taken for a placeholder.
        outcome.damagedCopies =
            QStringLiteral("A cópia de segurança foi feita, mas cópias mais antigas estão "
                           "danificadas e foram guardadas à parte, sem contar entre as cópias "
                           "mantidas: %1. %2")
                .arg(names.join(QStringLiteral(", ")), folderText(settings.folder));
    } catch (const data::Error &e) {
        outcome.failure = e.message();
        // Without the folder there is no size to report, and the error message stands alone.
        if (QFileInfo(settings.folder).isDir())
            outcome.failure += QLatin1Char(' ') + folderText(settings.folder);
    }
    return outcome;
}

void AutoBackup::copyNow() {
    // Noted before the wait as well, so that a program killed while the background job finishes
    // still owes its copy.
    setCopyOwed(m_databasePath, true);
    waitForBackground();
    const Outcome outcome = makeCopy(m_databasePath);
    setCopyOwed(m_databasePath, false); // made, or refused and told
    tell(outcome, true);
}

void AutoBackup::copyInBackground() {
    // Once damage is found, the daily timer keeps firing but starts nothing.
    if (m_damageFound) return;
    if (m_worker) {
        m_copyAfter = true; // once the check running ends
        return;
    }
    startWorker(&AutoBackup::makeCopy);
}

void AutoBackup::checkInBackground() {
    if (!m_worker && !m_damageFound && !checkedToday()) startWorker(&AutoBackup::checkFile);
}

// Callers make sure no worker exists, as m_worker is overwritten here.
void AutoBackup::startWorker(Outcome (*job)(const QString &)) {
    // The outcome is written on the worker thread and read only after wait() has returned, which
    // orders the two accesses without a lock.
    m_worker = QThread::create([this, job] { m_workerOutcome = job(m_databasePath); });
    // With this object as context, the lambda is queued to its thread. It can therefore arrive
    // after joinBackground() has already deleted the worker, which the comparison of pointers
    // catches.
    connect(m_worker, &QThread::finished, this, [this, job, worker = m_worker] {
        if (m_worker != worker) return; // already waited for
        // Only a copy settles the debt, whether it succeeded or failed; a mere check leaves it
        // standing.
        if (job == &AutoBackup::makeCopy && copyOwed(m_databasePath))
            setCopyOwed(m_databasePath, false);
        tell(joinBackground(), false);
        if (std::exchange(m_copyAfter, false)) copyInBackground();
        // If a copy asked for meanwhile has just started, m_worker is set again and the signal
        // waits for that one to end.
        if (!m_worker) emit backgroundCopyEnded();
    });
    m_worker->start();
}

// With no day stored the date is null and equals no real day, so the file counts as unchecked.
bool AutoBackup::checkedToday() const {
    return checkDays().value(checkKey(m_databasePath)).toDate() == QDate::currentDate();
}

// Hands the outcome over once and leaves an empty one behind, so the same failure is not collected
// twice. With no worker it returns an empty outcome, for which tell() does nothing.
AutoBackup::Outcome AutoBackup::joinBackground() {
    if (!m_worker) return {};
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    return std::exchange(m_workerOutcome, Outcome());
}

void AutoBackup::waitForBackground() {
    tell(joinBackground(), true);
}

void AutoBackup::tell(const Outcome &outcome, bool ending) {
    if (outcome.checked) checkDays().setValue(checkKey(m_databasePath), QDate::currentDate());
    // The exchange runs only for a damaged file and marks the damage even at the program's end. In
    // that case the signal is skipped and the failure goes on to the message box below.
    if (outcome.damaged && !std::exchange(m_damageFound, true) && !ending) {
        // The offer to restore says it all; the copies that fail meanwhile say nothing more.
        m_failureTold = true;
        emit databaseDamaged();
        return;
    }
    if (!outcome.damagedCopies.isEmpty())
        toolkit::MsgBox(outcome.damagedCopies, toolkit::MsgIcon::Warning);
    // The flag is shared with the damage case above, so after the signal has gone out, the copy
    // tried at the program's end fails silently.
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
