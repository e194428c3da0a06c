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
#include <unistd.h>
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

// The same postings as the three statements, one write transaction each, through the C library
// on a copy of the file, with the program's pragmas.
class BarePostings {
public:
    explicit BarePostings(const QString &file) {
        check(sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr),
              "open");
        check(sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr,
                           nullptr, nullptr),
              "pragmas");
        sqlite3_busy_timeout(m_db, 5000);
        m_account = prepare("SELECT c.AccountNo, b.Balance FROM tblCustomers c JOIN tblBalances b "
                            "ON b.CustomerID = c.CustomerID WHERE c.CustomerID = ?");
        m_voucher = prepare("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, "
                            "Narration, AmountDeposited, Mode, CheckNO, Dated) "
                            "VALUES (?, ?, ?, ?, ?, 'DINHEIRO', 'N/A', ?)");
        m_ledger = prepare("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, "
                           "CheckNO, Dated, Debit, Mode, Credit, Balance) "
                           "VALUES (?, ?, ?, 'N/A', ?, ?, 'DINHEIRO', 0, ?)");
        m_balance = prepare("UPDATE tblBalances SET Balance = ? WHERE CustomerID = ?");
        sqlite3_stmt *last = prepare("SELECT max(CAST(TransactionID AS INTEGER)) FROM tblDeposits");
        check(sqlite3_step(last), "last code");
        m_code = sqlite3_column_int64(last, 0);
        sqlite3_finalize(last);
    }
    ~BarePostings() {
        for (sqlite3_stmt *s : {m_account, m_voucher, m_ledger, m_balance})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    BarePostings(const BarePostings &) = delete;
    BarePostings &operator=(const BarePostings &) = delete;

    // One deposit; the time of its transaction alone.
    Result post(const QString &customer) {
        // What the window knows before the save: the account and the balance shown.
        const QByteArray id = customer.toUtf8();
        sqlite3_reset(m_account);
        text(m_account, 1, id);
        check(sqlite3_step(m_account), "lookup");
        const QByteArray accountNo(
            reinterpret_cast<const char *>(sqlite3_column_text(m_account, 0)));
        const qint64 newBalance = sqlite3_column_int64(m_account, 1) + kAmountUnits;
        const QByteArray code = QByteArray::number(++m_code);

        const Span span;
        check(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
        sqlite3_reset(m_voucher);
        text(m_voucher, 1, code);
        text(m_voucher, 2, id);
        text(m_voucher, 3, accountNo);
        text(m_voucher, 4, m_narration);
        sqlite3_bind_int64(m_voucher, 5, kAmountUnits);
        text(m_voucher, 6, m_today);
        check(sqlite3_step(m_voucher), "voucher");
        sqlite3_reset(m_ledger);
        text(m_ledger, 1, id);
        text(m_ledger, 2, accountNo);
        text(m_ledger, 3, m_narration);
        text(m_ledger, 4, m_today);
        sqlite3_bind_int64(m_ledger, 5, kAmountUnits);
        sqlite3_bind_int64(m_ledger, 6, newBalance);
        check(sqlite3_step(m_ledger), "ledger row");
        sqlite3_reset(m_balance);
        sqlite3_bind_int64(m_balance, 1, newBalance);
        text(m_balance, 2, id);
        check(sqlite3_step(m_balance), "balance");
        check(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        return span.stop();
    }

private:
    void check(int rc, const char *what) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
            std::fprintf(stderr, "bench: %s: %s\n", what, sqlite3_errmsg(m_db));
            std::exit(1);
        }
    }
    sqlite3_stmt *prepare(const char *sql) {
        sqlite3_stmt *s = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr), sql);
        return s;
    }
    static void text(sqlite3_stmt *s, int i, const QByteArray &v) {
        sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_account = nullptr;
    sqlite3_stmt *m_voucher = nullptr;
    sqlite3_stmt *m_ledger = nullptr;
    sqlite3_stmt *m_balance = nullptr;
    qint64 m_code = 0;
    const QByteArray m_narration = kNarration.toUtf8();
    const QByteArray m_today = QDate::currentDate().toString(Qt::ISODate).toUtf8();
};

// Sums of one kind of posting: total wall and CPU, the worst single one and each one's wall.
struct Tally {
    Result total;
    double worst = 0;
    std::vector<double> each;
    void add(const Result &one) {
        total.wall += one.wall;
        total.cpu += one.cpu;
        worst = std::max(worst, one.wall);
        each.push_back(one.wall);
    }
    // The time that all but a fraction (0.01 for the 99th percentile) of them took at most.
    double percentile(double p) const {
        if (each.empty()) return 0;
        std::vector<double> sorted = each;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * p))];
    }
};

// The disk's own flush: a page written over in a file beside the bank and flushed, as a commit's
// log write is.
class FlushProbe {
public:
    explicit FlushProbe(const QString &beside)
        : m_file(QFileInfo(beside).absolutePath() + QStringLiteral("/flush-probe")) {
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(m_file.fileName()));
            std::exit(1);
        }
    }
    ~FlushProbe() { m_file.remove(); }
    Result flush() {
        const Span span;
        if (::pwrite(m_file.handle(), m_page.data(), m_page.size(), 0) != m_page.size() ||
            ::fdatasync(m_file.handle()) != 0) {
            std::fprintf(stderr, "bench: cannot flush %s\n", qPrintable(m_file.fileName()));
            std::exit(1);
        }
        return span.stop();
    }

