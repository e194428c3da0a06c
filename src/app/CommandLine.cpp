/*
 * Turns the program's arguments into Options, or into an exit code when the program should end at
 * once. parseCommandLine declares the options, lets QCommandLineParser split the arguments,
 * answers help and version, and only then checks which options go together. A failed check goes
 * through mistake, which prints the reason and gives the code to return. Whether the database
 * exists is not checked while parsing: the commands call requireExistingDatabase themselves,
 * inside their own error handling.
 */
#include "app/CommandLine.h"

#include "app/startup.h"
#include "data/Connection.h"
#include "data/Errors.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

namespace app {

namespace {

// Qt's own window-system options, which QApplication takes out of the arguments itself.
QList<QCommandLineOption> windowSystemOptions() {
    // Declared only so that the parser accepts them; their values are not read here. Under a plain
    // QCoreApplication they are still among the arguments, and an undeclared one would make
    // parse() fail.
    QList<QCommandLineOption> options;
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "style",
                             "stylesheet", "display", "geometry", "qwindowgeometry", "qwindowtitle",
                             "qwindowicon", "session", "widgetcount"}) {
        // The value name is what makes the option take a value. Without it, "offscreen" in
        // "-platform offscreen" would be left over as a positional argument and refused below.
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("valor"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        options << option;
    }
    // A plain flag, kept out of the loop because a value name would make it swallow the argument
    // after it.
    QCommandLineOption reverse(QStringLiteral("reverse"));
    reverse.setFlags(QCommandLineOption::HiddenFromHelp);
    options << reverse;
    return options;
}

// Returns the exit code as well as printing, so a check can end the parsing in a single return
// statement; the int becomes the second alternative of parseCommandLine's variant.
int mistake(const QString &text) {
    std::fprintf(stderr, "caixolo: %s\nExperimente 'caixolo --help'.\n", qPrintable(text));
    return 2;
}

} // namespace

