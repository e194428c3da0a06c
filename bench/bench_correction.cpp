// The correction of the first row of a long account through its window: the save's time, and
// how much the file grows (its later running balances move in one statement, recorded once).
//
//   bench_correction LONG.mdb      (a bank whose one customer has every ledger row)

#include "Harness.h"
#include "Yardsticks.h"

#include "data/Mdl.h"
#include "forms/transaction_edit/frmTransaction.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

using namespace bench;

namespace {

qint64 bytesOf(const QString &file) {
    return QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
}

// args: SOURCE COPY CODE. The copy is made anew, its row CODE corrected to an amount of 1 in
// the column that holds its amount; extra["grown"] is the copy's growth in bytes, its write-ahead
// log included, once the program has closed it.
Result correction(const QStringList &args) {
    const QString copy = args[1];
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
    if (!QFile::copy(args[0], copy)) {
        std::fprintf(stderr, "bench: cannot copy %s\n", qPrintable(args[0]));
        std::exit(3);
    }
    Mdl::SetDatabasePath(copy);
    const qint64 before = bytesOf(copy);
    Result r;
    {
        frmTransaction window;
        window.Form_Load();
        window.DisplayTransaction(args[2]);
        window.show();
        auto *debit = window.findChild<QLineEdit *>(QStringLiteral("txtDebit"));
        auto *credit = window.findChild<QLineEdit *>(QStringLiteral("txtCredit"));
        (debit->text() != QLatin1String("0") ? debit : credit)->setText(QStringLiteral("1"));
        const Span span;
        window.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
        r = span.stop();
    }
    Mdl::ReleaseDatabase();
    r.extra["grown"] = double(bytesOf(copy) - before);
    QFile::remove(copy);
    return r;
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_correction LONG.mdb\n");
        return 2;
    }
    const QString file = args[0];
    const QString customer = busiestCustomer(file);
    const long long rows =
        scalar(file, QStringLiteral("SELECT count(*) FROM tblTransactions WHERE CustomerID = ?"),
               {customer});
    const long long first =
        scalar(file, QStringLiteral("SELECT min(Code) FROM tblTransactions WHERE CustomerID = ?"),
               {customer});
    const QString copy = QFileInfo(file).absolutePath() + QStringLiteral("/correction.mdb");
    const auto r = child("correction", {file, copy, QString::number(first)});

    title(QStringLiteral("Correction of the first row of an account of %1 ledger rows").arg(rows));
    if (!r) {
        figure(QStringLiteral("correction saved"), QStringLiteral("not measured"), QString(),
               QString(), QStringLiteral("at most 0.5 s"), std::nullopt);
        return 0;
    }
    figure(QStringLiteral("correction saved, every later running balance moved"),
           QStringLiteral("%1 (cpu %2)").arg(seconds(r->wall), seconds(r->cpu)), QString(),
           QString(), QStringLiteral("at most 0.5 s"), r->wall <= 0.5);
    const double grownKb = r->extra.at("grown") / 1024.0;
    figure(QStringLiteral("file growth, its write-ahead log included"),
           QStringLiteral("%1 kB").arg(grownKb, 0, 'f', 0), QString(), QString(),
           QStringLiteral("kilobytes, not megabytes"), grownKb < 1024);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"correction", correction}}, harness);
}
