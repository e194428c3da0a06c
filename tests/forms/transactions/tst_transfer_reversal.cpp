/*
 * Tests the reversal of a transfer between two customers, started from a row of the transaction
 * browser. Before each test, init makes a new database and posts transfer 1001 of 200 in it, which
 * leaves Codes 2 and 3 in the ledger beside an unrelated Code 1. A test then selects a row,
 * presses the browser's button and the buttons of the window it opens, and checks the messages,
 * the stored tables and the rows listed. Refusals are checked by comparing table dumps from before
 * and after, so a partial write would show as well.
 */
#include "MsgBoxCatcher.h"
#include "OtherClerk.h"
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/CashSession.h"
#include "books/Posting.h"
#include "books/Transfer.h"
#include "browser_helper.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "forms/transfer/frmReverseTransfer.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Opens a connection by the database's path for the book check instead of using the shared
// Mdl::cnDatabase.
QStringList findings(const TestDatabase &db) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        lines << f.toLine();
    return lines;
}

// The stored balance is a whole number in the database's own unit, so compare it with
// TestDatabase::units("1500"), not with the amount as typed.
qint64 balanceOf(TestDatabase &db, const char *customer) {
    return db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = ?", {customer})
        .toLongLong();
}

// Selects the list row of that ledger Code.
void selectCode(const Browser &b, qint64 code) {
    toolkit::ListView *list = b.list();
    for (int r = 0; r < list->count(); ++r)
        if (list->cellText(r, 9).toLongLong() == code) {
            list->setSelectedIndex(r);
            return;
        }
    QFAIL("no such row");
}

// The reversal window the browser opened for its selected row, or nullptr.
frmReverseTransfer *reversalWindow(const Browser &b) {
    auto *w = b.window()->findChild<frmReverseTransfer *>("frmReverseTransfer");
    // A window that exists but is hidden counts as none, since a closed one may linger until it is
    // deleted.
    return w && w->isVisible() ? w : nullptr;
}

// Each list row as "Code Dated CustomerID", in the list's order.
QStringList listedRows(const Browser &b) {
    QStringList rows;
    for (int r = 0; r < b.list()->count(); ++r)
        rows << QStringList{b.list()->cellText(r, 9), b.list()->cellText(r, 3),
                            b.list()->cellText(r, 0)}
                    .join(' ');
    return rows;
}

// The links between transfers, the ledger rows and the balances in one list. Equal results before
// and after an attempt show that it changed none of these three tables.
QStringList transferRows(TestDatabase &db) {
    return db.dump("tblTransfers") + db.dump("tblTransactions") + db.dump("tblBalances");
}

} // namespace

class tst_transfer_reversal : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void estornar_transferencia_posts_the_opposite_transfer_once();
    void the_reversal_takes_the_date_the_clerk_gives_data();
    void the_reversal_takes_the_date_the_clerk_gives();
    void the_browser_showing_one_customer_lists_its_reversal_row_at_once();
    void a_reversal_below_zero_is_posted_only_when_the_clerk_agrees();
    void a_transfer_another_clerk_reverses_meanwhile_is_refused_and_nothing_written();
    void a_required_cash_session_is_required_of_a_reversal_too();
    void a_row_that_is_no_transfer_is_not_reversed();
    void a_correction_of_one_side_is_refused_pointing_to_the_reversal();

private:
    std::unique_ptr<TestDatabase> db;
};

// Leaves transfer 1001 dated 10 December 2026: customer 2004001 goes from 1500 to 1300 and 2004002
// from 300 to 500, with Code 2 for the withdrawal and Code 3 for the deposit.
void tst_transfer_reversal::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "1500");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
    db->addLedgerRow("2004002", "CC-2", "2026-12-01", "0", "0", "300"); // no transfer's
    Mdl::OpenDatabase();
    // The transfer is posted here without its window, so the scope supplies the window and button
    // names that go with a write into the history.
    const data::WriteContextScope scope({"frmTransfer", "cmdSave"});
    books::Transfer(*Mdl::cnDatabase,
                    {"2004001", "2004002", "200", QStringLiteral("ALUGUEL"), QDate(2026, 12, 10)});
}

