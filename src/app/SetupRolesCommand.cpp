/*
 * Turns the role setup's outcome into printed lines and an exit code.
 */
#include "app/SetupRolesCommand.h"

#include "data/Errors.h"
#include "data/History.h"
#include "data/pg/ServerRoles.h"

#include <cstdio>

namespace app {

int runSetupRoles(const QString &uri) {
    try {
        for (const QString &line : data::serverroles::setUp(uri))
            std::printf("%s\n", qPrintable(line));
        // The command ends with this return, so history seals still pending are waited for first.
        data::history::awaitSeals();
        return 0;
    } catch (const data::Error &e) {
        std::fprintf(stderr, "caixolo: %s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace app
