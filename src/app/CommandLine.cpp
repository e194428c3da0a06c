#include "app/CommandLine.h"

#include "app/startup.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

namespace app {

namespace {

// Qt's own window-system options, which QApplication takes out of the arguments itself.
QList<QCommandLineOption> windowSystemOptions() {
    QList<QCommandLineOption> options;
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "style",
                             "stylesheet", "display", "geometry", "qwindowgeometry", "qwindowtitle",
                             "qwindowicon", "session", "widgetcount"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("valor"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    options << reverse;
    return options;
}

int mistake(const QString &text) {
    std::fprintf(stderr, "caixolo: %s\nExperimente 'caixolo --help'.\n", qPrintable(text));
    return 2;
}

} // namespace

std::variant<Options, int> parseCommandLine(const QStringList &arguments) {
    const QString defaultDatabase = defaultDatabasePath();
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("O arquivo do banco de dados (criado quando não existe). Sem esta opção: "
                       "dbBank.mdb na pasta do programa, quando se pode gravar nela, senão na "
                       "pasta de dados do usuário; aqui: %1")
            .arg(QDir::toNativeSeparators(defaultDatabase)),
        QStringLiteral("ARQUIVO"));

    const QCommandLineOption check(
        QStringLiteral("check"),
        QStringLiteral("Confere os saldos sem abrir janelas e sem alterar nada: uma linha por "
                       "problema encontrado; código de saída 0 quando os livros conferem, 1 "
                       "quando algo não confere, 2 quando o banco de dados não pôde ser lido."));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Caixa de um pequeno banco ou cooperativa de crédito: clientes, depósitos, "
                       "saques, movimento e relatórios."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(database);
    parser.addOption(check);
    parser.addOptions(windowSystemOptions());

    if (!parser.parse(arguments)) return mistake(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("caixolo %s\n", CAIXOLO_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return mistake(QStringLiteral("argumento inesperado '%1'")
                           .arg(parser.positionalArguments().constFirst()));
    Options options;
    options.databaseGiven = parser.isSet(database);
    options.database = options.databaseGiven ? parser.value(database) : defaultDatabase;
    options.check = parser.isSet(check);
    return options;
}

} // namespace app
