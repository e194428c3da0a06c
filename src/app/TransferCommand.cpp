/*
 * Runs one transfer without windows and reports it: an import into the database when a source is
 * given, otherwise a CSV export. Each helper does the work, prints the outcome and returns the
 * exit code; a data::Error thrown on the way ends in runTransferCommand, which prints it and
 * returns 1.
 */
#include "app/TransferCommand.h"

#include "app/CommandLine.h"
#include "data/Connection.h"
#include "transfer/CsvExport.h"
#include "transfer/Import.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace app {

namespace {

void print(std::FILE *to, const QStringList &lines) {
    for (const QString &line : lines)
        std::fprintf(to, "%s\n", qPrintable(line));
}

int copyFrom(const QString &source, const QString &destination) {
    const transfer::ImportReport report =
        transfer::copyFile(*transfer::openSource(source), destination);
    // A failed import can also come back as a report instead of an exception; its problems are
    // listed first and its notices last.
    if (!report.imported()) {
        QStringList lines{QStringLiteral("caixolo: nada foi importado de \"%1\"; %2 problemas:")
                              .arg(QDir::toNativeSeparators(source))
                              .arg(report.problems.size())};
        for (const transfer::Problem &p : report.problems)
            lines << p.toString();
        print(stderr, lines << report.notices);
        return 1;
    }
    // One arg call fills both markers in a single pass, so a source path that itself contains "%2"
    // is printed as it is.
    print(stdout, QStringList{QStringLiteral("Importado de \"%1\" para \"%2\":")
                                  .arg(QDir::toNativeSeparators(source),
                                       QDir::toNativeSeparators(destination))}
                      << transfer::summaryLines(report));
    return 0;
}

int exportCsv(const QString &bankPath, const QString &folder, transfer::CsvStyle style) {
    // Comes before the open, because an export needs a database that is already there.
    requireExistingDatabase(bankPath);
    const std::shared_ptr<data::Connection> bank =
        data::Connection::open(bankPath, data::Connection::Statements::Long);
    const auto counts = transfer::exportCsv(*bank, folder, style);
    print(stdout, QStringList{QStringLiteral("Exportado de \"%1\" para \"%2\":")
                                  .arg(QDir::toNativeSeparators(bankPath),
                                       QDir::toNativeSeparators(folder))}
                      << transfer::countLines(counts));
    return 0;
}

} // namespace

int runTransferCommand(const Options &options) {
    try {
        if (!options.copyFrom.isEmpty()) {
            // Only a default path gets its folder made, as on a first run; a path the user gave is
            // left alone.
            if (!options.databaseGiven) QDir().mkpath(QFileInfo(options.database).path());
            return copyFrom(options.copyFrom, options.database);
        }
        return exportCsv(options.database, options.exportCsv,
                         options.spreadsheet ? transfer::CsvStyle::Spreadsheet
                                             : transfer::CsvStyle::Machine);
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace app
