#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Transfer.h"
#include "browser_helper.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/WriteContext.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "toolkit/ListView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QStringList findings(const TestDatabase &db) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        lines << f.toLine();
    return lines;
}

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

} // namespace

class tst_transfer_reversal : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void estornar_transferencia_posts_the_opposite_transfer_once();
    void a_row_that_is_no_transfer_is_not_reversed();
    void a_correction_of_one_side_is_refused_pointing_to_the_reversal();

private:
    std::unique_ptr<TestDatabase> db;
};

void tst_transfer_reversal::init() {
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "1500");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
    db->addLedgerRow("2004002", "CC-2", "2026-12-01", "0", "0", "300"); // no transfer's
    Mdl::OpenDatabase();
    const data::WriteContextScope scope({"frmTransfer", "cmdSave"});
    books::Transfer(*Mdl::cnDatabase,
                    {"2004001", "2004002", "200", QStringLiteral("ALUGUEL"), QDate(2026, 12, 10)});
}

void tst_transfer_reversal::cleanup() {
    db.reset();
}

void tst_transfer_reversal::estornar_transferencia_posts_the_opposite_transfer_once() {
    MsgBoxCatcher boxes;
    boxes.answer(QMessageBox::Yes);
    Browser b;
    QCOMPARE(b.find<QPushButton>("cmdReverseTransfer")->text(), QString("Estornar transferência"));
    selectCode(b, 3); // the deposit's side
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.texts(),
             QStringList({"Estornar a transferência nº 1001? Uma transferência no sentido "
                          "contrário será lançada com a data de hoje.",
                          "Transferência nº 1001 estornada pela transferência nº 1002."}));
    QCOMPARE(balanceOf(*db, "2004001"), TestDatabase::units("1500"));
    QCOMPARE(balanceOf(*db, "2004002"), TestDatabase::units("300"));
    QCOMPARE(db->dump("tblTransfers"),
             QStringList({"1|'1001'|'1001'|'1001'|NULL", "2|'1002'|'1002'|'1002'|'1001'"}));
    QCOMPARE(db->scalar("SELECT Narration FROM tblWithdrawals WHERE TransactionID = '1002'"),
             QVariant("TRANSFERÊNCIA PARA 2004001 (CONTA CC-1): ESTORNO DA TRANSFERÊNCIA 1001"));
    QCOMPARE(db->scalar("SELECT Dated FROM tblDeposits WHERE TransactionID = '1002'"),
             QVariant(QDate::currentDate().toString(Qt::ISODate)));

    // Neither the transfer again nor its reversal.
    selectCode(b, 2);
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.lastText(), QString("A transferência 1001 já foi estornada pela transferência "
                                       "1002."));
    const QStringList before = db->dump("tblTransfers");
    QVERIFY(b.take("all"));
    QTRY_COMPARE(b.list()->count(), 5);
    selectCode(b, 5);
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.lastText(), QString("A transferência 1002 já é o estorno da transferência "
                                       "1001: não se estorna um estorno."));
    QCOMPARE(db->dump("tblTransfers"), before);
    // Only the builder's row without a voucher; the transfers agree.
    const QStringList found = findings(*db);
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.front().contains("sem o seu comprovante (lançamento 1)"), qPrintable(found[0]));
}

void tst_transfer_reversal::a_row_that_is_no_transfer_is_not_reversed() {
    MsgBoxCatcher boxes;
    boxes.answer(QMessageBox::Yes);
    Browser b;
    const QStringList before = db->dump("tblTransfers");
    b.click("cmdReverseTransfer");
    selectCode(b, 1);
    b.click("cmdReverseTransfer");
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.lastText(), QString("O lançamento escolhido não é de uma transferência."));
    QCOMPARE(db->dump("tblTransfers"), before);
}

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

QTEST_MAIN(tst_transfer_reversal)
#include "tst_transfer_reversal.moc"
