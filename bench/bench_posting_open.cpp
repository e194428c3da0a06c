// The posting windows on a bank of many customers against the small one: each window opened
// until it is painted, and the deposit window's "&Deposito" (a new voucher with the next code).
// A ratio near 1 shows that neither grows with the customers or the vouchers.
//
//   bench_posting_open LARGE.mdb SMALL.mdb [ROUNDS]

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "data/Mdl.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/transfer/frmTransfer.h"
#include "forms/withdrawals/frmWithdrawal.h"

#include <QPushButton>
#include <cstdio>

using namespace bench;

namespace {

template <class Window> QWidget *openWindow() {
    auto *w = new Window;
    w->Form_Load();
    w->show();
    return w;
}

QWidget *openNamed(const QString &name) {
    if (name == QLatin1String("frmDeposits")) return openWindow<frmDeposits>();
    if (name == QLatin1String("frmWithdrawal")) return openWindow<frmWithdrawal>();
    if (name == QLatin1String("frmTransfer")) return openWindow<frmTransfer>();
    std::exit(2);
}

// args: WINDOW FILE. From nothing open to the window shown and painted.
Result open(const QStringList &args) {
    Mdl::SetDatabasePath(args[1]);
    const Span span;
    openNamed(args[0]);
    settle();
    return span.stop();
}

// args: FILE. "&Deposito" pressed in an open deposit window until the code shows.
Result newVoucher(const QStringList &args) {
    Mdl::SetDatabasePath(args[0]);
    QWidget *w = openNamed(QStringLiteral("frmDeposits"));
    settle();
    auto *button = control<QPushButton>(w, "cmdDeposit");
    const Span span;
    button->click();
    settle();
    Result r = span.stop();
    if (control<QWidget>(w, "txtTransactionID")->property("text").toString().isEmpty()) {
        std::fprintf(stderr, "bench: no code proposed\n");
        std::exit(3);
    }
    return r;
}

int harness(const QStringList &args) {
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_posting_open LARGE.mdb SMALL.mdb [ROUNDS]\n");
        return 2;
    }
    const int rounds = args.size() > 2 ? args[2].toInt() : 3;
    const QString count = QStringLiteral("SELECT count(*) FROM %1");
    auto sizeOf = [&](const QString &file) {
        return QStringLiteral("%1 customers, %2 deposits")
            .arg(scalar(file, count.arg(QStringLiteral("tblCustomers"))))
            .arg(scalar(file, count.arg(QStringLiteral("tblDeposits"))));
    };
    title(QStringLiteral("The posting windows: large file (%1) against small (%2)")
              .arg(sizeOf(args[0]), sizeOf(args[1])));
    const auto inTurnsOf = [&](const std::string &name, const QStringList &large,
                               const QStringList &small) {
        return inTurns([&] { return child(name, large); },
                       {[&] { return child(name, small).value_or(Result{}); }}, rounds);
    };
    for (const char *window : {"frmDeposits", "frmWithdrawal", "frmTransfer"}) {
        const QString name = QString::fromLatin1(window);
        const Paired p = inTurnsOf("open", {name, args[0]}, {name, args[1]});
        ratio(name + QStringLiteral(" opened on the large file"), p.figure,
              QStringLiteral("on the small file"), p.yardsticks[0], 1.2);
    }
    const Paired p = inTurnsOf("voucher", {args[0]}, {args[1]});
    ratio(QStringLiteral("\"&Deposito\" (the next code) on the large file"), p.figure,
          QStringLiteral("on the small file"), p.yardsticks[0], 1.2);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"open", open}, {"voucher", newVoucher}}, harness);
}
