// caixolo --export-csv of a bank against its database's own CSV writer over the same tables and
// columns in the same order: sqlite3 -csv for a file, psql's \copy for a server. The export's
// peak resident memory, from /usr/bin/time, beside its bound.
//
//   bench_export BANK.mdb [WORK_FOLDER]
//   bench_export postgresql://... [WORK_FOLDER]

#include "Harness.h"
#include "Yardsticks.h"

#include "data/Connection.h"
#include "transfer/BankTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace bench;

namespace {

// The query each table's file holds.
QString tableQuery(const data::Table &table) {
    // Columns are named one by one from the table's own list, not taken with *, so the header and
    // column order follow that list.
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
        .arg(table.columnNames().join(u','), table.name);
}

// The export run under /usr/bin/time, its peak resident memory read from what time wrote.
Result exported(const QString &program, const QString &bank, const QString &folder,
                const QString &peakFile) {
    // Clearing the folder comes before command(), so the deletion is no part of the Result it
    // returns.
    QDir(folder).removeRecursively();
    // With -o the peak goes to a file of its own, apart from what the program prints; the wall
    // time includes the start of time itself.
    Result r = command({QStringLiteral("/usr/bin/time"), QStringLiteral("-o"), peakFile,
                        QStringLiteral("-f"), QStringLiteral("%M"), program,
                        QStringLiteral("--database"), bank, QStringLiteral("--export-csv"), folder},
                       1);
    QFile peak(peakFile);
    // %M is in kilobytes: 204800 in the file becomes 200 MB. If the file can't be opened, peakMb
    // stays as command() left it.
    if (peak.open(QIODevice::ReadOnly)) r.peakMb = peak.readAll().trimmed().toDouble() / 1024.0;
    return r;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_export BANK.mdb|postgresql://... [WORK_FOLDER]\n");
        return 2;
    }
    const QString bank = args[0];
    const bool server = data::Connection::isServer(bank);
    // A server's URI names no folder, so the work goes to the temporary one; a file's work goes
    // beside the bank.
    const QDir work(args.size() > 1 ? args[1]
                    : server        ? QDir::tempPath()
                                    : QFileInfo(bank).absolutePath());
    const QString program =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
            .dir()
            .filePath(QStringLiteral("../caixolo"));
    const QString folder = work.filePath(QStringLiteral("export-csv"));
    const QString floorFolder = work.filePath(QStringLiteral("export-csv-floor"));
    const QString peakFile = work.filePath(QStringLiteral("export-csv.peak"));

    // The yardstick: one run of the database's own client writing every table's file.
    QStringList floor;
    qint64 rows = 0;
    {
        // The connection lives only in this block, out of scope before the first timed run.
        auto connection = data::Connection::open(bank);
        // Both clients are asked for a header line; the commands appended below run in the order
        // given, within a single process.
        if (server)
            floor << QStringLiteral("psql") << QStringLiteral("-q") << bank;
        else
            floor << QStringLiteral("sqlite3") << QStringLiteral("-csv")
                  << QStringLiteral("-header") << bank;
        for (const transfer::BankTable &b : transfer::bankTables()) {
            const QString file = QDir(floorFolder).filePath(b.table.name + QStringLiteral(".csv"));
            // \copy writes on the client's side, so the files land on this machine, and it has to
            // be alone in its -c. .once redirects just the next statement's output, hence a pair
            // of arguments for each table.
            if (server)
                floor << QStringLiteral("-c")
                      << QStringLiteral("\\copy (%1) TO '%2' WITH (FORMAT csv, HEADER)")
                             .arg(tableQuery(b.table), file);
            else
                floor << QStringLiteral(".once %1").arg(file) << tableQuery(b.table) + u';';
            const auto count =
                connection->readRow(QStringLiteral("SELECT count(*) FROM %1").arg(b.table.name));
            rows += count ? (*count)[0].toLongLong() : 0;
        }
    }
    const Paired p =
        inTurns([&] { return std::optional(exported(program, bank, folder, peakFile)); }, {[&] {
                    // Neither client makes a missing folder, so it is made anew before each run.
                    QDir(floorFolder).removeRecursively();
                    QDir().mkpath(floorFolder);
                    return command(floor, 1);
                }});
    QDir(folder).removeRecursively();
    QDir(floorFolder).removeRecursively();
    QFile::remove(peakFile);

    title(QStringLiteral("CSV export of every table of the bank on a %1, %2 rows")
              .arg(server ? QStringLiteral("server") : QStringLiteral("file"))
              .arg(rows));
    ratio(QStringLiteral("caixolo --export-csv (process start to exit)"), p.figure,
          server ? QStringLiteral("psql \\copy of the same tables")
                 : QStringLiteral("sqlite3 -csv of the same tables"),
          p.yardsticks[0], 1.5);
    // Without a figure there is no peak to show. A peak of exactly 200 MB still passes.
    if (p.figure)
        figure(QStringLiteral("its peak resident memory (/usr/bin/time)"),
               megabytes(p.figure->peakMb), QString(), QString(), QStringLiteral("≤ 200 MB"),
               p.figure->peakMb <= 200);
    // A missed bound shows in the printed figures; harness returns 0 all the same.
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // No child modes are registered: both sides of the comparison run as outside commands.
    return bench::main(argc, argv, {}, harness);
}
