/*
 * Gives the reliability tests their child processes, a durable log of postings and an audit that
 * reads the database with plain SQL. A test starts its own binary again, waits for a line on the
 * child's standard output, and later compares what the child logged with what the database holds.
 * LoggedPosting is the common currency: post and typeVoucher turn it into a voucher, PostingLog
 * writes and reads it, and missingPostings looks it up. The audits return lists of faults instead
 * of failing, so the caller decides what an empty or filled list means.
 */
#include "reliability_helper.h"

#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "books/BalanceCheck.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/Money.h"
#include "toolkit/ComboBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace reliability {

int count(const char *what, int local, int ci) {
    const int n = qEnvironmentVariable("CI") == QLatin1String("true") ? ci : local;
    std::printf("reliability: %d %s\n", n, what);
    // A piped stdout is buffered, so without the flush the figure could be lost when the process
    // is aborted.
    std::fflush(stdout);
    return n;
}

std::unique_ptr<QProcess> startChild(const QStringList &arguments) {
    auto child = std::make_unique<QProcess>();
    // Only stderr is passed through, so a child's qFatal text shows in the test's output while
    // stdout stays readable for waitUntilSays.
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 QStringList{QString::fromLatin1(kChildFlag)} + arguments);
    return child;
}

bool waitUntilSays(QProcess &child, const QByteArray &line) {
    // Output may arrive in pieces, so this waits until a whole line is buffered. The 30 seconds
    // start again with every piece that arrives.
    while (!child.canReadLine())
        if (!child.waitForReadyRead(30000)) return false;
    return child.readLine().trimmed() == line;
}

bool waitUntilReady(QProcess &child) {
    return waitUntilSays(child, "ready");
}

int runChild(int (*childMain)(const QStringList &), const QStringList &arguments) {
    const int code = childMain(arguments);
    Mdl::ReleaseDatabase();
    return code;
}

void openModuleDatabase(const QString &path) {
    // The default locale belongs to the process, so a child inherits nothing from the test's own
    // init and needs it set here.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Mdl::SetDatabasePath(path);
    Mdl::OpenDatabase();
}

Main *startSession(const QString &path) {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Main *frame = startCaixolo(path);
    if (!frame) return nullptr;
    frame->Toolbar1_ButtonMenuClick(QStringLiteral("acc_type"));
    for (int button : {4, 7, 10})
        frame->Toolbar1_ButtonClick(button);
    return frame;
}

int startAndClose(const QString &path) {
    MsgBoxCatcher boxes;
    Main *frame = startSession(path);
    if (!frame) return 2;
    // Queued, so that the close happens inside exec. A quit asked for before the event loop runs
    // has no effect, and exec might then not return.
    QTimer::singleShot(0, frame, &QWidget::close);
    const int code = QApplication::exec();
    delete frame;
    return code;
}

