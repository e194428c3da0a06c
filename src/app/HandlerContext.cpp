/*
 * Gives the toolkit a function that wraps a handler's window and action in a
 * data::WriteContextScope, held by a shared pointer.
 */
#include "app/HandlerContext.h"

#include "data/WriteContext.h"
#include "toolkit/Handler.h"

#include <memory>

namespace app {

void giveHandlersWriteContext() {
    toolkit::setHandlerScope([](const QString &window, const QString &action) {
        return std::make_shared<data::WriteContextScope>(data::WriteContext{window, action});
    });
}

} // namespace app
