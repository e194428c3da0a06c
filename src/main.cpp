#include "app/Main.h"
#include "app/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <memory>

namespace {

const QCommandLineOption databaseOption(
    QStringLiteral("database"),
    QStringLiteral("The database file to use (created when missing). Default: dbBank.mdb in the "
                   "program's folder."),
    QStringLiteral("PATH"));

// Qt's own window-system options, which QApplication takes out of the arguments itself.
QList<QCommandLineOption> windowSystemOptions() {
    QList<QCommandLineOption> options;
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "style",
                             "stylesheet", "display", "geometry", "qwindowgeometry", "qwindowtitle",
                             "qwindowicon", "session", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    options << reverse;
    return options;
}

// Reads the command line before any window-system connection is made, so that --help, --version
// and mistakes are answered on a machine without a display too. Returns the exit code when the
// program should stop here, or -1 to go on.
int answerCommandLine(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("caixolo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CAIXOLO_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Front office of a small bank: customers, deposits, withdrawals, ledger "
                       "and reports."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(databaseOption);
    parser.addOptions(windowSystemOptions());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(QCoreApplication::arguments())) {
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
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    if (const int code = answerCommandLine(argc, argv); code >= 0) return code;

    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(databaseOption);
    parser.process(app);
    const QString path = parser.isSet(databaseOption)
                             ? parser.value(databaseOption)
                             : QApplication::applicationDirPath() + QStringLiteral("/dbBank.mdb");
    std::unique_ptr<Main> frame(startCaixolo(path));
    if (!frame) return 1;
    return app.exec();
}
