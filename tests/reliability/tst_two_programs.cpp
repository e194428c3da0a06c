#include "TestDatabase.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "reliability_helper.h"

#include <QRandomGenerator>
#include <cstdio>

// Two copies of the program on one file: postings wait for each other instead of failing or
// overwriting, and a stale edit is refused.
class tst_two_programs : public QObject {
    Q_OBJECT
private slots:
    void deposits_from_two_programs_at_once_all_count();
    void later_save_of_the_same_row_is_refused_and_the_earlier_kept_data();
    void later_save_of_the_same_row_is_refused_and_the_earlier_kept();
};

namespace {

const QString kCustomer = QStringLiteral("2004001");
const QString kConflict =
    QStringLiteral("O registro foi alterado por outro usuário desde que foi "
                   "lido; nada foi gravado. Confira os dados e tente de novo.");

// Child "post": database, log, first code, count, seed. Waits for "go" on its input, then posts
// that many deposits to the one customer, logging each; any refusal ends it with code 2.
int postDeposits(const QStringList &args) {
    reliability::openModuleDatabase(args.at(1));
    reliability::PostingLog log(args.at(2));
    const int first = args.at(3).toInt();
    const int count = args.at(4).toInt();
    QRandomGenerator random(args.at(5).toUInt());
    std::puts("ready");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin)) return 3;
    for (int n = 0; n < count; ++n) {
        const reliability::LoggedPosting p{posting::Kind::Deposit, QString::number(first + n),
                                           kCustomer, random.bounded(1, 10'000'000),
                                           QStringLiteral("DEPOSITO %1").arg(first + n)};
        try {
            reliability::post(p);
        } catch (const data::Error &e) {
            std::fprintf(stderr, "deposit %d refused: %s\n", first + n, qPrintable(e.message()));
            return 2;
        }
        log.append(p);
    }
    return 0;
}

// Child "edit": database, SELECT over one row, its key, column, new text. Saves it at once.
int editRow(const QStringList &args) {
    try {
        reliability::openModuleDatabase(args.at(1));
        auto cursor = data::Cursor::open(Mdl::cnDatabase, args.at(2), {args.at(3)});
        cursor->setValue(args.at(4), args.at(5));
        cursor->update();
    } catch (const data::Error &e) {
        std::fprintf(stderr, "edit refused: %s\n", qPrintable(e.message()));
        return 2;
    }
    return 0;
}

int child(const QStringList &args) {
    return args.value(0) == QLatin1String("post") ? postDeposits(args) : editRow(args);
}

} // namespace

void tst_two_programs::deposits_from_two_programs_at_once_all_count() {
    TestDatabase db;
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"),
                   QStringLiteral("1000"));
    const int each = reliability::count("deposits by each of two programs", 2500, 2500);
    const QStringList logs{db.folder() + QStringLiteral("/a.log"),
                           db.folder() + QStringLiteral("/b.log")};
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 2; ++i) {
        children.push_back(reliability::startChild(
            {QStringLiteral("post"), db.path(), logs[i], QString::number(1001 + i * 100000),
             QString::number(each), QString::number(QRandomGenerator::global()->generate())}));
        QVERIFY2(reliability::waitUntilReady(*children.back()), "a posting program did not start");
    }
    for (auto &c : children) {
        c->write("go\n");
        QVERIFY(c->waitForBytesWritten(10000));
    }
    for (auto &c : children) {
        QVERIFY(c->waitForFinished(170000));
        QCOMPARE(c->exitStatus(), QProcess::NormalExit);
        QCOMPARE(c->exitCode(), 0); // no refusal reached either clerk
    }
    qint64 expected = TestDatabase::units(QStringLiteral("1000"));
    QList<reliability::LoggedPosting> logged;
    for (const QString &log : logs)
        logged += reliability::PostingLog::read(log);
    for (const auto &p : logged)
        expected += p.units;
    QCOMPARE(int(logged.size()), 2 * each);
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 2 * each);
    QCOMPARE(db.scalar(QStringLiteral("SELECT Balance FROM tblBalances WHERE CustomerID = ?"),
                       {kCustomer})
                 .toLongLong(),
             expected);
    // Both programs were posting while the other was: each has a voucher after the other's first.
    QVERIFY2(db.scalar(QStringLiteral(
                           "SELECT (SELECT max(rowid) FROM tblDeposits WHERE CAST(TransactionID AS "
                           "INTEGER) < 100000) > (SELECT min(rowid) FROM tblDeposits WHERE "
                           "CAST(TransactionID AS INTEGER) > 100000) AND (SELECT max(rowid) FROM "
                           "tblDeposits WHERE CAST(TransactionID AS INTEGER) > 100000) > (SELECT "
                           "min(rowid) FROM tblDeposits WHERE CAST(TransactionID AS INTEGER) < "
                           "100000)"))
                 .toBool(),
             "the two programs did not post at the same time");
    const QStringList violations =
        reliability::ledgerViolations(db) + reliability::missingPostings(db, logged);
    QVERIFY2(violations.isEmpty(), qPrintable(violations.mid(0, 20).join(u'\n')));
}

void tst_two_programs::later_save_of_the_same_row_is_refused_and_the_earlier_kept_data() {
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("later");
    QTest::newRow("account type") << QStringLiteral("SELECT * FROM tblAccTypes WHERE AccountID = ?")
                                  << QStringLiteral("AccountName")
                                  << QStringLiteral("Poupança Ouro")
                                  << QStringLiteral("Poupança Prata");
    QTest::newRow("ledger row") << QStringLiteral("SELECT * FROM tblTransactions WHERE Code = ?")
                                << QStringLiteral("Debit") << QStringLiteral("50")
                                << QStringLiteral("5000");
}

void tst_two_programs::later_save_of_the_same_row_is_refused_and_the_earlier_kept() {
    QFETCH(QString, select);
    QFETCH(QString, column);
    QFETCH(QString, earlier);
    QFETCH(QString, later);
    TestDatabase db;
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Poupança"), QStringLiteral("100"));
    db.addCustomer(kCustomer, QStringLiteral("Ana"), QStringLiteral("92004001"));
    db.addLedgerRow(kCustomer, QStringLiteral("92004001"), QStringLiteral("2026-12-01"),
                    QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1500"));
    const QString key =
        select.contains(QLatin1String("tblAccTypes"))
            ? QStringLiteral("1001")
            : db.scalar(QStringLiteral("SELECT Code FROM tblTransactions")).toString();

    reliability::openModuleDatabase(db.path());
    auto mine = data::Cursor::open(Mdl::cnDatabase, select, {key});
    const QString read = mine->text(column); // this program has the row on screen
    auto other =
        reliability::startChild({QStringLiteral("edit"), db.path(), select, key, column, earlier});
    QVERIFY(other->waitForFinished(60000));
    QCOMPARE(other->exitCode(), 0);

    mine->setValue(column, later);
    QString refusal;
    try {
        mine->update();
    } catch (const data::ConflictError &e) {
        refusal = e.message();
    }
    QCOMPARE(refusal, kConflict);
    mine->requery();
    QCOMPARE(mine->text(column), earlier);
    QVERIFY(read != earlier);
}

RELIABILITY_MAIN(tst_two_programs, child)
#include "tst_two_programs.moc"
