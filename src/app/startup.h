#pragma once

#include <QString>

class Main;

// Starts the program on the database file: opens it (creating it when missing), shows the frame
// maximised with the customer window inside. Returns the frame, or nullptr after telling the
// user why the database could not be opened.
Main *startCaixolo(const QString &databasePath);
