// Durable postings: deposits made through the real deposit window, offscreen, against the same
// three statements in one transaction each through SQLite's C library with the program's pragmas.
//
//   bench_postings LARGE.mdb [POSTINGS]

#include "Harness.h"
#include "Windows.h"
#include "Yardsticks.h"

#include "data/Mdl.h"
#include "forms/deposits/frmDeposits.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <vector>

using namespace bench;

namespace {

const QString kNarration = QStringLiteral("DEPOSITO NO CAIXA");
const QString kAmount = QStringLiteral("125"); // the amount keys take digits only
constexpr qint64 kAmountUnits = 1250000;

// The customers the postings go to: n picked at random (always the same ones for a file).
QStringList postingCustomers(const QString &file, int n) {
    const QStringList all =
        texts(file, QStringLiteral("SELECT CustomerID FROM tblCustomers ORDER BY rowid"));
    std::mt19937 random(1000);
    QStringList picked;
    for (int i = 0; i < n; ++i)
        picked << all[int(random() % quint32(all.size()))];
    return picked;
}

// args: FILE N. The figure is the saves alone; extra["interaction"] is the whole run, typing
// included.
Result window(const QStringList &args) {
    const QStringList customers = postingCustomers(args[0], args[1].toInt());
    Mdl::SetDatabasePath(args[0]);
    auto *w = new frmDeposits;
    w->Form_Load();
    w->show();
    settle();
    auto *deposit = control<QAbstractButton>(w, "cmdDeposit");
    auto *customer = control<QComboBox>(w, "cboCustomerNo");
    auto *accountNo = control<QLineEdit>(w, "txtAccountNo");
    auto *narration = control<QWidget>(w, "txtNarration");
    auto *amount = control<QLineEdit>(w, "txtAmountDeposited");
    auto *cash = control<QAbstractButton>(w, "optCash");
    auto *save = control<QAbstractButton>(w, "cmdSave");

    Result r;
    double worst = 0;
    const Span whole;
    for (const QString &code : customers) {
        deposit->click();
        QTest::keyClicks(customer, code);
        QTest::keyClick(customer, Qt::Key_Return);
        if (accountNo->text().isEmpty()) {
            std::fprintf(stderr, "bench: the lookup of customer %s filled no account number\n",
                         qPrintable(code));
            std::exit(3);
        }
        QTest::keyClicks(narration, kNarration);
        QTest::keyClicks(amount, kAmount);
        cash->click();
        const Span span;
        save->click();
        settle();
        const Result one = span.stop();
        r.wall += one.wall;
        r.cpu += one.cpu;
        worst = std::max(worst, one.wall);
    }
    r.extra["interaction"] = whole.stop().wall;
    r.extra["worst"] = worst;
    return r;
}

// The same postings as the three statements, one write transaction each, through the C library.
Result bare(const QString &file, const QStringList &customers) {
    sqlite3 *db = nullptr;
    auto check = [&](int rc, const char *what) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            std::fprintf(stderr, "bench: %s: %s\n", what, sqlite3_errmsg(db));
            std::exit(1);
        }
    };
    check(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                       nullptr),
          "pragmas");
    sqlite3_busy_timeout(db, 5000);
    auto prepare = [&](const char *sql) {
        sqlite3_stmt *s = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), sql);
        return s;
    };
    sqlite3_stmt *account = prepare("SELECT c.AccountNo, b.Balance FROM tblCustomers c JOIN "
                                    "tblBalances b ON b.CustomerID = c.CustomerID WHERE "
                                    "c.CustomerID = ?");
    sqlite3_stmt *lastCode = prepare("SELECT max(CAST(TransactionID AS INTEGER)) FROM tblDeposits");
    sqlite3_stmt *voucher = prepare("INSERT INTO tblDeposits (TransactionID, CustomerID, "
                                    "AccountNo, Narration, AmountDeposited, Mode, CheckNO, Dated) "
                                    "VALUES (?, ?, ?, ?, ?, 'DINHEIRO', 'N/A', ?)");
    sqlite3_stmt *ledger = prepare("INSERT INTO tblTransactions (CustomerID, AccountNo, "
                                   "Narration, CheckNO, Dated, Debit, Mode, Credit, Balance) "
                                   "VALUES (?, ?, ?, 'N/A', ?, ?, 'DINHEIRO', 0, ?)");
    sqlite3_stmt *balance = prepare("UPDATE tblBalances SET Balance = ? WHERE CustomerID = ?");

    check(sqlite3_step(lastCode), "last code");
    qint64 code = sqlite3_column_int64(lastCode, 0);
    const QByteArray narration = kNarration.toUtf8();
    const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
    auto text = [](sqlite3_stmt *s, int i, const QByteArray &v) {
        sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    };

    Result r;
    double worst = 0;
    for (const QString &customer : customers) {
        // What the window knows before the save: the account and the balance shown.
        const QByteArray id = customer.toUtf8();
        sqlite3_reset(account);
        text(account, 1, id);
        check(sqlite3_step(account), "lookup");
        const QByteArray accountNo(reinterpret_cast<const char *>(sqlite3_column_text(account, 0)));
        const qint64 newBalance = sqlite3_column_int64(account, 1) + kAmountUnits;
        const QByteArray voucherCode = QByteArray::number(++code);

        const Span span;
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        sqlite3_reset(voucher);
        text(voucher, 1, voucherCode);
        text(voucher, 2, id);
        text(voucher, 3, accountNo);
        text(voucher, 4, narration);
        sqlite3_bind_int64(voucher, 5, kAmountUnits);
        text(voucher, 6, today);
        check(sqlite3_step(voucher), "voucher");
        sqlite3_reset(ledger);
        text(ledger, 1, id);
        text(ledger, 2, accountNo);
        text(ledger, 3, narration);
        text(ledger, 4, today);
        sqlite3_bind_int64(ledger, 5, kAmountUnits);
        sqlite3_bind_int64(ledger, 6, newBalance);
        check(sqlite3_step(ledger), "ledger row");
        sqlite3_reset(balance);
        sqlite3_bind_int64(balance, 1, newBalance);
        text(balance, 2, id);
        check(sqlite3_step(balance), "balance");
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        const Result one = span.stop();
        r.wall += one.wall;
        r.cpu += one.cpu;
        worst = std::max(worst, one.wall);
    }
    r.extra["worst"] = worst;
    for (sqlite3_stmt *s : {account, lastCode, voucher, ledger, balance})
        sqlite3_finalize(s);
    sqlite3_close(db);
    return r;
}

