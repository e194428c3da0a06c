// Opening each window, and each report the toolbar shows, on the large file against opening it
// on the small one: a ratio near 1 shows that opening does not grow with the data.
//
//   bench_startup LARGE.mdb SMALL.mdb

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "app/startup.h"
#include "data/Mdl.h"
#include "forms/acctypes/frmAccTypes.h"
#include "forms/customers/frmCustomers.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "forms/transactions/frmTransactions.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "reports/Reports.h"

#include <cstdio>
#include <vector>

using namespace bench;

namespace {

// A window still without controls is one not built yet: no figure for it.
void checkBuilt(QWidget *w) {
    if (w->findChildren<QWidget *>().isEmpty()) {
        std::fprintf(stderr, "bench: %s has no controls yet\n", w->metaObject()->className());
        std::exit(3);
    }
}

template <class Window> void openWindow() {
    auto *w = new Window;
    checkBuilt(w);
    w->Form_Load();
    w->show();
}

// The correction window as the browser opens it, on a ledger row.
void openCorrection(const QString &code) {
    auto *w = new frmTransaction;
    checkBuilt(w);
    w->Form_Load();
    w->DisplayTransaction(code);
    w->show();
}

const std::vector<QString> kWindows = {
    QStringLiteral("Main"),           QStringLiteral("frmAccTypes"),
    QStringLiteral("frmCustomers"),   QStringLiteral("frmDeposits"),
    QStringLiteral("frmWithdrawal"),  QStringLiteral("frmTransactions"),
    QStringLiteral("frmTransaction"), QStringLiteral("rptCustomers"),
    QStringLiteral("rptDeposits"),    QStringLiteral("rptWithdrawals"),
};

// args: WINDOW FILE. From nothing open to the window shown and painted.
Result open(const QStringList &args) {
    const QString &name = args[0];
    const QString &file = args[1];
    Mdl::SetDatabasePath(file);
    const QString lastRow =
        QString::number(scalar(file, QStringLiteral("SELECT max(Code) FROM tblTransactions")));
    // The reports, as the toolbar's menu shows them, run over the shared cursors of an open
    // database.
    if (name.startsWith(QLatin1String("rpt"))) Mdl::OpenDatabase();
    const Span span;
    if (name == QLatin1String("Main")) {
        if (!startCaixolo(file)) std::exit(3);
    } else if (name == QLatin1String("frmAccTypes"))
        openWindow<frmAccTypes>();
    else if (name == QLatin1String("frmCustomers"))
        openWindow<frmCustomers>();
    else if (name == QLatin1String("frmDeposits"))
        openWindow<frmDeposits>();
    else if (name == QLatin1String("frmWithdrawal"))
        openWindow<frmWithdrawal>();
    else if (name == QLatin1String("frmTransactions"))
        openWindow<frmTransactions>();
    else if (name == QLatin1String("frmTransaction"))
        openCorrection(lastRow);
    else if (name == QLatin1String("rptCustomers"))
        reports::ShowCustomersReport(Mdl::rsCustomers);
    else if (name == QLatin1String("rptDeposits"))
        reports::ShowDepositsReport(Mdl::rsDeposits);
    else if (name == QLatin1String("rptWithdrawals"))
        reports::ShowWithdrawalsReport(Mdl::rsWithdrawals);
    else
        std::exit(2);
    settle();
    return span.stop();
}

int harness(const QStringList &args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_startup LARGE.mdb SMALL.mdb\n");
        return 2;
    }
    const QString count = QStringLiteral("SELECT count(*) FROM %1");
    auto sizeOf = [&](const QString &file) {
        return QStringLiteral("%1 customers, %2 ledger rows")
            .arg(scalar(file, count.arg(QStringLiteral("tblCustomers"))))
            .arg(scalar(file, count.arg(QStringLiteral("tblTransactions"))));
    };
    title(QStringLiteral("Opening each window: large file (%1) against small (%2)")
              .arg(sizeOf(args[0]), sizeOf(args[1])));
    for (const QString &window : kWindows) {
        const auto small = child("open", {window, args[1]});
        const auto large = child("open", {window, args[0]});
        const QString name = window == QLatin1String("Main")
                                 ? QStringLiteral("Main (the frame with the customer window)")
                                 : window;
        if (small)
            ratio(name + QStringLiteral(" on the large file"), large,
                  QStringLiteral("on the small file"), *small, 1.2);
        else
            figure(name, QStringLiteral("not measured"), QString(), QString(),
                   QStringLiteral("≤ 1.2×"), std::nullopt);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"open", open}}, harness);
}
