#pragma once

#include "transfer/RowSource.h"

#include <QString>

namespace app {

// The name the old file is kept under beside the new bank: dbBank.mdb -> dbBank.jet.mdb.
QString keptJetName(const QString &databasePath);

// The database is a Jet/Access file: offers to import it. "Sim" copies its books into a new
// bank, keeps the old file's bytes untouched under keptJetName and puts the new bank in its
// place; "Não" leaves everything as it is. Returns false when the program should end: the import
// could not be made, which was explained, and nothing was changed.
// The file is read by readSource (tests read a real Jet file through an adapter).
using SourceReader = std::function<std::unique_ptr<transfer::RowSource>(const QString &path)>;
bool offerJetImport(const QString &databasePath,
                    const SourceReader &readSource = transfer::openSource);

} // namespace app
