// The program's end on a large bank: the frame's close box takes every window off the screen at
// once, and the automatic copy of the end is made after them; caixolo --backup of the same bank
// against sqlite3's .backup.
//
//   bench_exit LARGE.mdb

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "app/AutoBackup.h"
#include "app/Main.h"
#include "app/startup.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

using namespace bench;

namespace {

// The moment the last window on the screen left it.
class LastHide : public QObject {
public:
    LastHide() { qApp->installEventFilter(this); }
    std::optional<Result> at;
    const Span *since = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (since && event->type() == QEvent::Hide && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            at = since->stop();
        return false;
    }
};

// args: FILE. The real start-up with the windows a clerk opens; once the start's check of the file
// has ended, the frame's close box. The figure is the close to the last window off the screen;
// extra["end"] the close to the end's work done (the copy and the file's log).
Result end(const QStringList &args) {
    std::unique_ptr<Main> frame(startCaixolo(args[0]));
    if (!frame) std::exit(3);
    auto *backups = frame->findChild<app::AutoBackup *>();
    QSignalSpy checked(backups, &app::AutoBackup::backgroundCopyEnded);
    frame->Toolbar1_ButtonMenuClick(QStringLiteral("acc_type"));
    for (int button : {4, 7, 10})
        frame->Toolbar1_ButtonClick(button);
    settle();
    if (!checked.wait(600000)) std::exit(4);
    LastHide hide;
    const Span span;
    hide.since = &span;
    frame->close();
    Result ended = span.stop();
    if (!hide.at || frame->isVisible()) std::exit(5);
    Result r = *hide.at;
    r.extra["end"] = ended.wall;
    return r;
}

void removeBank(const QString &path) {
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_exit LARGE.mdb\n");
        return 2;
    }
    const QString large = args[0];
    const QDir work = QFileInfo(large).absoluteDir();
    const QString program =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
            .dir()
            .filePath(QStringLiteral("../caixolo"));
    const QString bank = work.filePath(QStringLiteral("exit-bank.mdb"));
    const QString copy = work.filePath(QStringLiteral("exit-copy.mdb"));
    const QString bareCopy = work.filePath(QStringLiteral("exit-bare-copy.mdb"));
    removeBank(bank);
    if (!QFile::copy(large, bank)) {
        std::fprintf(stderr, "bench: cannot copy %s\n", qPrintable(large));
        return 1;
    }
    const long long ledger = scalar(bank, QStringLiteral("SELECT count(*) FROM tblTransactions"));

    const Paired backedUp = inTurns(
        [&] {
            removeBank(copy);
            return std::optional(command({program, "--database", bank, "--backup", copy}, 1));
        },
        {[&] {
            removeBank(bareCopy);
            return command(
                {QStringLiteral("sqlite3"), bank, QStringLiteral(".backup '%1'").arg(bareCopy)}, 1);
        }},
        3);
    removeBank(copy);
    removeBank(bareCopy);

    const QString backups = work.filePath(QStringLiteral("backups"));
    std::optional<Result> ended;
    for (int round = 0; round < 3; ++round) {
        // The start's check of the file runs in every round: no passed check of the day is known.
        QTemporaryDir settings;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
        const auto r = child("end", {bank}, 1);
        QDir(backups).removeRecursively();
        if (!r) break;
        if (!ended || r->wall < ended->wall) ended = r;
    }
    removeBank(bank);

    title(QStringLiteral("The program's end and its copies, %1 ledger rows").arg(ledger));
    if (ended) {
        figure(QStringLiteral("close box to the last window off the screen"), seconds(ended->wall),
               QString(), QString(), QStringLiteral("≤ 1 s"), ended->wall <= 1.0);
        Result after;
        after.wall = ended->extra.at("end");
        ratio(QStringLiteral("  the end's copy and the file's log, made after the windows went"),
              after, QStringLiteral("sqlite3 .backup of the bank"), backedUp.yardsticks[0], 0);
    } else {
        figure(QStringLiteral("close box to the last window off the screen"),
               QStringLiteral("not measured"), QString(), QString(), QStringLiteral("≤ 1 s"),
               std::nullopt);
    }
    ratio(QStringLiteral("caixolo --backup (process start to exit)"), backedUp.figure,
          QStringLiteral("sqlite3 .backup of the bank"), backedUp.yardsticks[0], 2.0);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"end", end}}, harness);
}
