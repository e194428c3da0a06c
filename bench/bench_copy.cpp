// caixolo --copy-from of a bank file into a new file against sqlite3's VACUUM INTO of the same
// file, and caixolo --check run on the copy.
//
//   bench_copy SOURCE.mdb [WORK_FOLDER]

#include "Harness.h"
#include "Yardsticks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace bench;

namespace {

// The bank and the anchors its writes left in the backups folder beside it.
void removeBank(const QString &path) {
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QFile::remove(QFileInfo(path).dir().filePath(
        QStringLiteral("backups/%1.ancoras").arg(QFileInfo(path).completeBaseName())));
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_copy SOURCE.mdb [WORK_FOLDER]\n");
        return 2;
    }
    const QString source = args[0];
    const QDir work(args.size() > 1 ? args[1] : QFileInfo(source).absolutePath());
    const QString program =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
            .dir()
            .filePath(QStringLiteral("../caixolo"));
    const QString copy = work.filePath(QStringLiteral("copy-of-") + QFileInfo(source).fileName());
    const QString vacuumed =
        work.filePath(QStringLiteral("vacuum-of-") + QFileInfo(source).fileName());
    const long long ledger = scalar(source, QStringLiteral("SELECT count(*) FROM tblTransactions"));
    const long long history = scalar(source, QStringLiteral("SELECT count(*) FROM tblHistory"));

    const Paired copied = inTurns(
        [&] {
            removeBank(copy);
            return std::optional(command({program, "--database", copy, "--copy-from", source}, 1));
        },
        {[&] {
            removeBank(vacuumed);
            return command({QStringLiteral("sqlite3"), source,
                            QStringLiteral("VACUUM INTO '%1'").arg(vacuumed)},
                           1);
        }},
        2);
    title(QStringLiteral("Copy of a bank file, %1 ledger rows, %2 history rows in the source")
              .arg(ledger)
              .arg(history));
    ratio(QStringLiteral("caixolo --copy-from into a new file (process start to exit)"),
          copied.figure, QStringLiteral("sqlite3 VACUUM INTO of the source"), copied.yardsticks[0],
          3.0);
    // command() stops the benchmark when the check finds anything (its exit is not 0).
    const Result checked = command({program, "--check", "--database", copy}, 1);
    figure(QStringLiteral("caixolo --check on the copy"), seconds(checked.wall), QString(),
           QString(), QStringLiteral("nothing found: the copy replays from its history"), true);
    removeBank(copy);
    removeBank(vacuumed);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {}, harness);
}
