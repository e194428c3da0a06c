#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QThread;

namespace app {

// Where the automatic copies of a database go and for how many days they are kept: [Backup] in
// Caixolo.ini beside the database, Folder (default "backups", relative to the database's folder)
// and Dias (default 30).
struct BackupSettings {
    QString folder;
    bool folderGiven = false;
    int days = 30;

    static BackupSettings of(const QString &databasePath);
};

// The automatic copies of the database while the program runs: one when it ends, and one a day
// while it keeps running, on a thread of its own so the clerk's work goes on. A copy that fails
// is told once, the first time; the program and its postings go on untouched. Older copies that
// the rotation finds damaged are told each time.
class AutoBackup : public QObject {
    Q_OBJECT
public:
    AutoBackup(const QString &databasePath, QObject *parent);
    ~AutoBackup() override;

    // A copy now, once the daily one still running has ended: the program's end.
    void copyNow();
    // The daily copy, unless one is still running.
    void copyInBackground();

signals:
    // A background copy has ended (and its failure, if any, been told).
    void backgroundCopyEnded();

private:
    // What a copy leaves to tell: its failure, or the older copies it found damaged.
    struct Outcome {
        QString failure;
        QString damaged;
    };
    // Makes one copy.
    static Outcome makeCopy(const QString &databasePath);
    // Waits for the background copy, if any; returns what it left to tell.
    Outcome joinBackground();
    void waitForBackground();
    void tell(const Outcome &outcome);

    QString m_databasePath;
    QTimer m_daily;
    QThread *m_worker = nullptr;
    Outcome m_workerOutcome;
    bool m_failureTold = false;
};

} // namespace app