void tst_transfer_reversal::cleanup() {
    db.reset();
}

void tst_transfer_reversal::estornar_transferencia_posts_the_opposite_transfer_once() {
    MsgBoxCatcher boxes;
    Browser b;
    QCOMPARE(b.find<QPushButton>("cmdReverseTransfer")->text(), QString("Estornar transferência"));
    selectCode(b, 3); // the deposit's side
    b.click("cmdReverseTransfer");
    // QPointer turns null once the window is deleted, which is what QTRY_VERIFY(!reversal) waits
    // for further down.
    QPointer<frmReverseTransfer> reversal = reversalWindow(b);
    QVERIFY(reversal);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(reversal->findChild<QLabel *>("lblTransfer")->text(),
             QString("Transferência nº 1001 de 10/12/2026: 200 do cliente 2004001 para o cliente "
                     "2004002.\nO estorno lança a transferência no sentido contrário."));
    auto *date = reversal->findChild<toolkit::DatePicker *>("dtDated");
    QCOMPARE(date->value(), QDate::currentDate());
    date->setFocus(Qt::TabFocusReason);
    // The digits fill day, month and year in turn: 15/12/2026, five days after the transfer.
    QTest::keyClicks(date, "15122026");
    QTest::mouseClick(reversal->findChild<QPushButton *>("cmdReverse"), Qt::LeftButton);
    QCOMPARE(boxes.texts(),
             QStringList({"Transferência nº 1001 estornada pela transferência nº 1002."}));
    QTRY_VERIFY(!reversal);
    // The browser lists the reversal's two rows at once.
    QCOMPARE(listedRows(b),
             QStringList({"1 01/12/2026 2004002", "2 10/12/2026 2004001", "3 10/12/2026 2004002",
                          "4 15/12/2026 2004002", "5 15/12/2026 2004001"}));
    // Both are back where they started: 1300 + 200 and 500 - 200.
    QCOMPARE(balanceOf(*db, "2004001"), TestDatabase::units("1500"));
    QCOMPARE(balanceOf(*db, "2004002"), TestDatabase::units("300"));
    // The last field is ReversesID: NULL for the transfer itself, 1001 for the one that reverses
    // it. In this table, that link is what tells a reversal from a plain transfer.
    QCOMPARE(db->dump("tblTransfers"),
             QStringList({"1|'1001'|'1001'|'1001'|NULL", "2|'1002'|'1002'|'1002'|'1001'"}));
    QCOMPARE(db->scalar("SELECT Narration FROM tblWithdrawals WHERE TransactionID = '1002'"),
             QVariant("TRANSFERÊNCIA PARA 2004001 (CONTA CC-1): ESTORNO DA TRANSFERÊNCIA 1001"));
    // UNION ALL keeps both dates although they are equal; UNION would merge them into one and hide
    // a missing side.
    QCOMPARE(db->column("SELECT Dated FROM tblWithdrawals WHERE TransactionID = '1002' UNION ALL "
                        "SELECT Dated FROM tblDeposits WHERE TransactionID = '1002'"),
             QVariantList({"2026-12-15", "2026-12-15"}));
    QCOMPARE(db->column("SELECT WindowName || ' ' || Action FROM tblHistory WHERE TableName = "
                        "'tblTransfers' AND RowKey = '1002'"),
             QVariantList({"frmReverseTransfer cmdReverse"}));

    // Neither the transfer again nor its reversal: told at once, no window.
    const QStringList before = db->dump("tblTransfers");
    selectCode(b, 2);
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.lastText(), QString("A transferência 1001 já foi estornada pela transferência "
                                       "1002."));
    QVERIFY(!reversalWindow(b));
    selectCode(b, 5);
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.lastText(), QString("A transferência 1002 já é o estorno da transferência "
                                       "1001: não se estorna um estorno."));
    QVERIFY(!reversalWindow(b));
    QCOMPARE(db->dump("tblTransfers"), before);
    // Only the builder's row without a voucher; the transfers agree.
    const QStringList found = findings(*db);
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.front().contains("sem o seu comprovante (lançamento 1)"), qPrintable(found[0]));
}

