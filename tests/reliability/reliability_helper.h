#pragma once

#include "books/Posting.h"

#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QtTest>
#include <memory>

class Main;
class QWidget;
class TestDatabase;

// Shared by the reliability tests: child processes of the test binary itself, a durable posting
// log, and an audit of the whole ledger.
namespace reliability {

inline constexpr char kChildFlag[] = "--reliability-child";

// The local figure, or the ci one when CI=true; printed, so every run says what it proved.
int count(const char *what, int local, int ci);

// Starts this test binary again as a child; its main hands the arguments to the child entry.
std::unique_ptr<QProcess> startChild(const QStringList &arguments);
// Waits for the child's next line and tells whether it is `line`; false when the child ended or
// stayed silent first.
bool waitUntilSays(QProcess &child, const QByteArray &line);
// The same for its "ready" line.
bool waitUntilReady(QProcess &child);
// Runs a child's entry, then lets go of the module's connection and cursors while Qt SQL is
// still there to close them.
int runChild(int (*childMain)(const QStringList &), const QStringList &arguments);
// Sets the module's database path and opens it, amounts typed the Brazilian way.
void openModuleDatabase(const QString &path);
// Starts the program on the database as a clerk's session does, amounts typed the Brazilian way:
// the real start-up, then every window of the toolbar opened (each load opens the database
// again). Returns the frame, or nullptr when the start-up refused the file.
Main *startSession(const QString &path);
// A child's role: the session started as above, then its frame closed as the clerk does, and
// main's return code as the program returns it.
int startAndClose(const QString &path);

// One posting as the log records it, once books::Post has returned.
struct LoggedPosting {
    books::Kind kind;
    QString transactionId;
    QString customerId;
    qint64 units;
    QString narration;
};

// Appends lines to a file and forces each to disk before append returns. A kill can tear the
// line being written where it crosses a page of the file: that posting was never logged, so
// read leaves a torn last line out, and the next log opened on the file cuts it off first.
class PostingLog {
public:
    explicit PostingLog(const QString &path);
    ~PostingLog();
    PostingLog(const PostingLog &) = delete;
    PostingLog &operator=(const PostingLog &) = delete;
    void append(const LoggedPosting &posting);
    static QList<LoggedPosting> read(const QString &path);

private:
    int m_fd;
};

// Posts one voucher through the routine behind the windows' saves.
data::Money post(const LoggedPosting &posting);
// Types one voucher into an open deposit or withdrawal window (of the posting's kind) as a clerk
// does, its code as logged, and presses the window's save.
void typeVoucher(QWidget &postingWindow, const LoggedPosting &posting);

// What is wrong with the database, one line per fault: the file's integrity, voucher codes used
// twice, customers without exactly one
// balance row and balance rows without their customer, balances that are not opening +
// deposits - withdrawals, vouchers and ledger rows that do not pair one to one, stored ledger
// balances that are not the running sum. Vouchers and ledger rows are paired by
// customer, narration and amount, so callers give every posting its own narration.
QStringList ledgerViolations(TestDatabase &db);
// What the stock sqlite3 program prints for the SQL on the file: a fresh process, none of this
// one's state.
QString cli(const QString &path, const QString &sql);
// The program built beside the tests.
QString builtProgram();

// The logged postings that the file does not hold, each as one line.
QStringList missingPostings(TestDatabase &db, const QList<LoggedPosting> &logged);
// What the balance check finds wrong with the history (its chain, rows left unsealed).
QStringList historyFindings(TestDatabase &db);

} // namespace reliability

// A QtTest main that, called with kChildFlag, runs childMain(arguments after the flag) instead.
#define RELIABILITY_MAIN(TestObject, childMain)                                                    \
    int main(int argc, char *argv[]) {                                                             \
        QApplication app(argc, argv);                                                              \
        if (argc > 1 && qstrcmp(argv[1], reliability::kChildFlag) == 0)                            \
            return reliability::runChild(childMain, app.arguments().mid(2));                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
