#include "app/startup.h"

#include "app/Main.h"
#include "data/Mdl.h"
#include "toolkit/Handler.h"

#include <QCoreApplication>

namespace {

// The module's cursors and connection must go while Qt SQL is still alive, not among the
// static destructors that run after it at exit (closing the connection then crashes).
void releaseModuleState() {
    for (Mdl::CursorPtr *cursor :
         {&Mdl::rsQuery, &Mdl::rsCustomers, &Mdl::rsDeposits, &Mdl::rsWithdrawals, &Mdl::rsBalances,
          &Mdl::rsTransactions, &Mdl::rsAccTypes})
        cursor->reset();
    Mdl::cnDatabase.reset();
}

} // namespace

Main *startCaixolo(const QString &databasePath) {
    static const bool releasedAtExit = (qAddPostRoutine(releaseModuleState), true);
    Q_UNUSED(releasedAtExit);
    Mdl::SetDatabasePath(databasePath);
    auto *frame = new Main;
    if (!toolkit::runHandler([frame] { frame->Form_Load(); })) {
        delete frame;
        return nullptr;
    }
    frame->showMaximized();
    frame->showStartupWindow();
    return frame;
}
