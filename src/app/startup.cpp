#include "app/startup.h"

#include "app/Main.h"
#include "data/Mdl.h"
#include "toolkit/Handler.h"
#include "toolkit/WaitNote.h"

Main *startCaixolo(const QString &databasePath) {
    Mdl::SetDatabasePath(databasePath);
    data::Connection::setWaitNotice(toolkit::showWaitNote);
    auto *frame = new Main;
    if (!toolkit::runHandler([frame] { frame->Form_Load(); })) {
        delete frame;
        return nullptr;
    }
    frame->showMaximized();
    frame->showStartupWindow();
    return frame;
}
