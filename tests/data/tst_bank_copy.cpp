#include "TestDatabase.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "transfer/BankTables.h"

#include <QProcess>
#include <QtTest>

// caixolo --database postgresql://... --copy-from dbBank.mdb: a desk's file moved to a server.
class tst_BankCopy : public QObject {
    Q_OBJECT

private slots:
    void every_row_moves_with_its_codes_and_sums_and_a_second_copy_is_refused();
    void a_missing_source_file_is_refused_and_not_created();
    void copy_writes_the_history_its_triggers_would_and_checks_clean();
    void a_copy_refused_by_the_server_leaves_nothing_and_the_triggers_on();
};

namespace {

// An exitCode of -1 means the program did not finish or ended in a crash, so it cannot pass for
// the 0 or 1 the tests expect.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run caixolo(const QStringList &arguments) {
    QProcess program;
    program.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../caixolo")),
        arguments);
    Run run;
    if (!program.waitForFinished(120000)) return run;
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

Run copy(const QString &target, const QString &source) {
    return caixolo({QStringLiteral("--database"), target, QStringLiteral("--copy-from"), source});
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

// Inserts the rows of the bank tables of `from` into `into` one at a time, each through its
// history trigger, in the copy's window and action: the history the copy must match.
void insertRowByRow(data::Connection &from, data::Connection &into) {
    const data::WriteContextScope importing(
        {QStringLiteral("caixolo"), QStringLiteral("importação")});
    data::Connection::WriteTransaction write(into);
    for (const transfer::BankTable &b : transfer::bankTables()) {
        QStringList names, marks;
        for (const data::Column &c : b.table.columns) {
            names << (c.type == data::ColumnType::AutoNumber ? QStringLiteral("rowid") : c.name);
            marks << QStringLiteral("?");
        }
        data::RowBlock rows;
        rows.read(from,
                  QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                      .arg(b.table.columnNames().join(u','), b.table.name),
                  {});
        for (int r = 0; r < rows.rowCount(); ++r) {
            QVariantList values;
            for (int c = 0; c < rows.columnCount(); ++c)
                values << rows.value(r, c);
            into.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(b.table.name, names.join(u','), marks.join(u',')),
                         values);
        }
        into.rowidsTaken(b.table.name);
    }
    write.commit();
    data::history::awaitSeals();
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

// The copy writes its rows with the history triggers off and writes each table's history rows
// itself, sealed as they go in: the same rows as the triggers write for the same rows inserted
// one by one, texts that COPY and JSON escape included, a chain and replay that the check finds
// as sound as theirs, and the triggers on again once the copy is made.
void tst_BankCopy::copy_writes_the_history_its_triggers_would_and_checks_clean() {
    QTemporaryDir dir;
    const QString source = deskFile(dir);
    data::Connection::open(source)->execute(
        QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, Narration, "
                       "AmountDeposited, Mode, CheckNO, Dated) VALUES ('1002', '2004001', ?, 1, "
                       "'CHEQUE', ?, '2004-11-22')"),
        {QStringLiteral("TAB\tBARRA\\ASPAS\" LINHA\nFIM\x01"), QStringLiteral("Nº 1\r2")});
    TestDatabase copied;
    const Run run = copy(copied.path(), source);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Written set-based: every history row of the copy bears the same moment.
    QCOMPARE(copied.scalar(QStringLiteral("SELECT count(DISTINCT At) FROM tblHistory")),
             QVariant(qint64(1)));

    TestDatabase byRows;
    insertRowByRow(copied.connection(), byRows.connection());
    const QStringList triggers = historyDump(byRows.connection());
    QCOMPARE(triggers.size(), 10);
    QCOMPARE(historyDump(copied.connection()), triggers);

    // What the check finds in these old books (postings without their vouchers) and nothing
    // more: the copy's chain and replay as sound as the triggers'.
    auto check = [](const TestDatabase &db) {
        const Run run =
            caixolo({QStringLiteral("--check"), QStringLiteral("--database"), db.path()});
        return QString::number(run.exitCode) + run.out + run.err;
    };
    const QString found = check(byRows);
    QVERIFY2(found.contains(QStringLiteral("sem o seu comprovante")), qPrintable(found));
    QCOMPARE(check(copied), found);
    copied.exec(QStringLiteral("UPDATE tblCustomers SET FirstName = 'MARIA' WHERE CustomerID = "
                               "'2004002'"));
    QCOMPARE(copied.scalar(QStringLiteral("SELECT count(*) FROM tblHistory WHERE Before IS NOT "
                                          "NULL")),
             QVariant(qint64(1)));
}

// A repeated voucher link passes the copy's own checks and is refused by the server's unique
// index as the indexes are made again at the end: nothing is written, and the tables' triggers
// are on as before.
void tst_BankCopy::a_copy_refused_by_the_server_leaves_nothing_and_the_triggers_on() {
    QTemporaryDir dir;
    const QString source = deskFile(dir);
    {
        auto file = data::Connection::open(source);
        file->execute(QStringLiteral("DROP INDEX ixLedgerVouchersTransactionCode"));
        file->execute(QStringLiteral("INSERT INTO tblLedgerVouchers (TransactionCode, Kind, "
                                     "VoucherID) VALUES (2, 'DEPÓSITO', '1001'), (2, 'SAQUE', "
                                     "'1001')"));
    }
    TestDatabase db;
    const Run run = copy(db.path(), source);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("nada foi importado")), qPrintable(run.err));
    for (const data::Table &t : data::schema::tables())
        QCOMPARE(db.count(t.name), 0);
    QCOMPARE(db.count(QStringLiteral("tblHistory")), 0);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal "
                                      "AND tgenabled <> 'O'")),
             QVariant(qint64(0)));
    db.exec(QStringLiteral("INSERT INTO tblAccTypes (AccountID) VALUES ('1')"));
    QCOMPARE(db.count(QStringLiteral("tblHistory")), 1);
}

QTEST_MAIN(tst_BankCopy)
#include "tst_bank_copy.moc"
