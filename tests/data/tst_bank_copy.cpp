/*
 * Runs the built caixolo program as a separate process to copy a file database into the test
 * database, then judges the copy by the exit code, the printed text and the rows found in the
 * target. deskFile writes the source through data::Connection, copy launches the program and
 * gathers its result in a Run, and the tests query the target through TestDatabase. In the first
 * test the order matters: the second copy is refused because of the rows the first one left.
 */
#include "TestDatabase.h"
#include "data/Connection.h"

#include <QProcess>
#include <QtTest>

// caixolo --database postgresql://... --copy-from dbBank.mdb: a desk's file moved to a server.
class tst_BankCopy : public QObject {
    Q_OBJECT

private slots:
    void every_row_moves_with_its_codes_and_sums_and_a_second_copy_is_refused();
    void a_missing_source_file_is_refused_and_not_created();
};

namespace {

// An exitCode of -1 means the program did not finish or ended in a crash, so it cannot pass for
// the 0 or 1 the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run copy(const QString &target, const QString &source) {
    QProcess program;
    // The program is looked for one folder above the test's own. Arguments go as a list, without a
    // shell, so paths with spaces need no quoting.
    program.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../caixolo")),
        {QStringLiteral("--database"), target, QStringLiteral("--copy-from"), source});
    Run run;
    // A program that cannot start also ends up here, with -1 and both texts empty.
    if (!program.waitForFinished(120000)) return run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

// A desk's file: two customers with postings, a ledger row deleted in between.
QString deskFile(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("dbBank.mdb"));
    // Opening a path that does not exist creates the file with its tables, so the inserts can
    // follow at once.
    auto file = data::Connection::open(path);
    auto exec = [&](const char *sql) { file->execute(QString::fromUtf8(sql)); };
    exec("INSERT INTO tblAccTypes (AccountID, AccountName, Description, InterestRate, MinBalance) "
         "VALUES ('1001', 'Poupança', 'Conta de poupança', 1.25, 1000000)");
    exec("INSERT INTO tblCustomers (CustomerID, FirstName, LastName, AccountNo, DateJoined, "
         "OpeningBalance, AccountType) VALUES ('2004001', 'CONCEIÇÃO', 'Silva', '92004001', "
         "'2004-11-02', 15005000, 'Poupança'), ('2004002', 'JOÃO', NULL, '92004002', NULL, 0, "
         "'Poupança')");
    exec("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) VALUES ('2004001', '92004001', "
         "17505000), ('2004002', '92004002', -10000)");
    exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
         "AmountDeposited, Mode, CheckNO, Dated) VALUES ('1001', '2004001', '92004001', "
         "'DEPÓSITO', 2500000, 'DINHEIRO', 'N/A', '2004-11-20')");
    exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AccountNo, Narration, "
         "AmountWithdrawn, Dated) VALUES ('1001', '2004002', '92004002', 'SAQUE', 10000, "
         "'2004-11-21')");
    // The three rows get the codes 1, 2 and 3. Deleting 'X' then leaves 2 and 3, a gap the copy
    // has to keep.
    exec("INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, CheckNO, Dated, Debit, "
         "Mode, Credit, Balance) VALUES ('2004001', '92004001', 'X', 'N/A', '2004-11-19', 1, "
         "'DINHEIRO', 0, 1), ('2004001', '92004001', 'DEPÓSITO', 'N/A', '2004-11-20', 2500000, "
         "'DINHEIRO', 0, 17505000), ('2004002', '92004002', 'SAQUE', 'N/A', '2004-11-21', 0, "
         "'N/A', 10000, -10000)");
    exec("DELETE FROM tblTransactions WHERE Narration = 'X'");
    return path;
}

} // namespace

void tst_BankCopy::every_row_moves_with_its_codes_and_sums_and_a_second_copy_is_refused() {
    QTemporaryDir dir;
    const QString source = deskFile(dir);
    TestDatabase db;
    const Run first = copy(db.path(), source);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.out.contains(QStringLiteral("Importado de")), qPrintable(first.out + first.err));

    QCOMPARE(db.dump(QStringLiteral("tblCustomers")),
             (QStringList{"1|'2004001'|'CONCEIÇÃO'|'Silva'|NULL|NULL|'92004001'|NULL|NULL|NULL|"
                          "NULL|NULL|NULL|'2004-11-02'|15005000|'Poupança'",
                          "2|'2004002'|'JOÃO'|NULL|NULL|NULL|'92004002'|NULL|NULL|NULL|NULL|NULL|"
                          "NULL|NULL|0|'Poupança'"}));
    // A copy that numbered the rows afresh would give 1 and 2 here.
    QCOMPARE(db.column(QStringLiteral("SELECT Code FROM tblTransactions ORDER BY rowid")),
             (QVariantList{qint64(2), qint64(3)}));
    // 17505000 - 10000 = 17495000, so the negative balance kept its sign.
    QCOMPARE(db.scalar(QStringLiteral("SELECT sum(Balance) FROM tblBalances")),
             QVariant(qint64(17495000)));
    QCOMPARE(db.dump(QStringLiteral("tblAccTypes")),
             QStringList{"1|'1001'|'Poupança'|'Conta de poupança'|1.25|1000000"});
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 1);
    QCOMPARE(db.count(QStringLiteral("tblWithdrawals")), 1);
    // New rows come after the copied ones.
    db.exec(QStringLiteral("INSERT INTO tblTransactions (CustomerID) VALUES ('2004002')"));
    // The highest copied code is 3, so the target's own numbering must go on with 4.
    QCOMPARE(db.scalar(QStringLiteral("SELECT max(Code) FROM tblTransactions")),
             QVariant(qint64(4)));

    // Taken after the extra insert, so the refused copy must leave that row alone as well.
    const QStringList before = db.dump(QStringLiteral("tblTransactions"));
    const Run second = copy(db.path(), source);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains(QStringLiteral("não está vazio")), qPrintable(second.err));
    QCOMPARE(db.dump(QStringLiteral("tblTransactions")), before);
    QCOMPARE(db.count(QStringLiteral("tblCustomers")), 2);
}

void tst_BankCopy::a_missing_source_file_is_refused_and_not_created() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("dbBank.mdb"));
    TestDatabase db;
    const Run run = copy(db.path(), missing);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(!run.err.isEmpty(), "no reason given");
    // Connection::open creates a file that is missing, as deskFile relies on, so a source merely
    // opened that way would show up here.
    QVERIFY(!QFile::exists(missing));
}

QTEST_MAIN(tst_BankCopy)
#include "tst_bank_copy.moc"