void tst_transfer_reversal::the_reversal_takes_the_date_the_clerk_gives_data() {
    QTest::addColumn<QString>("typed"); // digits typed in the date, none to keep today
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stored"); // the reversal's date, none when nothing is written
    QTest::addColumn<QString>("told");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString done = "Transferência nº 1001 estornada pela transferência nº 1002.";
    QTest::newRow("today unless changed") << ""
                                          << "cmdReverse" << today << done;
    // The earliest date allowed is the transfer's own day: 10 December passes here, while 9
    // December is refused in a case below.
    QTest::newRow("the transfer's own day") << "10122026"
                                            << "cmdReverse"
                                            << "2026-12-10" << done;
    QTest::newRow("a day after today")
        << QDate::currentDate().addDays(1).toString("ddMMyyyy") << "cmdReverse"
        << QDate::currentDate().addDays(1).toString(Qt::ISODate) << done;
    QTest::newRow("the day before the transfer")
        << "09122026"
        << "cmdReverse"
        << ""
        << "O estorno não pode ter data anterior à da transferência 1001 (10/12/2026). Nada foi "
           "gravado.";
    // The date typed is a valid one, so it is the button alone that keeps anything from being
    // written.
    QTest::newRow("cancelled") << "15122026"
                               << "cmdCancel"
                               << ""
                               << "";
}

void tst_transfer_reversal::the_reversal_takes_the_date_the_clerk_gives() {
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, stored);
    QFETCH(QString, told);
    const QStringList before = transferRows(*db);
    MsgBoxCatcher boxes;
    Browser b;
    selectCode(b, 2);
    b.click("cmdReverseTransfer");
    QPointer<frmReverseTransfer> reversal = reversalWindow(b);
    QVERIFY(reversal);
    auto *date = reversal->findChild<toolkit::DatePicker *>("dtDated");
    if (!typed.isEmpty()) {
        date->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(date, typed);
    }
    QTest::mouseClick(reversal->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(boxes.texts(), told.isEmpty() ? QStringList() : QStringList{told});
    if (stored.isEmpty()) {
        QCOMPARE(transferRows(*db), before);
        QCOMPARE(b.list()->count(), 3);
        // A date refused stays in the window for the clerk to mend.
        if (button == "cmdReverse") {
            QVERIFY(reversalWindow(b));
            QCOMPARE(reversal->focusWidget(), date);
        } else {
            QTRY_VERIFY(!reversal);
        }
        return;
    }
    QTRY_VERIFY(!reversal);
    QCOMPARE(db->column("SELECT Dated FROM tblWithdrawals WHERE TransactionID = '1002' UNION ALL "
                        "SELECT Dated FROM tblDeposits WHERE TransactionID = '1002'"),
             QVariantList({stored, stored}));
    // Three rows from init and two of the reversal. The single finding checked next is Code 1,
    // which init wrote into the ledger without a voucher.
    QCOMPARE(b.list()->count(), 5);
    QVERIFY2(findings(*db).size() == 1, qPrintable(findings(*db).join('\n')));
}

// The reversal adds Codes 4 and 5, but the browser is filtered by customer 2004001, so only Code
// 5, the deposit back to that customer, may join the list. The browser has to read again with its
// filter and not fall back to the whole ledger.
void tst_transfer_reversal::the_browser_showing_one_customer_lists_its_reversal_row_at_once() {
    MsgBoxCatcher boxes;
    Browser b;
    QVERIFY(b.take("custom"));
    QVERIFY(b.take("id:0"));
    QCOMPARE(listedRows(b), QStringList({"2 10/12/2026 2004001"}));
    selectCode(b, 2);
    b.click("cmdReverseTransfer");
    QVERIFY(reversalWindow(b));
    QTest::mouseClick(reversalWindow(b)->findChild<QPushButton *>("cmdReverse"), Qt::LeftButton);
    QCOMPARE(boxes.count(), 1);
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    QCOMPARE(listedRows(b), QStringList({"2 10/12/2026 2004001", "5 " + today + " 2004001"}));
}

