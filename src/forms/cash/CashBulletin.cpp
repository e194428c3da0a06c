/*
 * Opens the database when needed, finds the session of the connection's clerk and passes its
 * bulletin to the report.
 */
#include "forms/cash/CashBulletin.h"

#include "books/CashSession.h"
#include "data/Mdl.h"
#include "reports/Reports.h"
#include "toolkit/MsgBox.h"

namespace forms {

void showCashBulletin() {
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    data::Connection &connection = *Mdl::cnDatabase;
    const QString clerk = books::cash::clerkOf(connection);
    const auto session = books::cash::currentSession(connection, clerk);
    // The bulletin is built from *session, so an empty result has to end here.
    if (!session) {
        toolkit::MsgBox(QStringLiteral("Não há sessão de caixa de %1.").arg(clerk));
        return;
    }
    reports::ShowCashBulletin(connection, books::cash::bulletinOf(connection, *session));
}

} // namespace forms