PostingLog::PostingLog(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0644)) {
    if (m_fd < 0) qFatal("posting log %s cannot be opened", qPrintable(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("posting log %s cannot be read", qPrintable(path));
    const QByteArray logged = file.readAll();
    // Cuts a torn tail. With "AB\nCD" the last newline is at 2, so 3 bytes stay; with no newline
    // at all lastIndexOf gives -1 and the file is emptied. O_APPEND then writes at the new end.
    if (!logged.isEmpty() && !logged.endsWith('\n') &&
        ::ftruncate(m_fd, logged.lastIndexOf('\n') + 1) != 0)
        qFatal("posting log %s cannot be mended", qPrintable(path));
}

PostingLog::~PostingLog() {
    ::close(m_fd);
}

void PostingLog::append(const LoggedPosting &p) {
    // Fields are parted by single spaces, so the ids must hold none; the narration may, being
    // last, but no newline. It is also filled in last, so a percent sign in it is not taken for a
    // place marker.
    const QByteArray line =
        QStringLiteral("%1 %2 %3 %4 %5\n")
            .arg(p.kind == books::Kind::Deposit ? QLatin1Char('D') : QLatin1Char('W'))
            .arg(p.transactionId, p.customerId)
            .arg(p.units)
            .arg(p.narration)
            .toUtf8();
    // A short write counts as a failure just as an error does, since a partial line would not be a
    // logged posting.
    if (::write(m_fd, line.constData(), size_t(line.size())) != line.size() || ::fsync(m_fd) != 0)
        qFatal("posting log cannot be written");
}

QList<LoggedPosting> PostingLog::read(const QString &path) {
    QFile file(path);
    QList<LoggedPosting> out;
    // A log that cannot be opened reads as no postings, not as an error.
    if (!file.open(QIODevice::ReadOnly)) return out;
    while (!file.atEnd()) {
        const QByteArray written = file.readLine();
        if (!written.endsWith('\n')) break; // torn by a kill
        const QString line = QString::fromUtf8(written).chopped(1);
        const QStringList f = line.split(u' ');
        if (f.size() < 5) qFatal("posting log line is torn: %s", qPrintable(line));
        // "D 10001 2004002 20000 DEPOSITO 1" splits into six fields; those from index 4 on are
        // joined again into the narration "DEPOSITO 1".
        out.append({f[0] == QLatin1String("D") ? books::Kind::Deposit : books::Kind::Withdrawal,
                    f[1], f[2], f[3].toLongLong(), f.mid(4).join(u' ')});
    }
    return out;
}

data::Money post(const LoggedPosting &p) {
    books::Voucher v;
    v.kind = p.kind;
    v.transactionId = p.transactionId;
    v.customerId = p.customerId;
    v.narration = p.narration;
    // Units are ten-thousandths, so 20000 stands for an amount of 2. It is handed over as text,
    // like a typed field.
    v.amount = data::Money::fromTenThousandths(p.units).toString();
    if (p.kind == books::Kind::Deposit) {
        v.mode = QStringLiteral("DINHEIRO");
        v.checkNo = QStringLiteral("N/A");
    }
    v.dated = QDate(2026, 12, 22);
    return books::Post(*Mdl::cnDatabase, v).balance;
}

void typeVoucher(QWidget &w, const LoggedPosting &p) {
    auto press = [&w](const char *name) {
        w.findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    };
    const bool deposit = p.kind == books::Kind::Deposit;
    // The kind is chosen before any field is filled. The window must hold every widget named here,
    // because findChild gives null for a missing one and the result is used unchecked.
    press(deposit ? "cmdDeposit" : "cmdWithdraw");
    w.findChild<QLineEdit *>(QStringLiteral("txtTransactionID"))->setText(p.transactionId);
    auto *customer = w.findChild<toolkit::ComboBox *>(QStringLiteral("cboCustomerNo"));
    customer->setText(p.customerId);
    QTest::keyClick(customer, Qt::Key_Return);
    w.findChild<QPlainTextEdit *>(QStringLiteral("txtNarration"))->setPlainText(p.narration);
    w.findChild<QLineEdit *>(deposit ? QStringLiteral("txtAmountDeposited")
                                     : QStringLiteral("txtAmountWithdrawn"))
        ->setText(data::Money::fromTenThousandths(p.units).toString());
    if (deposit) press("optCash");
    press("cmdSave");
}

namespace {

void addAll(QStringList &out, const QString &what, const QVariantList &keys) {
    for (const QVariant &k : keys)
        out << QStringLiteral("%1: %2").arg(what, k.toString());
}

} // namespace

QStringList ledgerViolations(TestDatabase &db) {
    QStringList out;
    if (!TestDatabase::onServer())
        for (const QVariant &row : db.column(QStringLiteral("PRAGMA integrity_check")))
            if (row.toString() != QLatin1String("ok"))
                out << QStringLiteral("integrity: %1").arg(row.toString());
    // The tables are grouped separately, so a code shared by one deposit and one withdrawal is not
    // reported.
    addAll(out, QStringLiteral("voucher code used twice"),
           db.column(QStringLiteral("SELECT TransactionID FROM tblDeposits GROUP BY "
                                    "TransactionID HAVING count(*) > 1 UNION ALL SELECT "
                                    "TransactionID FROM tblWithdrawals GROUP BY TransactionID "
                                    "HAVING count(*) > 1")));
    // A sum over no rows is NULL, and a comparison with NULL would drop the customer from the
    // check; coalesce makes it 0. The join skips balances without a customer, which have their own
    // check below.
    addAll(out, QStringLiteral("balance is not opening + deposits - withdrawals"),
           db.column(QStringLiteral(
               "SELECT b.CustomerID FROM tblBalances b JOIN tblCustomers c USING (CustomerID) "
               "WHERE b.Balance <> c.OpeningBalance"
               " + coalesce((SELECT sum(AmountDeposited) FROM tblDeposits d"
               "             WHERE d.CustomerID = b.CustomerID), 0)"
               " - coalesce((SELECT sum(AmountWithdrawn) FROM tblWithdrawals w"
               "             WHERE w.CustomerID = b.CustomerID), 0)")));
    addAll(out, QStringLiteral("customer without exactly one balance row"),
           db.column(QStringLiteral("SELECT c.CustomerID FROM tblCustomers c WHERE (SELECT "
                                    "count(*) FROM tblBalances b WHERE b.CustomerID = "
                                    "c.CustomerID) <> 1")));
    addAll(out, QStringLiteral("balance row without its customer"),
           db.column(QStringLiteral("SELECT b.CustomerID FROM tblBalances b WHERE NOT EXISTS "
                                    "(SELECT 1 FROM tblCustomers c WHERE c.CustomerID = "
                                    "b.CustomerID)")));
    // Each voucher pairs with exactly one ledger row: a deposit's amount in Debit, a withdrawal's
    // in Credit.
    addAll(
        out,
        QStringLiteral("vouchers and ledger rows do not pair (customer|narration|vouchers|rows)"),
        db.column(QStringLiteral(
            "SELECT CustomerID || '|' || Narration || '|' || sum(voucher) || '|' || sum(ledger) "
            "FROM (SELECT CustomerID, Narration, AmountDeposited AS dr, 0 AS cr, 1 AS voucher, "
            "0 AS ledger FROM tblDeposits UNION ALL SELECT CustomerID, Narration, 0, "
            "AmountWithdrawn, 1, 0 FROM tblWithdrawals UNION ALL SELECT CustomerID, Narration, "
            "Debit, Credit, 0, 1 FROM tblTransactions) AS rows GROUP BY CustomerID, Narration, dr, "
            "cr "
            "HAVING sum(voucher) <> 1 OR sum(ledger) <> 1")));
    // The window adds up each customer's rows in Code order. With an opening of 100, a deposit of
    // 50 and a withdrawal of 30, moved is 50 then 20, so the stored balances must be 150 and 120.
    addAll(out, QStringLiteral("ledger balance is not the running sum"),
           db.column(QStringLiteral(
               "SELECT t.Code FROM (SELECT Code, CustomerID, Balance, sum(Debit - Credit) OVER "
               "(PARTITION BY CustomerID ORDER BY Code) AS moved FROM tblTransactions) t "
               "JOIN tblCustomers c USING (CustomerID) WHERE t.Balance <> c.OpeningBalance + "
               "t.moved")));
    return out;
}

QString builtProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../caixolo"));
}

QString cli(const QString &path, const QString &sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, sql});
    p.waitForFinished(60000);
    // Only standard output is returned, so a statement that fails yields no error text here.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList missingPostings(TestDatabase &db, const QList<LoggedPosting> &logged) {
    // Both sides build the same text key, such as "D|10001|2004002|20000|DEPOSITO 1", so the
    // amount columns are compared as raw units. Vouchers that the log lacks are not reported: a
    // kill between saving and logging leaves one.
    QSet<QString> held;
    for (const QVariant &r : db.column(QStringLiteral(
             "SELECT 'D|' || TransactionID || '|' || CustomerID || '|' || AmountDeposited || '|' "
             "|| Narration FROM tblDeposits UNION ALL SELECT 'W|' || TransactionID || '|' || "
             "CustomerID || '|' || AmountWithdrawn || '|' || Narration FROM tblWithdrawals")))
        held.insert(r.toString());
    QStringList out;
    for (const LoggedPosting &p : logged) {
        const QString key =
            QStringList{p.kind == books::Kind::Deposit ? QStringLiteral("D") : QStringLiteral("W"),
                        p.transactionId, p.customerId, QString::number(p.units), p.narration}
                .join(u'|');
        if (!held.contains(key)) out << QStringLiteral("logged posting missing: %1").arg(key);
    }
    return out;
}

QStringList historyFindings(TestDatabase &db) {
    QStringList history;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        if (f.customerId.isEmpty()) history << f.toLine();
    return history;
}

} // namespace reliability