// The withdrawal of 400 leaves 2004002 with 500 - 400 = 100, and taking back 200 gives the -100
// named in the question. The question comes again at the second press, and a No leaves both the
// tables and the window as they were.
void tst_transfer_reversal::a_reversal_below_zero_is_posted_only_when_the_clerk_agrees() {
    // The receiver has spent most of it since.
    books::Post(*Mdl::cnDatabase, {books::Kind::Withdrawal, "1002", "2004002", "SAQUE", "400", "",
                                   "", QDate(2026, 12, 11)});
    const QStringList before = transferRows(*db);
    MsgBoxCatcher boxes;
    Browser b;
    selectCode(b, 2);
    b.click("cmdReverseTransfer");
    QPointer<frmReverseTransfer> reversal = reversalWindow(b);
    QVERIFY(reversal);
    auto *reverse = reversal->findChild<QPushButton *>("cmdReverse");
    const QString asked = "A transferência deixa o saldo do cliente 2004002 negativo (-100). "
                          "Transferir assim mesmo?";
    // The answer has to be set before the click, because the box opens and closes within it.
    boxes.answer(QMessageBox::No);
    QTest::mouseClick(reverse, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList{asked});
    QCOMPARE(transferRows(*db), before);
    QVERIFY(reversalWindow(b));
    boxes.answer(QMessageBox::Yes);
    QTest::mouseClick(reverse, Qt::LeftButton);
    QCOMPARE(boxes.texts(), QStringList({asked, asked,
                                         "Transferência nº 1001 estornada pela transferência nº "
                                         "1002."}));
    QTRY_VERIFY(!reversal);
    QCOMPARE(balanceOf(*db, "2004002"), TestDatabase::units("-100"));
    QCOMPARE(balanceOf(*db, "2004001"), TestDatabase::units("1500"));
    // Three rows from init, the withdrawal of 400 and the two rows of the reversal.
    QCOMPARE(b.list()->count(), 6);
}

void tst_transfer_reversal::
    a_transfer_another_clerk_reverses_meanwhile_is_refused_and_nothing_written() {
    // The reversal window opens while the transfer can still be reversed, so what was checked on
    // opening is out of date when the button is pressed. The refusal has to come from a check made
    // at the time of writing.
    MsgBoxCatcher boxes;
    Browser b;
    selectCode(b, 3);
    b.click("cmdReverseTransfer");
    QPointer<frmReverseTransfer> reversal = reversalWindow(b);
    QVERIFY(reversal);
    // tblTransfers is left out, since the other clerk's own row goes there.
    const QStringList ledger = db->dump("tblTransactions") + db->dump("tblBalances");
    // Another clerk's reversal of the same transfer is being written as this clerk presses it.
    whileAnotherClerkWrites(db->path(),
                            {{"INSERT INTO tblTransfers (TransferID, WithdrawalID, DepositID, "
                              "ReversesID) VALUES ('1002', '9001', '9001', '1001')",
                              {}}},
                            [&] {
                                QTest::mouseClick(reversal->findChild<QPushButton *>("cmdReverse"),
                                                  Qt::LeftButton);
                            });
    QCOMPARE(boxes.texts(),
             QStringList({"A transferência 1001 acabou de ser estornada por outro caixa."}));
    // Unlike a refused date, this leaves the clerk nothing to mend, so the window closes.
    QTRY_VERIFY(!reversal);
    QCOMPARE(db->dump("tblTransactions") + db->dump("tblBalances"), ledger);
    // Transfer 1001 and the other clerk's 1002: this clerk's attempt left no third row.
    QCOMPARE(db->count("tblTransfers"), 2);
}

