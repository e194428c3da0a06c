#pragma once

#include <QString>

// Files and folders the program makes for the bank's books (the database, its copies, their
// folder, the anchors) are readable by their owner only; one that is there already keeps the
// permissions it has, so that an office that shares it through a group goes on doing so.
namespace data {

// Creates the file, which must not exist, empty and readable and writable by its owner only
// (0600). False, with errno telling why, when it cannot be created.
bool createPrivateFile(const QString &path);

// Makes the folder, when it is not there, usable by its owner only (0700); the folders above it
// are made as usual. False when it is not a folder afterwards.
bool makePrivateFolder(const QString &path);

} // namespace data
