#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QThread;

namespace app {

// The automatic copies of the database while the program runs: one when it ends, once its
// windows are gone, and one a day while it keeps running, on a thread of its own so the clerk's
// work goes on. The copy of the end is owed until it is made: a program ended before (killed,
// the machine turned off) makes it at its next start, on the thread. A copy that fails is told
// once, the first time; the program and its postings go on untouched. Older copies that the
// rotation finds damaged are told each time. Every copy starts with SQLite's quick check of the
// file, and the file is checked so once a day after start-up too, on the same thread: a damaged
// file is never copied.
class AutoBackup : public QObject {
    Q_OBJECT
public:
    AutoBackup(const QString &databasePath, QObject *parent);
    ~AutoBackup() override;

    // The program's end, its windows gone: a copy now, once the daily one still running has
    // ended.
    void copyNow();
    // The daily copy, unless one is still running.
    void copyInBackground();
    // The check alone, unless the file passed it today or a copy is running.
    void checkInBackground();

signals:
    // The background work has ended, a copy asked for meanwhile included (and what it found, if
    // anything, been told).
    void backgroundCopyEnded();
    // A background copy or check found the file damaged (emitted once; nothing else is told).
    void databaseDamaged();

private:
    // What a copy or check leaves to tell: its failure, or the older copies found damaged.
    struct Outcome {
        QString failure;
        QString damagedCopies;
        bool checked = false; // the file passed the quick check
        bool damaged = false; // the file failed it
    };
    static Outcome checkFile(const QString &databasePath);
    // Checks the file, then makes one copy.
    static Outcome makeCopy(const QString &databasePath);
    // Whether a program ended before making the copy of its end.
    static bool copyOwed(const QString &databasePath);
    void startWorker(Outcome (*job)(const QString &));
    // Waits for the background work, if any; returns what it left to tell.
    Outcome joinBackground();
    void waitForBackground();
    void tell(const Outcome &outcome, bool ending);
    bool checkedToday() const;

    QString m_databasePath;
    QTimer m_daily;
    QThread *m_worker = nullptr;
    Outcome m_workerOutcome;
    bool m_failureTold = false;
    bool m_damageFound = false;
    bool m_copyAfter = false;
};

} // namespace app
