#pragma once

#include <QString>

class Main;
class QCoreApplication;

// Starts the program on the database file, under a running QApplication: loads Qt's Portuguese
// texts, opens the database (creating it when missing), shows the frame as the user last left it
// (maximised the first time) with the customer window inside. Returns the frame, or nullptr
// after telling the user why the database could not be opened.
Main *startCaixolo(const QString &databasePath);

namespace app {

// The whole program: reads the command line, then runs the frame until it closes (or runs the
// command the line asks for). Returns the exit code: 0, 1 when the database cannot be opened (or
// --copy-from or --export-csv could not be done), 2 for a mistake on the command line; --check's
// own codes.
int runCaixolo(int argc, char **argv);

// Loads Qt's own Brazilian Portuguese texts (dialogs, standard buttons, command-line messages)
// into the application, once. Numbers and dates keep following the user's regional settings.
void installQtTranslations(QCoreApplication &app);

// The database used when none is given: dbBank.mdb in the user's data folder
// ($XDG_DATA_HOME/Caixolo) for a program installed in a prefix's bin folder, root's too; beside
// the program in a folder of its own (a build folder) when that can be written, else in the
// user's data folder.
QString defaultDatabasePath();

} // namespace app
