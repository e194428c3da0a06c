#pragma once

namespace toolkit {

// Tells the clerk that the program is waiting for the database file, held by another program: a
// busy cursor and a small note over the active window. Both go as soon as the event loop runs
// again, that is, once the wait is over and the handler that waited has returned.
void showWaitNote();

} // namespace toolkit
