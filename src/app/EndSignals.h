#pragma once

class Main;

namespace app {

// The desktop session ending (SIGTERM), the terminal closing (SIGHUP) or Ctrl+C in it (SIGINT)
// end the program as "Sair" does.
void endAtOnceOnSignals(Main &frame);
// From the windows' end on, a signal ends the program where it stands, as by default: the work
// left then (the copy of its end) is made at its next start.
void endWhereItStandsOnSignals();

} // namespace app