void tst_transfer_reversal::a_required_cash_session_is_required_of_a_reversal_too() {
    if (TestDatabase::onServer()) QSKIP("a server's settings file lies beside the program");
    // The setting is read from a file in the database's folder. It is written and closed, which
    // flushes it to disk, before the browser opens.
    QFile ini(QDir(db->folder()).filePath("Caixolo.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Caixa]\nObrigatorio=sim\n");
    ini.close();
    const QStringList before = transferRows(*db);
    MsgBoxCatcher boxes;
    Browser b;
    selectCode(b, 2);
    b.click("cmdReverseTransfer");
    QPointer<frmReverseTransfer> reversal = reversalWindow(b);
    QVERIFY(reversal);
    auto *reverse = reversal->findChild<QPushButton *>("cmdReverse");
    QTest::mouseClick(reverse, Qt::LeftButton);
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().startsWith("Não há caixa aberto para "),
             qPrintable(boxes.lastText()));
    QCOMPARE(transferRows(*db), before);
    // The window stays open, so the same reversal can be pressed again once there is a cash
    // session.
    QVERIFY(reversalWindow(b));
    {
        // The scope ends with this block, so the reversal that follows is not recorded under the
        // cash window's name.
        const data::WriteContextScope scope({"frmCashOpen", "cmdSave"});
        books::cash::Open(*Mdl::cnDatabase, {data::Money(), {}});
    }
    QTest::mouseClick(reverse, Qt::LeftButton);
    QCOMPARE(boxes.lastText(),
             QString("Transferência nº 1001 estornada pela transferência nº 1002."));
    // One posting for each side of the reversal. The transfer from init was posted before the
    // session was opened, so it adds none.
    QCOMPARE(db->count("tblCashPostings"), 2);
}

void tst_transfer_reversal::a_row_that_is_no_transfer_is_not_reversed() {
    MsgBoxCatcher boxes;
    // Were the button to ask anything, this Yes would let it go on, so the unchanged table does
    // not depend on a declined question.
    boxes.answer(QMessageBox::Yes);
    Browser b;
    const QStringList before = db->dump("tblTransfers");
    // Pressed first with the selection the browser has on opening, then with Code 1 chosen
    // explicitly.
    b.click("cmdReverseTransfer");
    selectCode(b, 1);
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.lastText(), QString("O lançamento escolhido não é de uma transferência."));
    QCOMPARE(db->dump("tblTransfers"), before);
}

// The two sides of a transfer must keep the same amount: changing the withdrawal from 200 to 150
// alone would leave the deposit at 200. The save is therefore refused, and the message sends the
// clerk to the reversal.
void tst_transfer_reversal::a_correction_of_one_side_is_refused_pointing_to_the_reversal() {
    MsgBoxCatcher boxes;
    Browser b;
    selectCode(b, 2); // the withdrawal's side
    b.click("cmdEdit");
    auto *edit = b.window()->findChild<frmTransaction *>("frmTransaction");
    QVERIFY(edit);
    auto *credit = edit->findChild<QLineEdit *>("txtCredit");
    credit->selectAll();
    QTest::keyClicks(credit, "150");
    const QStringList ledger = db->dump("tblTransactions");
    QWidget *save = edit->findChild<QWidget *>("cmdSave");
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.lastText(),
             QString("Este lançamento é um dos lados da transferência 1001 e não pode ser "
                     "corrigido sozinho. Para desfazê-la, use \"Estornar transferência\" na linha "
                     "da lista de transações. Nada foi gravado."));
    QCOMPARE(db->dump("tblTransactions"), ledger);
}

// Each of the two test files has a main of its own, so they are built as separate programs.
QTEST_MAIN(tst_transfer_reversal)
#include "tst_transfer_reversal.moc"
