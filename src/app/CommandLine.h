#pragma once

#include <QString>
#include <QStringList>
#include <variant>

namespace app {

// What the command line asks the program to do.
struct Options {
    QString database; // the database file: --database, else the default for this installation
    bool databaseGiven = false;
    bool check = false; // --check: the balance check, printed, instead of the windows
    QString anchorFile; // --anchor: with --check, an anchor file to compare the history with
    // --post-interest FROM TO [--date D]: an interest run instead of the windows.
    QStringList interestPeriod; // FROM and TO, or empty
    QString interestDate;
    QString backupTo;    // --backup: a copy of the database to write now, then end
    QString restoreFrom; // --restore: a copy to put in the database's place, then end
    QString copyFrom;    // --copy-from: the old books to copy into the (empty) database, no window
    QString exportCsv;   // --export-csv: the folder to write the six tables to as CSV, no window
    bool spreadsheet = false; // --spreadsheet: with --export-csv, CSV for a spreadsheet
    bool setupRoles = false;  // --setup-roles: the server database's roles, then end
};

// Reads the program's arguments (Qt's own window-system options among them) under a running
// QCoreApplication. Answers --help and --version on standard output and mistakes on standard
// error, in Portuguese; then it returns the exit code instead of the options.
std::variant<Options, int> parseCommandLine(const QStringList &arguments);

// Refuses a database that is not there, for the commands, which never create one. Throws
// data::DatabaseError naming it.
void requireExistingDatabase(const QString &location);

} // namespace app
