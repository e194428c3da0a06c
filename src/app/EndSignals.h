#pragma once

class Main;

namespace app {

// The desktop session ending (SIGTERM), the terminal closing (SIGHUP) or Ctrl+C in it (SIGINT)
// end the program as "Sair" does.
void endAtOnceOnSignals(Main &frame);

} // namespace app
