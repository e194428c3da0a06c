/*
 * Checks transfers between two customers, from the window and from books::Transfer directly. A
 * transfer is a withdrawal, a deposit, two ledger rows, two new balances and the rows that link
 * them, and the tests expect all of it or nothing. Refused and failed transfers are checked by
 * comparing the bank's rows before and after; most posted ones by running the books' own check,
 * which must find nothing. Further tests break a posted transfer on purpose, send one out to CSV
 * and back, and open the window from the menu. Each test starts from ANA with 1500 and RUI with
 * 300.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "books/BalanceCheck.h"
#include "books/Transfer.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "forms/transfer/frmTransfer.h"
#include "postings_helper.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "transfer/CsvExport.h"
#include "transfer/CsvSource.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Form_Load comes before showing, and the window is active on return, so keys can be sent at once.
// The test owns the window, which closes before cleanup() lets the database go.
std::unique_ptr<frmTransfer> openWindow() {
    auto w = std::make_unique<frmTransfer>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

// A transfer typed as the clerk types it.
void fill(QWidget *w, const QString &from, const QString &to, const QString &amount,
          const QString &narration = QStringLiteral("aluguel")) {
    pick(control<toolkit::ComboBox>(w, "cboFromCustomer"), from);
    pick(control<toolkit::ComboBox>(w, "cboToCustomer"), to);
    typeInto(control<QLineEdit>(w, "txtAmount"), amount);
    typeInto(control<QLineEdit>(w, "txtNarration"), narration);
    // A fixed date, so the rows written can be compared as whole texts on any day.
    control<toolkit::DatePicker>(w, "dtDated")->setValue(QDate(2026, 12, 10));
}

// Reads through a connection of its own, so it judges what was committed to the file and not what
// another connection still holds open.
QStringList findings(const TestDatabase &db) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        lines << f.toLine();
    return lines;
}

// Adds the two linking tables to bookRows(), so a transfer that leaves only a link behind is
// noticed too. The history table is not among them.
QStringList bankRows(TestDatabase &db) {
    QStringList rows = bookRows(db);
    rows << db.dump("tblTransfers") << db.dump("tblLedgerVouchers");
    return rows;
}

// In the stored ten-thousandths, so a balance of 1300 comes back as 13000000; compare it with
// TestDatabase::units().
qint64 balanceOf(TestDatabase &db, const char *customer) {
    return db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = ?", {customer})
        .toLongLong();
}

} // namespace

class tst_account_transfer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void a_transfer_posts_both_sides_both_balances_and_their_link();
    void refused_transfers_write_nothing_data();
    void refused_transfers_write_nothing();
    void a_transfer_below_zero_is_posted_only_when_the_clerk_agrees();
    void a_failure_on_the_last_write_leaves_nothing_of_the_transfer();
    void two_clerks_transferring_opposite_ways_at_once_leave_exact_balances();
    void the_check_names_a_transfer_whose_sides_disagree();
    void a_transfer_goes_out_to_csv_and_is_copied_back_in();
    void opens_from_the_cash_menu();

private:
    // The test object lives through all the tests, so the database is replaced in init() and
    // dropped in cleanup() to keep one test's rows out of the next.
    std::unique_ptr<TestDatabase> db;
};

// Also runs before each row of a data-driven test, so the refused transfers do not share a
// database.
void tst_account_transfer::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "1500");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
}

void tst_account_transfer::cleanup() {
    db.reset();
}

// Follows 200 from ANA to RUI through everything that is written: 1500 becomes 1300 and 300
// becomes 500.
void tst_account_transfer::a_transfer_posts_both_sides_both_balances_and_their_link() {
    MsgBoxCatcher boxes;
    auto w = openWindow();
    QCOMPARE(buttonOf(w.get(), "cmdSave")->text(), QString("&Salvar"));
    // The key here is R, so unlike two buttons both marked on S, "Salvar" and "Sair" never compete
    // for Alt+S.
    QCOMPARE(buttonOf(w.get(), "cmdQuit")->text(), QString("Sai&r"));
    QCOMPARE(listed(control<toolkit::ComboBox>(w.get(), "cboFromCustomer")),
             QStringList({"2004001", "2004002"}));
    fill(w.get(), "2004001", "2004002", "200");
    QCOMPARE(control<QLabel>(w.get(), "lblFromCustomer")->text(),
             QString("ANA Silva — saldo 1500"));
    QCOMPARE(control<QLabel>(w.get(), "lblToCustomer")->text(), QString("RUI Silva — saldo 300"));
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(),
             QStringList({"Transferência nº 1001 gravada: saque 1001 de 2004001 (saldo 1300), "
                          "depósito 1001 para 2004002 (saldo 500)."}));
    // After the save the captions show the new balances and the amount is empty, so a second press
    // does not repeat the transfer.
    QCOMPARE(control<QLabel>(w.get(), "lblFromCustomer")->text(),
             QString("ANA Silva — saldo 1300"));
    QCOMPARE(control<QLabel>(w.get(), "lblToCustomer")->text(), QString("RUI Silva — saldo 500"));
    QCOMPARE(control<QLineEdit>(w.get(), "txtAmount")->text(), QString());

    // The narration typed as "aluguel" is stored in capitals after a text naming the other
    // customer and account. The amount of 200 is stored as 2000000.
    QCOMPARE(db->dump("tblWithdrawals"),
             QStringList({"1|'1001'|'2004001'|'CC-1'|'TRANSFERÊNCIA PARA 2004002 (CONTA CC-2): "
                          "ALUGUEL'|2000000|'2026-12-10'"}));
    QCOMPARE(db->dump("tblDeposits"),
             QStringList({"1|'1001'|'2004002'|'CC-2'|'TRANSFERÊNCIA DE 2004001 (CONTA CC-1): "
                          "ALUGUEL'|2000000|'TRANSFERÊNCIA'|'N/A'|'2026-12-10'"}));
    // In this ledger money going out stands under Credit and money coming in under Debit: the
    // sender's row reads 0 and 2000000, the receiver's 2000000 and 0.
    QCOMPARE(db->column("SELECT CustomerID || ' ' || Debit || ' ' || Credit || ' ' || Mode || ' ' "
                        "|| Balance FROM tblTransactions ORDER BY Code"),
             QVariantList({"2004001 0 2000000 TRANSFERÊNCIA 13000000",
                           "2004002 2000000 0 TRANSFERÊNCIA 5000000"}));
    QCOMPARE(balanceOf(*db, "2004001"), TestDatabase::units("1300"));
    QCOMPARE(balanceOf(*db, "2004002"), TestDatabase::units("500"));
    // Withdrawals, deposits and transfers are numbered separately, so in an empty bank all three
    // numbers are 1001.
    QCOMPARE(db->dump("tblTransfers"), QStringList({"1|'1001'|'1001'|'1001'|NULL"}));
    // In ledger order, the sender's withdrawal is posted before the receiver's deposit.
    QCOMPARE(db->column("SELECT Kind || ' ' || VoucherID FROM tblLedgerVouchers ORDER BY "
                        "TransactionCode"),
             QVariantList({"Withdrawal 1001", "Deposit 1001"}));
    // Recorded by the history in the window's save, and the books agree.
    QCOMPARE(db->column("SELECT WindowName || ' ' || Action FROM tblHistory WHERE TableName = "
                        "'tblTransfers'"),
             QVariantList({"frmTransfer cmdSave"}));
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));
}

// Each row gives what is entered, the one message expected and the control that must hold the
// focus afterwards, which is the one the clerk has to correct.
void tst_account_transfer::refused_transfers_write_nothing_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("same customer twice")
        << "2004001"
        << "2004001"
        << "10"
        << "A transferência precisa de dois clientes diferentes: o cliente 2004001 está nos dois "
           "lados. Nada foi gravado."
        << "cboToCustomer";
    // An empty amount is refused as not being a value at all, unlike the zero in the next row,
    // which is a value but too small.
    QTest::newRow("no amount") << "2004001"
                               << "2004002"
                               << ""
                               << "O valor da transferência \"\" não é um valor válido. Nada foi "
                                  "gravado."
                               << "txtAmount";
    QTest::newRow("zero") << "2004001"
                          << "2004002"
                          << "0"
                          << "O valor da transferência deve ser maior que zero. Nada foi gravado."
                          << "txtAmount";
    QTest::newRow("unknown receiver") << "2004001"
                                      << "2009999"
                                      << "10"
                                      << "O cliente \"2009999\" não está cadastrado. Nada foi "
                                         "gravado."
                                      << "cboToCustomer";
    QTest::newRow("no sender") << ""
                               << "2004002"
                               << "10"
                               << "Informe o cliente de onde sai o valor."
                               << "cboFromCustomer";
}

// Compares the whole bank before and after, so a half-written transfer fails the test even when
// the message is right.
void tst_account_transfer::refused_transfers_write_nothing() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const QStringList before = bankRows(*db);
    MsgBoxCatcher boxes;
    auto w = openWindow();
    // The text is set directly because pick() accepts only listed entries, and some rows need an
    // unknown customer or none.
    control<toolkit::ComboBox>(w.get(), "cboFromCustomer")->setText(from);
    control<toolkit::ComboBox>(w.get(), "cboToCustomer")->setText(to);
    typeInto(control<QLineEdit>(w.get(), "txtAmount"), amount);
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(focusName(w.get()), focus);
    QCOMPARE(bankRows(*db), before);
}

// RUI has 300 and sends 350, which leaves -50. The first answer is no and the second yes, on the
// same window without typing anything again, so declining must keep the fields as they were.
void tst_account_transfer::a_transfer_below_zero_is_posted_only_when_the_clerk_agrees() {
    const QStringList before = bankRows(*db);
    MsgBoxCatcher boxes;
    auto w = openWindow();
    fill(w.get(), "2004002", "2004001", "350");
    boxes.answer(QMessageBox::No);
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.texts(), QStringList({"A transferência deixa o saldo do cliente 2004002 "
                                         "negativo (-50). Transferir assim mesmo?"}));
    QCOMPARE(bankRows(*db), before);
    boxes.answer(QMessageBox::Yes);
    buttonOf(w.get(), "cmdSave")->click();
    // The question declined, the question asked again, and the message that it was posted.
    QCOMPARE(boxes.count(), 3);
    QVERIFY2(boxes.lastText().startsWith("Transferência nº 1001 gravada"),
             qPrintable(boxes.lastText()));
    QCOMPARE(balanceOf(*db, "2004002"), TestDatabase::units("-50"));
    QCOMPARE(balanceOf(*db, "2004001"), TestDatabase::units("1850"));
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));
}

// The link row is refused after the vouchers, ledger rows and balances have been written, so the
// unchanged bank shows that they were undone with it.
void tst_account_transfer::a_failure_on_the_last_write_leaves_nothing_of_the_transfer() {
    const QStringList before = bankRows(*db);
    db->failWrites("tblTransfers", "INSERT", "disco cheio");
    MsgBoxCatcher boxes;
    auto w = openWindow();
    fill(w.get(), "2004001", "2004002", "200");
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains("disco cheio"), qPrintable(boxes.lastText()));
    QCOMPARE(bankRows(*db), before);
    db->allowWrites("tblTransfers");
    // The fields are still filled in, so pressing again is enough. The number is still 1001: the
    // failed attempt did not use one up.
    buttonOf(w.get(), "cmdSave")->click();
    QVERIFY2(boxes.lastText().startsWith("Transferência nº 1001 gravada"),
             qPrintable(boxes.lastText()));
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));
}

// Two threads make 25 transfers each between the same two customers in opposite directions. An
// update lost between them would show in the final balances.
void tst_account_transfer::two_clerks_transferring_opposite_ways_at_once_leave_exact_balances() {
    constexpr int kTransfers = 25;
    QStringList failures;
    std::mutex failuresMutex;
    auto clerk = [&](const QString &from, const QString &to, const QString &amount) {
        // Made inside the function, so each thread has its own write context and its own
        // connection.
        const data::WriteContextScope scope({"frmTransfer", "cmdSave"});
        auto connection = data::Connection::open(db->path());
        for (int i = 0; i < kTransfers; ++i) {
            try {
                books::Transfer(*connection,
                                {from, to, amount, QStringLiteral("LOTE"), QDate(2026, 12, 10)});
            } catch (const data::Error &e) {
                // Both threads add to the same list, which is not made for that, so the lock is
                // held while adding.
                const std::lock_guard lock(failuresMutex);
                failures << e.message();
            }
        }
    };
    std::thread other(clerk, QStringLiteral("2004002"), QStringLiteral("2004001"),
                      QStringLiteral("7"));
    clerk(QStringLiteral("2004001"), QStringLiteral("2004002"), QStringLiteral("10"));
    // The thread must be joined before any check: a failing check returns from the test, and
    // destroying a std::thread still running ends the program.
    other.join();
    QCOMPARE(failures, QStringList());
    QCOMPARE(db->count("tblTransfers"), 2 * kTransfers);
    // 1500 - 25 × 10 + 25 × 7 = 1425, and 300 + 250 - 175 = 375; together still the 1800 they
    // began with.
    QCOMPARE(balanceOf(*db, "2004001"), TestDatabase::units("1425"));
    QCOMPARE(balanceOf(*db, "2004002"), TestDatabase::units("375"));
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));
}

// Posts a sound transfer, then damages it with plain SQL in two steps. contains() is used because
// one kind of damage may be reported in more than one line.
void tst_account_transfer::the_check_names_a_transfer_whose_sides_disagree() {
    Mdl::OpenDatabase();
    books::Transfer(*Mdl::cnDatabase,
                    {"2004001", "2004002", "200", QStringLiteral("LOTE"), QDate(2026, 12, 10)});
    db->exec("UPDATE tblDeposits SET Dated = '2026-12-11'");
    QVERIFY(findings(*db).contains(
        "cliente 2004001: transferência 1001 tem datas diferentes no saque e no depósito"));
    // Removes the link between the deposit and its ledger row, while the deposit itself stays. The
    // finding is still named under the sender, 2004001.
    db->exec("DELETE FROM tblLedgerVouchers WHERE Kind = 'Deposit'");
    QVERIFY(findings(*db).contains(
        "cliente 2004001: transferência 1001 tem um depósito sem o seu lançamento"));
}

// Exports the bank with one transfer and imports the folder into a new database without customers,
// so everything found in the copy came from the files.
void tst_account_transfer::a_transfer_goes_out_to_csv_and_is_copied_back_in() {
    Mdl::OpenDatabase();
    books::Transfer(*Mdl::cnDatabase,
                    {"2004001", "2004002", "200", QStringLiteral("LOTE"), QDate(2026, 12, 10)});
    QTemporaryDir folder;
    const auto counts = transfer::exportCsv(*data::Connection::open(db->path()), folder.path());
    QVERIFY(std::any_of(counts.begin(), counts.end(), [](const transfer::TableCount &c) {
        return c.table == "tblTransfers" && c.rows == 1;
    }));
    QVERIFY(QFile::exists(folder.filePath("tblTransfers.csv")));
    TestDatabase copy;
    transfer::CsvSource source(folder.path());
    const transfer::ImportReport report =
        transfer::copyInto(source, *data::Connection::open(copy.path()));
    QVERIFY2(report.imported(), qPrintable(transfer::summaryLines(report).join('\n')));
    // The row must match whole, numbers included, because the transfer points to its vouchers by
    // number.
    QCOMPARE(copy.dump("tblTransfers"), db->dump("tblTransfers"));
    QVERIFY2(findings(copy).isEmpty(), qPrintable(findings(copy).join("\n")));
}

void tst_account_transfer::opens_from_the_cash_menu() {
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    QMenu *menu = frame.findChild<QMenu *>("mnuCaixa");
    QVERIFY(menu);
    // The text is compared as written in the menu, with its "&" and the dots. Triggering the
    // action does what a click does, without opening the menu.
    for (QAction *entry : menu->actions())
        if (entry->text() == "&Transferência...") entry->trigger();
    QWidget *window = frame.openWindow("frmTransfer");
    QVERIFY(window && window->isVisible());
    QCOMPARE(boxes.count(), 0);
}

// Builds a QApplication, which the widgets need, and runs the test slots in order. The .moc file
// is included below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(tst_account_transfer)
#include "tst_account_transfer.moc"
