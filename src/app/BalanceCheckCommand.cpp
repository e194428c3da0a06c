#include "app/BalanceCheckCommand.h"

#include "app/CommandLine.h"
#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/Errors.h"

#include <cstdio>

namespace app {

int runBalanceCheck(const QString &databasePath) {
    try {
        requireExistingDatabase(databasePath);
        auto connection = data::Connection::openToRead(databasePath);
        const std::vector<books::Finding> findings = books::checkBooks(*connection);
        for (const books::Finding &f : findings)
            std::printf("%s\n", qPrintable(f.toLine()));
        if (findings.empty()) std::printf("%s\n", qPrintable(books::kBooksAgree));
        return findings.empty() ? 0 : 1;
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 2;
    }
}

} // namespace app
