// caixolo --copy-from of a bank file into a new file against sqlite3's VACUUM INTO of the same
// file, and caixolo --check run on the copy. Given a PostgreSQL server (the URI of a database
// there from which databases may be made), also the copy into a new database of that server
// against pg_restore of the same books (a pg_dump -Fc of the copy) into another new one.
//
//   bench_copy SOURCE.mdb [WORK_FOLDER [SERVER_URI]]

#include "Harness.h"
#include "Yardsticks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// The URI of another database on the same server.
QString databaseUri(QString uri, const QString &name) {
    static const QRegularExpression database(QStringLiteral("^([a-z]+://[^/?]*)(/[^?]*)?"));
    return uri.replace(database, QStringLiteral("\\1/") + name);
}

// A new empty database of that name, made anew.
void freshDatabase(const QString &server, const QString &name) {
    for (const QString &sql : {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)"),
                               QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING "
                                              "'UTF8'")})
        command({QStringLiteral("psql"), server, QStringLiteral("-qc"), sql.arg(name)}, 1);
}

void onServer(const QString &program, const QString &source, const QDir &work,
              const QString &server, long long ledger) {
    const QString copy = QStringLiteral("caixolo_bench_copy");
    const QString restored = QStringLiteral("caixolo_bench_restore");
    const QString dump = work.filePath(QStringLiteral("bench-copy.dump"));
    auto copied = [&] {
        freshDatabase(server, copy);
        return std::optional(
            command({program, "--database", databaseUri(server, copy), "--copy-from", source}, 1));
    };
    // The yardstick's books: the copy's own database as the program left it.
    copied();
    command({QStringLiteral("pg_dump"), QStringLiteral("-Fc"), QStringLiteral("-f"), dump,
             databaseUri(server, copy)},
            1);
    const Paired paired =
        inTurns(copied, {[&] {
                    freshDatabase(server, restored);
                    return command({QStringLiteral("pg_restore"), QStringLiteral("--no-owner"),
                                    QStringLiteral("-d"), databaseUri(server, restored), dump},
                                   1);
                }},
                2);
    title(
        QStringLiteral("Copy of a bank file into a PostgreSQL server, %1 ledger rows").arg(ledger));
    ratio(QStringLiteral("caixolo --copy-from into a new database (process start to exit, its "
                         "seals made)"),
          paired.figure,
          QStringLiteral("pg_restore of a pg_dump -Fc of the same books into a new database"),
          paired.yardsticks[0], 2.0);
    const Result checked =
        command({program, "--check", "--database", databaseUri(server, copy)}, 1);
    figure(QStringLiteral("caixolo --check on the server's copy"), seconds(checked.wall), QString(),
           QString(), QStringLiteral("nothing found: the copy replays from its history"), true);
    for (const QString &name : {copy, restored})
        command({QStringLiteral("psql"), server, QStringLiteral("-qc"),
                 QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name)},
                1);
    QFile::remove(dump);
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_copy SOURCE.mdb [WORK_FOLDER [SERVER_URI]]\n");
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
    if (args.size() > 2) onServer(program, source, work, args[2], ledger);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {}, harness);
}