// A working copy of the file beside it, so the postings leave the original as generated.
QString copyOf(const QString &file, const QString &name) {
    const QString copy = QFileInfo(file).absolutePath() + QLatin1Char('/') + name;
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
    if (!QFile::copy(file, copy)) {
        std::fprintf(stderr, "bench: cannot copy %s\n", qPrintable(file));
        std::exit(1);
    }
    return copy;
}

void removeCopy(const QString &copy) {
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
}

int harness(const QStringList &args) {
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_postings LARGE.mdb [POSTINGS]\n");
        return 2;
    }
    const QString large = args[0];
    const int n = args.size() > 1 ? args[1].toInt() : 1000;
    const QString countDeposits = QStringLiteral("SELECT count(*) FROM tblDeposits");

    const QString bareCopy = copyOf(large, QStringLiteral("postings-bare.mdb"));
    const Result y = bare(bareCopy, postingCustomers(large, n));
    removeCopy(bareCopy);

    const QString windowCopy = copyOf(large, QStringLiteral("postings-window.mdb"));
    const long long before = scalar(windowCopy, countDeposits);
    const auto r = child("window", {windowCopy, QString::number(n)}, 1);
    const long long stored = scalar(windowCopy, countDeposits) - before;
    removeCopy(windowCopy);

    title(QStringLiteral("Durable postings (journal_mode=WAL, synchronous=FULL), %1 deposits on "
                         "the large file")
              .arg(n));
    ratio(QStringLiteral("%1 deposits saved through the deposit window (%2 stored)")
              .arg(n)
              .arg(stored),
          r, QStringLiteral("the 3 statements, one transaction each, C library"), y, 1.5);
    if (r) {
        Result worst;
        worst.wall = r->extra.at("worst");
        Result bareWorst;
        bareWorst.wall = y.extra.at("worst");
        ratio(QStringLiteral("worst single save"), worst, QStringLiteral("worst bare transaction"),
              bareWorst, 0);
        figure(QStringLiteral("the same %1 deposits, typing and lookups included").arg(n),
               seconds(r->extra.at("interaction")), QString(), QString(), QString(), std::nullopt);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"window", window}}, harness);
}
