#pragma once

namespace app {

struct Options;

// Runs --copy-from or --export-csv without windows: what was done on standard output, problems
// and refusals on standard error. Returns 0 when done, 1 when refused or nothing was imported.
int runTransferCommand(const Options &options);

} // namespace app
