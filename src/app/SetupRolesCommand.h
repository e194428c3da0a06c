#pragma once

#include <QString>

namespace app {

// caixolo --database URI --setup-roles: sets up the roles of the server database (see
// data::serverroles::setUp), printing what it did on standard output; a refusal goes to standard
// error. Returns the exit code: 0 done, 1 refused.
int runSetupRoles(const QString &uri);

} // namespace app
