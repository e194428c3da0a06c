#include "app/startup.h"

#include "app/AutoBackup.h"
#include "app/BackupCommands.h"
#include "app/BalanceCheckCommand.h"
#include "app/CommandLine.h"
#include "app/EndSignals.h"
#include "app/HandlerContext.h"
#include "app/InterestCommand.h"
#include "app/JetImportOffer.h"
#include "app/Main.h"
#include "app/SetupRolesCommand.h"
#include "app/TransferCommand.h"
#include "books/Interest.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "data/pg/PgConnection.h"
#include "data/sqlite/ForeignLog.h"
#include "data/sqlite/SqliteConnection.h"
#include "reports/Institution.h"
#include "toolkit/AccessKeys.h"
#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PasswordDialog.h"
#include "toolkit/WaitNote.h"
#include "transfer/FileKind.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <variant>

namespace {

// The frame with the database open, or nullptr after telling why it could not be opened.
Main *openFrame() {
    // The frame has no parent, so a failed load has to delete it here; after a good load it
    // belongs to the caller.
    auto *frame = new Main;
    if (toolkit::runHandler([frame] { frame->Form_Load(); })) return frame;
    delete frame;
    return nullptr;
}

// A server's settings in Caixolo.ini: how long a save waits for another session's lock.
void useServerSettings(const QString &database) {
    if (!data::Connection::isServer(database)) return;
    bool given = false;
    const int seconds = reports::settingsSection(database, QStringLiteral("Servidor"))
                            .value(QStringLiteral("esperabloqueio"))
                            .toInt(&given);
    if (given && seconds > 0) data::PgConnection::setLockWait(seconds);
}

// A log set aside or left unread, told on standard output by the commands without windows.
void printForeignLogs() {
    data::sqlite::setForeignLogNotice([](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    });
}

// A file found damaged while the program runs: on "Sim" the program ends as usual (no copy is
// made of the damaged file), and the copy is put in its place once the file is let go.
void offerRestoreAtEnd(Main &frame, const QString &databasePath) {
    const auto copy = app::askToRestoreDamaged(
        databasePath, QStringLiteral(" O Caixolo será fechado e a cópia posta no lugar dele."));
    if (!copy) return;
    QObject::connect(&frame, &Main::ending, &frame,
                     [databasePath, copy = *copy] { app::restoreDamaged(databasePath, copy); });
    frame.close();
}

} // namespace

Main *startCaixolo(const QString &databasePath) {
    app::installQtTranslations(*QCoreApplication::instance());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.caixolo"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("caixolo")));
    if (transfer::fileKind(databasePath) == transfer::FileKind::Jet &&
        !app::offerJetImport(databasePath))
        return nullptr;
    Mdl::SetDatabasePath(databasePath);
    data::Connection::setWaitNotice(toolkit::showWaitNote);
    data::Connection::setPasswordPrompt(toolkit::askServerPassword);
    app::giveHandlersWriteContext();
    // Told on the windows' thread, whichever thread opened the file.
    data::sqlite::setForeignLogNotice([](const QString &text) {
        QMetaObject::invokeMethod(qApp,
                                  [text] { toolkit::MsgBox(text, toolkit::MsgIcon::Warning); });
    });
    toolkit::enterPressesFocusedButtons(*qApp);
    Main *frame = openFrame();
    if (!frame && app::offerRestoreOfDamaged(databasePath)) frame = openFrame();
    if (!frame) return nullptr;
    // An interest run that a program ended in the middle of is completed before anything else.
    toolkit::runHandler([] { books::completeInterestRuns(*Mdl::cnDatabase); });
    // A server connected otherwise than by the program's rule says how.
    if (data::Connection::isServer(databasePath))
        if (const QString mode = data::PgConnection::givenSslMode(databasePath); !mode.isEmpty())
            frame->setWindowTitle(QStringLiteral("Caixolo (sslmode=%1)").arg(mode));
    // The last writes' seals are made before the program ends, even by "Sair".
    QObject::connect(frame, &Main::ending, frame, [] { data::history::awaitSeals(); });
    // A server's database is the server's to back up.
    if (!data::Connection::isServer(databasePath)) {
        auto *backups = new app::AutoBackup(databasePath, frame);
        QObject::connect(frame, &Main::ending, backups, [backups] {
            app::endWhereItStandsOnSignals();
            backups->copyNow();
        });
        QObject::connect(backups, &app::AutoBackup::databaseDamaged, frame,
                         [frame, databasePath] { offerRestoreAtEnd(*frame, databasePath); });
    }
    // Last: the file alone holds every committed posting, whoever else still has it open.
    QObject::connect(frame, &Main::ending, frame, [] { data::SqliteConnection::closeAll(); });
    app::endAtOnceOnSignals(*frame);
    frame->showAsLeft();
    frame->showStartupWindow();
    return frame;
}

namespace app {

int runCaixolo(int argc, char **argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Caixolo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CAIXOLO_VERSION));
    Options options;
    {
        // Before any window-system connection, so that --help, --version and mistakes are
        // answered on a machine without a display too.
        QCoreApplication commandLine(argc, argv);
        installQtTranslations(commandLine);
        auto parsed = parseCommandLine(QCoreApplication::arguments());
        if (const int *code = std::get_if<int>(&parsed)) return *code;
        options = std::get<Options>(std::move(parsed));
        useServerSettings(options.database);
    }
    printForeignLogs();
    if (!options.backupTo.isEmpty() || !options.restoreFrom.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runBackupCommand(options);
    }
    if (options.check) {
        QCoreApplication app(argc, argv);
        return runBalanceCheck(options.database, options.anchorFile);
    }
    if (!options.interestPeriod.isEmpty()) {
        QCoreApplication app(argc, argv);
        // Its rows in the history are the command's.
        const data::WriteContextScope action(
            {QStringLiteral("caixolo"), QStringLiteral("--post-interest")});
        return runInterestPosting(options.database, options.interestPeriod[0],
                                  options.interestPeriod[1], options.interestDate);
    }
    if (options.setupRoles) {
        QCoreApplication app(argc, argv);
        return runSetupRoles(options.database);
    }
    if (!options.copyFrom.isEmpty() || !options.exportCsv.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runTransferCommand(options);
    }
    QApplication app(argc, argv);
    if (!options.databaseGiven) QDir().mkpath(QFileInfo(options.database).path());
    std::unique_ptr<Main> frame(startCaixolo(options.database));
    if (!frame) return 1;
    const int code = app.exec();
    frame->endSession(); // when the loop was left without the frame closing
    return code;
}

void installQtTranslations(QCoreApplication &app) {
    const QString catalog = QStringLiteral("qtbase_pt_BR");
    // The object name marks a translator already loaded. Each one is a child of its application,
    // so the one made for parsing goes with that object and startCaixolo loads another. After a
    // failed load nothing stays behind, and a later call tries again.
    if (app.findChild<QTranslator *>(catalog, Qt::FindDirectChildrenOnly)) return;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(catalog);
    if (translator->load(catalog, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

QString defaultDatabasePath() {
    const QFileInfo programFolder(QCoreApplication::applicationDirPath());
    // Installed in a prefix's bin (/usr/bin, /usr/local/bin, /opt/caixolo/bin), whoever runs it.
    const bool installed = programFolder.fileName() == QLatin1String("bin");
    const QString folder = !installed && programFolder.isWritable()
                               ? programFolder.filePath()
                               : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("dbBank.mdb"));
}

} // namespace app
