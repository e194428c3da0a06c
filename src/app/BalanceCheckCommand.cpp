/*
 * Checks a database's books from the command line: it gathers the anchors, opens the database for
 * reading, prints the findings and turns the result into an exit code.
 */
#include "app/BalanceCheckCommand.h"

#include "app/CommandLine.h"
#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "forms/balance_check/KeptAnchors.h"

#include <cstdio>

namespace app {

int runBalanceCheck(const QString &databasePath, const QString &anchorFile) {
    try {
        // Comes first, so that a missing database is reported as such before anchors are gathered
        // or a connection is opened.
        requireExistingDatabase(databasePath);
        const std::vector<data::history::Anchor> anchors = keptAnchors(databasePath, anchorFile);
        auto connection = data::Connection::openToRead(databasePath);
        const books::CheckResult result = books::checkBooks(*connection, anchors);
        for (const books::Finding &f : result.findings)
            std::printf("%s\n", qPrintable(f.toLine()));
        // Depends on disagrees() and not on an empty list, so findings that do not count as a
        // disagreement can be followed by this line.
        if (!result.disagrees()) std::printf("%s\n", qPrintable(books::kBooksAgree));
        return result.disagrees() ? 1 : 0;
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 2;
    }
}

} // namespace app
