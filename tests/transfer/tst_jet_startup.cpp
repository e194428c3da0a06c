/*
 * Runs the import of an old Jet file at start-up, with the message boxes answered by a catcher.
 * One test goes through startCaixolo with nwind.mdb as it is, whose tables do not fit a bank; the
 * others call app::offerJetImport with nwindAsBank, which makes the same file readable as one.
 * Each works in its own temporary folder and checks the boxes, the bytes of the files and the
 * folder listing, because a refused import must leave no trace and a successful one exactly two
 * files.
 */
#include "MsgBoxCatcher.h"
#include "ProgressWatcher.h"
#include "app/JetImportOffer.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Mdl.h"
#include "toolkit/Progress.h"
#include "transfer_helper.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class JetStartupTest : public QObject {
    Q_OBJECT

private slots:
    void answer_that_ends_the_start_up_changes_nothing_data();
    void answer_that_ends_the_start_up_changes_nothing();
    void yes_keeps_the_old_file_beside_the_new_bank_and_opens_it();
    void kept_name_already_taken_changes_nothing();
};

void JetStartupTest::answer_that_ends_the_start_up_changes_nothing_data() {
    QTest::addColumn<int>("answer"); // a QMessageBox::StandardButton
    // Pieces of text that must each occur in the second box.
    QTest::addColumn<QStringList>("told");
    QTest::newRow("Não: refused as before")
        << int(QMessageBox::No) << QStringList{"não é aberto por este programa"};
    QTest::newRow("Sim on books that do not fit: each problem listed")
        << int(QMessageBox::Yes)
        << QStringList{"não pôde ser importado; nada foi alterado.",
                       "Umsätze: tabela a mais: não é uma das tabelas do Caixolo",
                       "tblCustomers: a tabela não está na origem"};
}

void JetStartupTest::answer_that_ends_the_start_up_changes_nothing() {
    QFETCH(int, answer);
    QFETCH(QStringList, told);
    QTemporaryDir dir;
    const QString path = copyJetFixture("nwind.mdb", dir.path(), "dbBank.mdb");
    MsgBoxCatcher boxes;
    // The answer has to be set before the start, since the boxes come up during that call.
    boxes.answer(QMessageBox::StandardButton(answer));
    std::unique_ptr<Main> frame(startCaixolo(path));
    QVERIFY(!frame);
    // Both answers lead to two boxes: the offer, then the refusal or the list of problems.
    QCOMPARE(boxes.count(), 2);
    const MsgBoxCatcher::Box &offer = boxes.boxes()[0];
    QVERIFY2(offer.text.contains("está no formato antigo (Jet/Access). Deseja importar"),
             qPrintable(offer.text));
    QVERIFY(offer.text.contains(QDir::toNativeSeparators(dir.filePath("dbBank.jet.mdb"))));
    QCOMPARE(offer.icon, QMessageBox::Question);
    QCOMPARE(offer.title, QString("Caixolo"));
    for (const QString &text : told)
        QVERIFY2(boxes.boxes()[1].text.contains(text), qPrintable(boxes.boxes()[1].text));
    QCOMPARE(boxes.boxes()[1].icon, QMessageBox::Warning);
    QCOMPARE(fileBytes(path), fileBytes(jetFixture("nwind.mdb")));
    // The listing shows that neither a renamed old file nor a partly written bank stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"dbBank.mdb"});
}

void JetStartupTest::yes_keeps_the_old_file_beside_the_new_bank_and_opens_it() {
    QTemporaryDir dir;
    const QString path = copyJetFixture("nwind.mdb", dir.path(), "dbBank.mdb");
    MsgBoxCatcher boxes;
    boxes.answer(QMessageBox::Yes);
    toolkit::Progress::setThreshold(0); // shown at once, as on a large file
    ProgressWatcher progress;
    const bool imported = app::offerJetImport(path, nwindAsBank);
    // Restored before the first check: a failed QVERIFY returns at once and would leave the
    // threshold at 0 for the tests that follow.
    toolkit::Progress::setThreshold(500);
    QVERIFY(imported);
    QCOMPARE(progress.labels(),
             QStringList{"Importando o arquivo antigo: tblCustomers, 0 linhas lidas..."});
    QVERIFY(progress.allModal());
    QVERIFY(!ProgressWatcher::anyVisible());
    QCOMPARE(boxes.count(), 2);
    const QString kept = dir.filePath("dbBank.jet.mdb");
    const QString done = boxes.boxes()[1].text;
    // The 9 customers are the rows of Employees and the 830 deposits those of Orders, as
    // nwindAsBank maps them.
    QVERIFY2(done.contains("Os dados do arquivo antigo foram importados:\n\ntblCustomers: 9 "
                           "linhas\ntblDeposits: 830 linhas"),
             qPrintable(done));
    QVERIFY(done.contains("Conferência de saldos: 839 apontamentos nos livros copiados, que "
                          "foram copiados como estavam:\ncliente 1: tem 0 linhas de saldo"));
    // With 839 findings in all, 819 left out means that 20 are listed in the box.
    QVERIFY(done.contains("... e mais 819 (caixolo --check lista todos)."));
    QVERIFY(done.contains(
        QStringLiteral("guardado, sem alteração, em \"%1\".").arg(QDir::toNativeSeparators(kept))));
    QCOMPARE(fileBytes(kept), fileBytes(jetFixture("nwind.mdb")));
    // QDir sorts by name unless told otherwise, which fixes the order expected here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"dbBank.jet.mdb", "dbBank.mdb"}));

    // Counting starts again, so that the zero below proves that the second start finds a bank and
    // makes no offer.
    boxes.clear();
    std::unique_ptr<Main> frame(startCaixolo(path));
    QVERIFY(frame);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(frame->openWindow("frmCustomers"));
    QCOMPARE(Mdl::rsCustomers->recordCount(), 9);
    // The window goes before the database is released, and both before dir removes the folder at
    // the end of the scope.
    frame.reset();
    Mdl::ReleaseDatabase();
}

void JetStartupTest::kept_name_already_taken_changes_nothing() {
    QTemporaryDir dir;
    const QString path = copyJetFixture("nwind.mdb", dir.path(), "dbBank.mdb");
    // A different fixture takes the name, so that the byte comparisons below would reveal an
    // overwritten or exchanged file.
    copyJetFixture("DateTestDatabase.mdb", dir.path(), "dbBank.jet.mdb");
    MsgBoxCatcher boxes;
    boxes.answer(QMessageBox::Yes);
    // The answer is Yes, so the import fails because of the taken name and not because it was
    // declined.
    QVERIFY(!app::offerJetImport(path, nwindAsBank));
    QCOMPARE(boxes.count(), 2);
    QVERIFY(boxes.boxes()[1].text.contains("Já existe um arquivo"));
    QCOMPARE(fileBytes(path), fileBytes(jetFixture("nwind.mdb")));
    QCOMPARE(fileBytes(dir.filePath("dbBank.jet.mdb")),
             fileBytes(jetFixture("DateTestDatabase.mdb")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             QStringList({"dbBank.jet.mdb", "dbBank.mdb"}));
}

QTEST_MAIN(JetStartupTest)
#include "tst_jet_startup.moc"
