#pragma once

namespace app {

// From now on the writes of each handler of the windows name its window and action in the
// history: the toolkit's handler boundary makes them the writes' context (data::writeContext).
void giveHandlersWriteContext();

} // namespace app