private:
    QFile m_file;
    QByteArray m_page = QByteArray(4096, 'x');
};

// args: FILE BARECOPY N. Each save through the window goes with the same deposit through the C
// library on the copy, so both meet the same disk at the same moments. The figure is the
// saves alone; extra holds the bare postings and the whole run, typing included.
Result window(const QStringList &args) {
    const QStringList customers = postingCustomers(args[0], args[2].toInt());
    BarePostings bare(args[1]);
    FlushProbe probe(args[1]);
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

    Tally saves, bareTally, flushes;
    int turn = 0;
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
        // The first flush after a pause costs more on this kind of disk: the two sides take
        // turns at going first.
        const bool bareFirst = (++turn % 2) == 0;
        if (bareFirst) {
            bareTally.add(bare.post(code));
            flushes.add(probe.flush());
        }
        // The clerk's click on Salvar: the press takes the focus, the release saves. What the
        // typing and the press changed is painted before the clock starts, as the clerk's own
        // event loop does while the keys come; the span holds the save and its own repaint.
        QTest::mousePress(save, Qt::LeftButton);
        settle();
        const Span span;
        QTest::mouseRelease(save, Qt::LeftButton);
        settle();
        saves.add(span.stop());
        if (!bareFirst) {
            flushes.add(probe.flush());
            bareTally.add(bare.post(code));
        }
    }
    Result r = saves.total;
    r.extra["interaction"] = whole.stop().wall;
    r.extra["worst"] = saves.worst;
    r.extra["bareWall"] = bareTally.total.wall;
    r.extra["bareCpu"] = bareTally.total.cpu;
    r.extra["bareWorst"] = bareTally.worst;
    r.extra["p50"] = saves.percentile(0.50);
    r.extra["p99"] = saves.percentile(0.99);
    r.extra["bareP99"] = bareTally.percentile(0.99);
    r.extra["flushP99"] = flushes.percentile(0.99);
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
    // On disk before the postings begin: else the first checkpoint of either side flushes the
    // copy's hundreds of megabytes as well as its own pages.
    QFile written(copy);
    if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0) {
        std::fprintf(stderr, "bench: cannot flush %s\n", qPrintable(copy));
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

    const QString windowCopy = copyOf(large, QStringLiteral("postings-window.mdb"));
    const QString bareCopy = copyOf(large, QStringLiteral("postings-bare.mdb"));
    const long long before = scalar(windowCopy, countDeposits);
    const auto r = child("window", {windowCopy, bareCopy, QString::number(n)}, 1);
    const long long stored = scalar(windowCopy, countDeposits) - before;
    removeCopy(windowCopy);
    removeCopy(bareCopy);

    title(QStringLiteral("Durable postings (journal_mode=WAL, synchronous=FULL), %1 deposits on "
                         "the large file")
              .arg(n));
    const QString yardstick = QStringLiteral("the 3 statements, one transaction each, C library");
    if (!r) {
        figure(QStringLiteral("%1 deposits saved through the deposit window").arg(n),
               QStringLiteral("not measured"), yardstick, QString(), QStringLiteral("≤ 1.5×"),
               std::nullopt);
        return 0;
    }
    Result y;
    y.wall = r->extra.at("bareWall");
    y.cpu = r->extra.at("bareCpu");
    ratio(QStringLiteral("%1 deposits saved through the deposit window (%2 stored)")
              .arg(n)
              .arg(stored),
          r, yardstick, y, 1.5);
    figure(QStringLiteral("  CPU of those saves"), seconds(r->cpu),
           QStringLiteral("bare %1").arg(seconds(y.cpu)),
           QStringLiteral("%1×").arg(y.cpu > 0 ? r->cpu / y.cpu : 0, 0, 'f', 2), QString(),
           std::nullopt);
    Result worst, bareWorst;
    worst.wall = r->extra.at("worst");
    bareWorst.wall = r->extra.at("bareWorst");
    ratio(QStringLiteral("worst single save"), worst, QStringLiteral("worst bare transaction"),
          bareWorst, 0);
    Result p99, flushP99;
    p99.wall = r->extra.at("p99");
    flushP99.wall = r->extra.at("flushP99");
    ratio(QStringLiteral("a save's 99th percentile (median %1)").arg(seconds(r->extra.at("p50"))),
          p99,
          QStringLiteral("the disk's flush of a page, 99th percentile (bare transaction %1)")
              .arg(seconds(r->extra.at("bareP99"))),
          flushP99, 3.0);
    figure(QStringLiteral("the same %1 deposits, typing and lookups included").arg(n),
           seconds(r->extra.at("interaction")), QString(), QString(), QString(), std::nullopt);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    return bench::main(argc, argv, {{"window", window}}, harness);
}
