#include "app/Main.h"
#include "app/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("caixolo"));
    QApplication::setApplicationVersion(QStringLiteral(CAIXOLO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Front office of a small bank: customers, deposits, withdrawals, ledger "
                       "and reports."));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("The database file to use (created when missing). Default: dbBank.mdb "
                       "in the program's folder."),
        QStringLiteral("PATH"));
    parser.addOption(database);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "caixolo: %s\nTry 'caixolo --help'.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) parser.showHelp(0);
    if (parser.isSet(version)) parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "caixolo: unexpected argument '%s'\nTry 'caixolo --help'.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 2;
    }

    const QString path = parser.isSet(database)
                             ? parser.value(database)
                             : QApplication::applicationDirPath() + QStringLiteral("/dbBank.mdb");
    std::unique_ptr<Main> frame(startCaixolo(path));
    if (!frame) return 1;
    return app.exec();
}