std::variant<Options, int> parseCommandLine(const QStringList &arguments) {
    // Worked out once, so that the path shown in the help is the same one used when --database is
    // not given.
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
    const QCommandLineOption anchor(
        QStringLiteral("anchor"),
        QStringLiteral("Com --check: confere também o histórico com as âncoras do ARQUIVO (uma "
                       "cópia do arquivo de âncoras guardada fora do alcance dos caixas)."),
        QStringLiteral("ARQUIVO"));
    const QCommandLineOption backup(
        QStringLiteral("backup"),
        QStringLiteral("Grava agora uma cópia de segurança conferida do banco de dados em ARQUIVO "
                       "(que não pode existir) e termina."),
        QStringLiteral("ARQUIVO"));
    const QCommandLineOption restore(
        QStringLiteral("restore"),
        QStringLiteral("Confere a cópia de segurança COPIA e põe-na no lugar do banco de dados; o "
                       "arquivo substituído fica guardado ao lado dele, com data e hora no nome. "
                       "Recusado enquanto outro programa usa o banco de dados."),
        QStringLiteral("COPIA"));
    const QCommandLineOption copyFrom(
        QStringLiteral("copy-from"),
        QStringLiteral("Copia para o banco de dados, que deve estar vazio (é criado quando não "
                       "existe), os livros de ORIGEM: um dbBank.mdb antigo (Jet/Access), outro "
                       "banco do Caixolo ou uma pasta de arquivos CSV; sem abrir janelas."),
        QStringLiteral("ORIGEM"));
    const QCommandLineOption exportCsv(
        QStringLiteral("export-csv"),
        QStringLiteral("Grava as tabelas do banco de dados como PASTA/<tabela>.csv (UTF-8); "
                       "sem abrir janelas."),
        QStringLiteral("PASTA"));
    const QCommandLineOption spreadsheet(
        QStringLiteral("spreadsheet"),
        QStringLiteral("Com --export-csv: grava os arquivos para uma planilha nas configurações "
                       "regionais do usuário (separador de lista e decimal, datas curtas, UTF-8 "
                       "com BOM); sem ela, no formato que --copy-from lê de volta."));

    const QCommandLineOption setupRoles(
        QStringLiteral("setup-roles"),
        QStringLiteral("Com --database postgresql://...: prepara os papéis do banco de dados no "
                       "servidor e termina. As tabelas, os gatilhos e as funções passam ao papel "
                       "<banco>_dono, que não entra no servidor; os caixas entram com papéis "
                       "próprios, membros de <banco>_caixas (createuser --role=<banco>_caixas "
                       "caixa), que gravam os livros mas não alteram tabelas nem o histórico. "
                       "Rodado uma vez pelo dono do banco de dados (com CREATEROLE) ou pelo "
                       "superusuário, e de novo a cada nova versão do Caixolo."));
    const QCommandLineOption postInterest(
        QStringLiteral("post-interest"),
        QStringLiteral("Lança os juros do período DE a ATÉ (datas AAAA-MM-DD, o período seguindo "
                       "como argumento) como a janela Lançar Juros, sem abrir janelas; escreve o "
                       "número do lançamento, o total e a quantidade de clientes. Código de saída "
                       "0 quando tudo foi lançado, 1 quando um cliente ficou de fora ou nada pôde "
                       "ser lançado, 2 para uma data inválida."),
        QStringLiteral("DE"));
    const QCommandLineOption interestDate(
        QStringLiteral("date"),
        QStringLiteral("Com --post-interest: a data do lançamento (AAAA-MM-DD); sem ela, hoje."),
        QStringLiteral("DATA"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Caixa de um pequeno banco ou cooperativa de crédito: clientes, depósitos, "
                       "saques, movimento e relatórios."));
    // Qt's own options are usually written with one dash. By default "-platform" would be read as
    // a cluster of one-letter options; in this mode it is the long option "platform".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(database);
    parser.addOption(check);
    parser.addOption(anchor);
    parser.addOption(postInterest);
    parser.addOption(interestDate);
    parser.addOption(backup);
    parser.addOption(restore);
    parser.addOption(copyFrom);
    parser.addOption(exportCsv);
    parser.addOption(spreadsheet);
    parser.addOption(setupRoles);
    parser.addOptions(windowSystemOptions());

    // parse() is used rather than process(), which would print its own message and exit the
    // program; this way the wording and the exit code stay with mistake.
    if (!parser.parse(arguments)) return mistake(parser.errorText());
    // Answered before the checks on combinations, so --help works even beside options that do not
    // fit together. addHelpOption also registers "help-all" but returns only the help option,
    // hence the lookup by name. Both print helpText(), which leaves the hidden window-system
    // options out.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("caixolo %s\n", CAIXOLO_VERSION);
        return 0;
    }
    QStringList positional = parser.positionalArguments();
    Options options;
    // The parser gives an option one value, so the period's end arrives as a positional argument.
    // "--post-interest 2026-11-01 2026-11-30" has the value "2026-11-01" and one positional,
    // "2026-11-30". takeFirst() removes it, leaving only unexpected arguments in the list. The
    // dates stay text here; runInterestPosting checks them.
    if (parser.isSet(postInterest)) {
        if (positional.isEmpty())
            return mistake(QStringLiteral("--post-interest pede as duas datas do período: DE ATÉ"));
        options.interestPeriod = {parser.value(postInterest), positional.takeFirst()};
        options.interestDate = parser.value(interestDate);
    } else if (parser.isSet(interestDate)) {
        return mistake(QStringLiteral("--date vale só com --post-interest"));
    }
    // An option that only modifies another is refused when it stands alone, so that the user is
    // not left thinking it had an effect.
    if (parser.isSet(anchor) && !parser.isSet(check))
        return mistake(QStringLiteral("--anchor vale só com --check"));
    if (parser.isSet(spreadsheet) && !parser.isSet(exportCsv))
        return mistake(QStringLiteral("--spreadsheet vale só com --export-csv"));
    options.spreadsheet = parser.isSet(spreadsheet);
    options.anchorFile = parser.value(anchor);
    // Has to come after --post-interest has taken its second date, which would otherwise be
    // refused here. Only the first leftover is named.
    if (!positional.isEmpty())
        return mistake(QStringLiteral("argumento inesperado '%1'").arg(positional.constFirst()));
    // Each option given counts 1: "--check --backup x" makes 2 and is refused, while 0 is allowed
    // and means no command was asked for. --anchor, --date and --spreadsheet are not counted,
    // because they accompany a command. A new command has to be added both to this sum and to the
    // message below.
    const int commands = int(parser.isSet(check)) + int(parser.isSet(postInterest)) +
                         int(parser.isSet(backup)) + int(parser.isSet(restore)) +
                         int(parser.isSet(copyFrom)) + int(parser.isSet(exportCsv)) +
                         int(parser.isSet(setupRoles));
    if (commands > 1)
        return mistake(QStringLiteral("use só uma destas opções de cada vez: --check, "
                                      "--post-interest, --backup, --restore, --copy-from, "
                                      "--export-csv, --setup-roles"));
    // Reads the parser's own value because options.database is filled in only further down.
    if (parser.isSet(setupRoles) && !data::Connection::isServer(parser.value(database)))
        return mistake(QStringLiteral("--setup-roles pede --database com o endereço de um banco "
                                      "de dados num servidor PostgreSQL (postgresql://...)"));
    // value() is empty for an option that was not given and has no default, so an empty field
    // means the command was not asked for. runBackupCommand relies on this to tell a backup from a
    // restore.
    options.backupTo = parser.value(backup);
    options.restoreFrom = parser.value(restore);
    options.copyFrom = parser.value(copyFrom);
    options.exportCsv = parser.value(exportCsv);
    // Kept beside the path because the path alone does not show where it came from:
    // runBackupCommand creates a missing folder only for the default database.
    options.databaseGiven = parser.isSet(database);
    options.database = options.databaseGiven ? parser.value(database) : defaultDatabase;
    options.check = parser.isSet(check);
    options.setupRoles = parser.isSet(setupRoles);
    return options;
}

// Throws rather than returning a flag, so that a command calling it inside its try block reports a
// missing database through the same catch as its other data errors.
void requireExistingDatabase(const QString &location) {
    if (!data::Connection::exists(location))
        throw data::DatabaseError(QStringLiteral("O banco de dados \"%1\" não existe.")
                                      .arg(QDir::toNativeSeparators(location)));
}

} // namespace app
