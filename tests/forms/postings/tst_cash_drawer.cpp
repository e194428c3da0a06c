/*
 * Drives the cash drawer from end to end: sessions are opened, take postings, and are closed on a
 * count, through the real windows or straight through the books functions, and the results are
 * read back from the database. Each test starts on a database made by init and works through the
 * program connection Mdl::cnDatabase, which the helpers share. Most refusals are proved by
 * comparing drawerRows before and after, and the soundness of what was saved by findings, which
 * runs the books' own check. A write made outside a window first declares a WriteContextScope
 * naming the window and action it stands for. The order within a test matters, because a posting
 * joins a session only if one is open when it is saved.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "books/BalanceCheck.h"
#include "books/CashSession.h"
#include "books/Posting.h"
#include "books/Transfer.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "data/pg/ServerRoles.h"
#include "forms/cash/CashBulletin.h"
#include "forms/cash/frmCashClose.h"
#include "forms/cash/frmCashOpen.h"
#include "forms/deposits/frmDeposits.h"
#include "postings_helper.h"
#include "toolkit/ReportPreview.h"
#include "transfer/CsvExport.h"
#include "transfer/CsvSource.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <memory>

namespace {

// Form_Load is called by hand and before the window is shown, so the tests see a filled form with
// the focus in place. The caller owns the window, which closes when the pointer leaves scope.
template <typename W> std::unique_ptr<W> openWindow() {
    auto w = std::make_unique<W>();
    w->Form_Load();
    showActive(w.get());
    return w;
}

// Pieces typed face by face ("Notes50" -> "2"), and the total when given.
void count(QWidget *w, const std::vector<std::pair<const char *, const char *>> &pieces,
           const QString &total = QString()) {
    // The faces are the tails of the field names: {"Coins050", "3"} types 3 into txtCoins050. An
    // empty list leaves the piece fields untouched, which is how a count by total alone is
    // entered.
    for (const auto &[face, typed] : pieces)
        typeInto(control<QLineEdit>(w, QStringLiteral("txt") + QLatin1String(face)),
                 QLatin1String(typed));
    if (!total.isEmpty()) typeInto(control<QLineEdit>(w, "txtTotal"), total);
}

QString text(QWidget *w, const char *label) {
    return control<QLabel>(w, label)->text();
}

// Expected messages are built from this instead of a fixed name, since the clerk is worked out
// from the connection and differs between a database file and a server.
QString clerk() {
    return books::cash::clerkOf(*Mdl::cnDatabase);
}

// A posting of the clerk's, as the posting windows save it.
void post(books::Kind kind, const char *code, const char *amount, const char *mode = "DINHEIRO",
          const char *checkNo = "N/A", books::Drawer drawer = books::Drawer::IfOpen) {
    // The scope must outlive the Post call, as its window and action are what the history rows of
    // a write carry.
    const data::WriteContextScope scope(
        {kind == books::Kind::Deposit ? "frmDeposits" : "frmWithdrawal", "cmdSave"});
    books::Voucher v;
    v.kind = kind;
    v.transactionId = QLatin1String(code);
    v.customerId = QStringLiteral("2004001");
    v.narration = QStringLiteral("BALCAO");
    v.amount = QLatin1String(amount);
    // A withdrawal has neither mode nor check number, so both arguments are dropped for it,
    // whatever the caller passed or the defaults say.
    v.mode = QLatin1String(kind == books::Kind::Deposit ? mode : "");
    v.checkNo = QLatin1String(kind == books::Kind::Deposit ? checkNo : "");
    // The date is fixed while sessions are opened on the current day; a posting is tied to the
    // session open at the time, not to one of the same date.
    v.dated = QDate(2026, 12, 10);
    // With IfOpen the posting is linked to the clerk's open session and goes in unlinked when
    // there is none; with Required it is refused instead.
    v.drawer = drawer;
    books::Post(*Mdl::cnDatabase, v);
}

// A session opened as its window opens one.
books::cash::Session openSession(qint64 total,
                                 std::vector<std::pair<data::Money, qint64>> pieces = {}) {
    // The total is in whole units and is not worked out from the pieces, so a caller giving both
    // must make them agree, as 70 with one 50 and one 20. Without pieces the session has an
    // opening total only.
    const data::WriteContextScope scope({"frmCashOpen", "cmdSave"});
    return books::cash::Open(*Mdl::cnDatabase, {data::Money::fromWhole(total), std::move(pieces)});
}

// Checks the books over a connection of its own, so it judges what is stored and not what the
// program's connection holds. By default it returns the disagreements; with false it returns the
// findings that are only told, such as a confirmed shortage.
QStringList findings(const TestDatabase &db, bool disagreeing = true) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(*data::Connection::open(db.path())))
        if (f.disagrees() == disagreeing) lines << f.toLine();
    return lines;
}

// A snapshot of the books together with the three drawer tables. Two equal snapshots show that a
// refused or failed save left no row behind in any of them.
QStringList drawerRows(TestDatabase &db) {
    QStringList rows = bookRows(db);
    for (const char *table : {"tblCashSessions", "tblCashCounts", "tblCashPostings"})
        rows << db.dump(QLatin1String(table));
    return rows;
}

void writeSettings(TestDatabase &db, const QString &lines) {
    QFile ini(QDir(db.folder()).filePath("Caixolo.ini"));
    // Opening for writing only truncates the file, so each call replaces the earlier settings. A
    // failure aborts the run, because a test going on without its settings would be testing the
    // defaults.
    if (!ini.open(QIODevice::WriteOnly)) qFatal("cannot write Caixolo.ini");
    ini.write(("[Caixa]\n" + lines + "\n").toUtf8());
}

// Returns the first visible preview or null. The pointer comes without ownership being settled:
// previewText takes it over, and cleanup deletes previews still standing.
toolkit::ReportPreview *shownPreview() {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<toolkit::ReportPreview *>(top); p && p->isVisible()) return p;
    return nullptr;
}

// The preview's report saved as a PDF and read back by pdftotext, blanks run together.
QString previewText(const QString &pdf) {
    // Taking ownership closes the preview on return, so a second call needs a new report to be
    // shown first. With none visible the result is empty text, which fails the caller's search for
    // expected lines.
    std::unique_ptr<toolkit::ReportPreview> preview(shownPreview());
    if (!preview) return {};
    preview->exportTo(pdf);
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    // Waits up to 20 seconds. If pdftotext is not installed or does not finish, what was read is
    // empty or partial and the test fails on the first line it misses.
    text.waitForFinished(20000);
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one, and once
// per row for a data-driven test. No test can therefore count on rows left by another.
class tst_cash_drawer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void a_session_takes_its_postings_and_closes_on_a_blind_count();
    void refused_counts_write_nothing_data();
    void refused_counts_write_nothing();
    void a_difference_beyond_the_limit_needs_a_supervisor();
    void a_clerk_has_one_open_session();
    void a_required_session_refuses_postings_without_one();
    void failed_saves_leave_nothing_half_written();
    void the_check_names_a_tampered_session();
    void sessions_go_out_to_csv_and_are_copied_back_in();
    void an_older_bank_gets_the_drawer_tables_when_opened();
    void the_cash_menu_opens_the_drawer_windows();

private:
    // Held by pointer so that init can build a new database for every run and cleanup can destroy
    // it at a chosen moment, after the previews are gone.
    std::unique_ptr<TestDatabase> db;
};

void tst_cash_drawer::init() {
    // The tests type amounts with a decimal comma and compare Portuguese texts, so the locale is
    // set rather than taken from the machine running them.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    db = std::make_unique<TestDatabase>();
    db->addCustomer("2004001", "ANA", "CC-1", "1500");
    db->addCustomer("2004002", "RUI", "CC-2", "300");
    Mdl::OpenDatabase();
}

void tst_cash_drawer::cleanup() {
    // A failed check returns from the test at once and can leave a preview on screen, where the
    // next shownPreview would find it. The list is returned by value, so deleting widgets does not
    // disturb the loop.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<toolkit::ReportPreview *>(top)) delete top;
    db.reset();
}

// Follows one session through its whole life: opening by pieces, postings of each kind, the blind
// count, a refused and then an accepted closing, and the printed bulletin.
void tst_cash_drawer::a_session_takes_its_postings_and_closes_on_a_blind_count() {
    MsgBoxCatcher boxes;
    {
        auto w = openWindow<frmCashOpen>();
        QCOMPARE(buttonOf(w.get(), "cmdSave")->text(), QString("&Salvar"));
        QCOMPARE(buttonOf(w.get(), "cmdQuit")->text(), QString("Sai&r"));
        QCOMPARE(text(w.get(), "lblClerk"), "Caixa: " + clerk());
        // 2 x 50 + 1 x 20 + 3 x 0.50 = 121.50, the opening amount on which the later figures rest.
        count(w.get(), {{"Notes50", "2"}, {"Notes20", "1"}, {"Coins050", "3"}});
        QCOMPARE(text(w.get(), "lblCountSum"), QString("Cédulas e moedas: R$ 121,5"));
        buttonOf(w.get(), "cmdSave")->click();
        QCOMPARE(boxes.texts(),
                 QStringList{"Caixa aberto: sessão nº 1, com R$ 121,5 na abertura."});
    }
    // Denominations are stored as whole numbers scaled by 10000: 50 becomes 500000 and 0.50
    // becomes 5000. Faces left blank in the window get no row.
    QCOMPARE(db->column("SELECT Denomination || 'x' || Pieces FROM tblCashCounts WHERE Stage = "
                        "'ABERTURA' ORDER BY Code"),
             QVariantList({"500000x2", "200000x1", "5000x3"}));

    post(books::Kind::Deposit, "1001", "200");
    post(books::Kind::Withdrawal, "1001", "50");
    post(books::Kind::Deposit, "1002", "300", "CHEQUE", "123");
    {
        const data::WriteContextScope scope({"frmTransfer", "cmdSave"});
        books::Transfer(*Mdl::cnDatabase,
                        {"2004001", "2004002", "10", QStringLiteral("LOTE"), QDate(2026, 12, 10)});
    }
    // The two deposits and the withdrawal give one link each, and the transfer gives two, one for
    // the account it leaves and one for the account it enters.
    QCOMPARE(db->count("tblCashPostings"), 5);

    auto w = openWindow<frmCashClose>();
    QCOMPARE(text(w.get(), "lblSession"),
             QStringLiteral("Caixa: %1 — sessão nº 1 de %2")
                 .arg(clerk(), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
    // Blind: nothing of what the postings say shows before the count is locked.
    for (const QLabel *label : w->findChildren<QLabel *>())
        QVERIFY2(!label->text().contains("271"), qPrintable(label->text()));
    // Saving stays disabled until cmdCount locks the count, so a clerk cannot close before
    // committing to a figure.
    QVERIFY(!buttonOf(w.get(), "cmdSave")->isEnabled());
    count(w.get(), {}, "266,50");
    buttonOf(w.get(), "cmdCount")->click();
    QVERIFY(control<QLineEdit>(w.get(), "txtTotal")->isReadOnly());
    // Only cash moves the expected amount: 121.50 + 200 - 50 = 271.50. The check of 300 and the
    // transfer's 10 in and 10 out are listed apart and leave it unchanged.
    QCOMPARE(text(w.get(), "lblExpected"),
             QString("R$ 271,5 (abertura R$ 121,5 + entradas R$ 200 − saídas R$ 50)"));
    QCOMPARE(text(w.get(), "lblOtherModes"),
             QString("CHEQUE: 1 lançamento(s), entradas R$ 300, saídas R$ 0\n"
                     "TRANSFERÊNCIA: 2 lançamento(s), entradas R$ 10, saídas R$ 10"));
    // 266.50 counted against 271.50 expected is a shortage of 5. That lies within the limit of 50,
    // so a reason is required but the supervisor field stays disabled.
    QCOMPARE(text(w.get(), "lblDifference"), QString("contado R$ 266,5: falta de R$ 5"));
    QVERIFY(!control<QLineEdit>(w.get(), "txtSupervisor")->isEnabled());

    // Taken with the session still open, so the comparison after the refused save also shows that
    // the session was not closed.
    const QStringList open = drawerRows(*db);
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.lastText(), QString("O caixa fecha com falta de R$ 5: informe o motivo da "
                                       "diferença. Nada foi gravado."));
    QCOMPARE(focusName(w.get()), QString("txtReason"));
    QCOMPARE(drawerRows(*db), open);

    typeInto(control<QLineEdit>(w.get(), "txtReason"), "troco errado");
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.lastText(), QString("Caixa fechado: sessão nº 1, esperado R$ 271,5, contado "
                                       "R$ 266,5, diferença: falta de R$ 5."));
    // Amounts are in the scaled form, 271.50 as 2715000, and the reason typed in small letters is
    // stored in capitals. The coalesce is needed because joining a NULL supervisor would make the
    // whole string NULL.
    QCOMPARE(db->column("SELECT ExpectedCash || ' ' || CountedCash || ' ' || Reason || ' ' || "
                        "coalesce(Supervisor, '-') FROM tblCashSessions WHERE ClosedAt IS NOT "
                        "NULL"),
             QVariantList{"2715000 2665000 TROCO ERRADO -"});
    // Exactly two history rows are expected for the session, its opening and its closing: a
    // posting adds links and does not rewrite the session row.
    QCOMPARE(db->column("SELECT WindowName || ' ' || Action FROM tblHistory WHERE TableName = "
                        "'tblCashSessions' ORDER BY Code"),
             QVariantList({"frmCashOpen cmdSave", "frmCashClose cmdSave"}));
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));

    // The bulletin of the session just closed.
    forms::showCashBulletin();
    // The folder is deleted with this object, so it has to live until previewText has exported the
    // PDF and read it back.
    QTemporaryDir folder;
    const QString printed = previewText(folder.filePath("boletim.pdf"));
    // Runs of blanks were collapsed, so the columns of a printed line can be matched with single
    // spaces. The report prints two decimals, 121,50, where the windows show 121,5, except in the
    // difference line.
    for (const QString &expected :
         {QStringLiteral("BOLETIM DE CAIXA"), QStringLiteral("Sessão nº 1 — caixa ") + clerk(),
          QStringLiteral("Abertura: R$ 121,50"), QStringLiteral("BALCAO DINHEIRO R$ 200,00"),
          QStringLiteral("BALCAO SAQUE R$ 50,00"), QStringLiteral("BALCAO CHEQUE R$ 300,00"),
          QStringLiteral("Dinheiro: 2 lançamento(s), entradas R$ 200,00, saídas R$ 50,00"),
          QStringLiteral("CHEQUE: 1 lançamento(s), entradas R$ 300,00, saídas R$ 0,00 (fora do "
                         "caixa)"),
          QStringLiteral("Esperado em dinheiro: R$ 271,50"), QStringLiteral("Contado: R$ 266,50"),
          QStringLiteral("Diferença: falta de R$ 5"), QStringLiteral("Motivo: TROCO ERRADO"),
          QStringLiteral("Caixa Supervisor")})
        QVERIFY2(printed.contains(expected), qPrintable(expected + "\n" + printed));
}

// Supplies the rows for refused_counts_write_nothing; Qt pairs the two by the _data suffix, and
// the column names must match the QFETCH names there.
void tst_cash_drawer::refused_counts_write_nothing_data() {
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("nothing counted") << ""
                                     << ""
                                     << ""
                                     << "Informe a contagem: as peças de cada cédula e moeda, "
                                        "ou o total. Nada foi gravado."
                                     << "txtTotal";
    // Two notes of 100 make 200 while the total says 150. When both are given they must agree, and
    // neither is taken over the other.
    QTest::newRow("total not the pieces")
        << "Notes100"
        << "2"
        << "150"
        << "O total informado (R$ 150) não confere com as cédulas e moedas contadas (R$ 200). "
           "Nada foi gravado."
        << "txtTotal";
    QTest::newRow("total not an amount") << ""
                                         << ""
                                         << "12x"
                                         << "O total \"12x\" não é um valor válido. Nada foi "
                                            "gravado."
                                         << "txtTotal";
    QTest::newRow("negative total") << ""
                                    << ""
                                    << "-5"
                                    << "O total não pode ser negativo. Nada foi gravado."
                                    << "txtTotal";
}

void tst_cash_drawer::refused_counts_write_nothing() {
    QFETCH(QString, face);
    QFETCH(QString, pieces);
    QFETCH(QString, total);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    const QStringList before = drawerRows(*db);
    MsgBoxCatcher boxes;
    auto w = openWindow<frmCashOpen>();
    if (!face.isEmpty()) typeInto(control<QLineEdit>(w.get(), "txt" + face), pieces);
    // Set as a whole instead of typed, so the field holds the row's text exactly, including the
    // empty total.
    control<QLineEdit>(w.get(), "txtTotal")->setText(total);
    buttonOf(w.get(), "cmdSave")->click();
    // Compares the full list of boxes, so a second message after the refusal would fail the test
    // as well.
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(focusName(w.get()), focus);
    QCOMPARE(drawerRows(*db), before);
}

// The opening is 100 and the count 30, a shortage of 70 that passes the limit of 50. A reason
// alone must not close the session.
void tst_cash_drawer::a_difference_beyond_the_limit_needs_a_supervisor() {
    MsgBoxCatcher boxes;
    openSession(100);
    auto w = openWindow<frmCashClose>();
    count(w.get(), {}, "30");
    buttonOf(w.get(), "cmdCount")->click();
    QCOMPARE(text(w.get(), "lblSupervisor"), QString("Supervisor (passa do limite de R$ 50):"));
    typeInto(control<QLineEdit>(w.get(), "txtReason"), "assalto");
    const QStringList open = drawerRows(*db);
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.lastText(), QString("A falta de R$ 70 passa do limite de R$ 50: um supervisor "
                                       "precisa confirmá-la. Informe o nome do supervisor. Nada "
                                       "foi gravado."));
    QCOMPARE(focusName(w.get()), QString("txtSupervisor"));
    QCOMPARE(drawerRows(*db), open);

    // On a file, a second person's name; on a server, a role of the supervisors' that logs in
    // to confirm, which a clerk's role may not.
    QString supervisor = QStringLiteral("Maria Souza");
    if (TestDatabase::onServer()) {
        data::serverroles::setUp(db->path());
        // The URL's path is the database name with a leading slash, which mid(1) removes; the role
        // names are built from that name.
        const QString name = QUrl(db->path()).path().mid(1);
        supervisor = name + "_sup";
        // CREATE ROLE with IN ROLE fails if the group role does not exist, so the roles have to be
        // set up before these two logins are made.
        db->exec(QStringLiteral("CREATE ROLE %1_sup LOGIN IN ROLE %1_supervisores").arg(name));
        db->exec(QStringLiteral("CREATE ROLE %1_outro LOGIN IN ROLE %1_caixas").arg(name));
        // The name of a real role is not enough: this one belongs to the clerks' group, and its
        // refusal must leave the session open and unchanged.
        typeInto(control<QLineEdit>(w.get(), "txtSupervisor"), name + "_outro");
        buttonOf(w.get(), "cmdSave")->click();
        QVERIFY2(boxes.lastText().contains(QStringLiteral("o papel \"%1_outro\" não tem "
                                                          "permissão")
                                               .arg(name)),
                 qPrintable(boxes.lastText()));
        QCOMPARE(drawerRows(*db), open);
        control<QLineEdit>(w.get(), "txtSupervisor")->clear();
    }
    typeInto(control<QLineEdit>(w.get(), "txtSupervisor"), supervisor);
    buttonOf(w.get(), "cmdSave")->click();
    QVERIFY2(boxes.lastText().startsWith("Caixa fechado"), qPrintable(boxes.lastText()));
    const QString confirmed = db->scalar("SELECT Supervisor FROM tblCashSessions").toString();
    // The stored supervisor may be the bare name or the name followed by "@" and more, so both
    // forms are accepted and the stored one is used in the comparisons below.
    QVERIFY2(confirmed == supervisor || confirmed.startsWith(supervisor + "@"),
             qPrintable(confirmed));
    // The newest history row is the closing, and on a server it must name the confirming
    // supervisor as the one who wrote it, not the clerk.
    if (TestDatabase::onServer())
        QCOMPARE(db->column("SELECT WindowName || ' ' || Action || ' ' || Who FROM tblHistory "
                            "WHERE TableName = 'tblCashSessions' ORDER BY Code DESC LIMIT 1"),
                 QVariantList{"frmCashClose cmdSave " + confirmed});
    // Told by the check, without disagreeing.
    QCOMPARE(findings(*db), QStringList());
    QCOMPARE(findings(*db, false),
             QStringList{QStringLiteral("sessão de caixa nº 1 (%1): falta de R$ 70 confirmada por "
                                        "%2")
                             .arg(clerk(), confirmed)});
}

// The rule is tried at two levels: the opening window refuses with a message, and a plain INSERT
// is refused by the database.
void tst_cash_drawer::a_clerk_has_one_open_session() {
    MsgBoxCatcher boxes;
    openSession(100);
    const QStringList open = drawerRows(*db);
    auto w = openWindow<frmCashOpen>();
    QCOMPARE(text(w.get(), "lblClerk"),
             QStringLiteral("Caixa: %1 — sessão nº 1 já aberta").arg(clerk()));
    count(w.get(), {}, "10");
    buttonOf(w.get(), "cmdSave")->click();
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(
        boxes.lastText().startsWith(
            QStringLiteral("Já há um caixa aberto por %1: a sessão nº 1, aberta em ").arg(clerk())),
        qPrintable(boxes.lastText()));
    QCOMPARE(drawerRows(*db), open);
    // The database itself keeps the rule, whoever writes.
    auto other = data::Connection::open(db->path());
    // Session number 9 is free and ClosedAt is left out, so the row clashes with session 1 only in
    // being another open session of the same clerk.
    QVERIFY_THROWS_EXCEPTION(
        data::Error,
        other->execute(QStringLiteral("INSERT INTO tblCashSessions (SessionID, Clerk, Dated, "
                                      "OpenedAt, OpeningCash) VALUES ('9', ?, '2026-12-10', "
                                      "'2026-12-10T10:00:00Z', 0)"),
                       {clerk()}));
    QCOMPARE(drawerRows(*db), open);
}

// Covers the requirement asked for by the posting itself and then, on a file database, the same
// requirement coming from the settings.
void tst_cash_drawer::a_required_session_refuses_postings_without_one() {
    const QString refused = QStringLiteral("Não há caixa aberto para %1: abra o caixa em \"Caixa\" "
                                           "> \"Abrir caixa...\" antes de lançar. Nada foi "
                                           "gravado.")
                                .arg(clerk());
    const QStringList before = drawerRows(*db);
    // Only a Refusal is caught, so its message can be compared; another exception would escape and
    // fail the test.
    try {
        post(books::Kind::Deposit, "1001", "200", "DINHEIRO", "N/A", books::Drawer::Required);
        QFAIL("posted without a session");
    } catch (const books::Refusal &refusal) {
        QCOMPARE(refusal.message(), refused);
    }
    QCOMPARE(drawerRows(*db), before);
    // By default a posting goes in as before, in no session.
    post(books::Kind::Deposit, "1001", "200");
    QCOMPARE(db->count("tblCashPostings"), 0);

    // The skip ends the test here, after the checks that hold for both kinds of database have run.
    if (TestDatabase::onServer()) QSKIP("a server's settings file lies beside the program");
    // Obrigatorio=sim in the settings: the deposit window refuses, then posts once it is open.
    writeSettings(*db, "Obrigatorio=sim");
    MsgBoxCatcher boxes;
    auto w = openWindow<frmDeposits>();
    // Run twice on the same window: first without a session, to be refused, then with one, to be
    // saved. Each run starts a new deposit with cmdDeposit.
    const auto fill = [&] {
        buttonOf(w.get(), "cmdDeposit")->click();
        pick(customers(w.get()), "2004001");
        typeInto(narration(w.get()), "balcao");
        typeInto(box(w.get(), "txtAmountDeposited"), "75");
        control<QRadioButton>(w.get(), "optCash")->click();
        buttonOf(w.get(), "cmdSave")->click();
    };
    // Taken again because the unlinked deposit of 200 has gone in since the first snapshot.
    const QStringList posted = drawerRows(*db);
    fill();
    QCOMPARE(boxes.lastText(), refused);
    QCOMPARE(drawerRows(*db), posted);
    // An opening amount of zero still makes a session, and that is enough for the requirement.
    openSession(0);
    fill();
    // Goes from the session link through the ledger voucher to the deposit. A single 75 shows that
    // the refused attempt left nothing and that the earlier 200 was not drawn into the session.
    QCOMPARE(db->column("SELECT d.AmountDeposited FROM tblCashPostings p JOIN tblLedgerVouchers "
                        "l ON l.TransactionCode = p.TransactionCode JOIN tblDeposits d ON "
                        "d.TransactionID = l.VoucherID AND l.Kind = 'Deposit'"),
             QVariantList{TestDatabase::units("75")});
}

// Makes one table refuse inserts at a time, so a save fails partway and has to undo the rows it
// already wrote. The same windows then save again, showing that a failure does not spoil what was
// typed.
void tst_cash_drawer::failed_saves_leave_nothing_half_written() {
    MsgBoxCatcher boxes;
    const QStringList before = drawerRows(*db);
    db->failWrites("tblCashCounts", "INSERT", "disco cheio");
    auto opening = openWindow<frmCashOpen>();
    count(opening.get(), {{"Notes10", "5"}});
    buttonOf(opening.get(), "cmdSave")->click();
    QVERIFY2(boxes.lastText().contains("disco cheio"), qPrintable(boxes.lastText()));
    QCOMPARE(drawerRows(*db), before);
    db->allowWrites("tblCashCounts");
    buttonOf(opening.get(), "cmdSave")->click();
    // The session is still number 1, so the failed attempt used up no number.
    QCOMPARE(boxes.lastText(), QString("Caixa aberto: sessão nº 1, com R$ 50 na abertura."));
    post(books::Kind::Deposit, "1001", "20");

    // The posting's link fails: neither the posting nor its link is written.
    const QStringList open = drawerRows(*db);
    db->failWrites("tblCashPostings", "INSERT", "disco cheio");
    QVERIFY_THROWS_EXCEPTION(data::Error, post(books::Kind::Deposit, "1002", "20"));
    QCOMPARE(drawerRows(*db), open);
    db->allowWrites("tblCashPostings");

    db->failWrites("tblCashCounts", "INSERT", "disco cheio");
    auto closing = openWindow<frmCashClose>();
    // 3 x 20 + 1 x 10 = 70, equal to the opening 50 plus the deposit of 20. With no difference the
    // closing asks for no reason, and the failing table is the only thing that can stop it.
    count(closing.get(), {{"Notes20", "3"}, {"Notes10", "1"}});
    buttonOf(closing.get(), "cmdCount")->click();
    buttonOf(closing.get(), "cmdSave")->click();
    QVERIFY2(boxes.lastText().contains("disco cheio"), qPrintable(boxes.lastText()));
    QCOMPARE(drawerRows(*db), open);
    db->allowWrites("tblCashCounts");
    buttonOf(closing.get(), "cmdSave")->click();
    QVERIFY2(boxes.lastText().startsWith("Caixa fechado"), qPrintable(boxes.lastText()));
    // Two faces were counted, so exactly two closing rows are expected; leftovers of the failed
    // attempt would raise the number.
    QCOMPARE(db->column("SELECT count(*) FROM tblCashCounts WHERE Stage = 'FECHAMENTO'"),
             QVariantList{2});
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));
}

// Closes a session that agrees, then alters stored rows behind the program's back and expects the
// check to name each damage with its figures.
void tst_cash_drawer::the_check_names_a_tampered_session() {
    const auto s =
        openSession(70, {{data::Money::fromWhole(50), 1}, {data::Money::fromWhole(20), 1}});
    post(books::Kind::Deposit, "1001", "30");
    {
        const data::WriteContextScope scope({"frmCashClose", "cmdSave"});
        // The opening 70 plus the deposit of 30 gives 100, the amount counted, so the session
        // closes without a difference before the tampering starts.
        books::cash::Close(*Mdl::cnDatabase, {s.sessionId,
                                              {data::Money::fromWhole(100), {}},
                                              data::Money::fromWhole(100),
                                              {},
                                              {},
                                              data::Money::fromWhole(50)});
    }
    QVERIFY2(findings(*db).isEmpty(), qPrintable(findings(*db).join("\n")));
    const QString session = QStringLiteral("sessão de caixa nº 1 (%1)").arg(clerk());
    // The stored expectation becomes 110 against a count of 100, which now reads as a shortage of
    // 10 with no reason given.
    db->exec("UPDATE tblCashSessions SET ExpectedCash = 1100000");
    // The opening pieces become 1 x 50 + 2 x 20 = 90, while the session still records 70.
    db->exec("UPDATE tblCashCounts SET Pieces = 2 WHERE Denomination = 200000");
    // The code is read before the transaction is deleted, as the expected message names it. The
    // link row stays behind pointing at nothing, and without the deposit the cash expected falls
    // back to the opening 70.
    const QString posted = db->scalar("SELECT TransactionCode FROM tblCashPostings").toString();
    db->exec("DELETE FROM tblTransactions WHERE Code = ?", {posted});
    const QStringList found = findings(*db);
    // Each line is looked for among the findings, not compared with the whole list, so further
    // findings caused by the same damage do not fail the test.
    for (const QString &line :
         {session + ": a abertura não é a soma das cédulas e moedas contadas: gravado 70, "
                    "esperado 90",
          session + ": o esperado no fechamento não é a abertura mais os lançamentos em "
                    "dinheiro: gravado 110, esperado 70",
          session + ": fechada com falta de R$ 10 sem motivo",
          QStringLiteral("lançamento %1 ligado à sessão de caixa nº 1, lançamento que não existe")
              .arg(posted)})
        QVERIFY2(found.contains(line), qPrintable(line + "\n" + found.join("\n")));
}

// The session is left open on purpose of the round trip: its unset closing columns must come back
// from CSV just as the filled ones do, since the dumps are compared in full.
void tst_cash_drawer::sessions_go_out_to_csv_and_are_copied_back_in() {
    openSession(10, {{data::Money::fromWhole(10), 1}});
    post(books::Kind::Deposit, "1001", "30");
    QTemporaryDir folder;
    transfer::exportCsv(*data::Connection::open(db->path()), folder.path());
    for (const char *table : {"tblCashSessions", "tblCashCounts", "tblCashPostings"})
        QVERIFY2(QFile::exists(folder.filePath(QLatin1String(table) + ".csv")), table);
    TestDatabase copy;
    transfer::CsvSource source(folder.path());
    const transfer::ImportReport report =
        transfer::copyInto(source, *data::Connection::open(copy.path()));
    QVERIFY2(report.imported(), qPrintable(transfer::summaryLines(report).join('\n')));
    for (const char *table : {"tblCashSessions", "tblCashCounts", "tblCashPostings"})
        QCOMPARE(copy.dump(QLatin1String(table)), db->dump(QLatin1String(table)));
    QVERIFY2(findings(copy).isEmpty(), qPrintable(findings(copy).join("\n")));
}

// Imitates a bank of schema version 4 by dropping the drawer tables and setting the version back.
// Merely opening a connection must then bring it up to the current version.
void tst_cash_drawer::an_older_bank_gets_the_drawer_tables_when_opened() {
    post(books::Kind::Deposit, "1001", "30");
    // The program's own connection is let go before the tables are dropped, so the work from here
    // on goes through the new connection.
    Mdl::ReleaseDatabase();
    // The links and counts are dropped before the sessions they belong to.
    for (const char *sql : {"DROP TABLE tblCashPostings", "DROP TABLE tblCashCounts",
                            "DROP TABLE tblCashSessions", "UPDATE tblSchema SET Version = 4"})
        db->exec(QLatin1String(sql));
    auto opened = data::Connection::open(db->path());
    QCOMPARE(db->column("SELECT Version FROM tblSchema"), QVariantList{data::schema::kVersion});
    {
        const data::WriteContextScope scope({"frmCashOpen", "cmdSave"});
        books::cash::Open(*opened, {data::Money::fromWhole(10), {{data::Money::fromWhole(10), 1}}});
    }
    QCOMPARE(db->count("tblCashSessions"), 1);
    QCOMPARE(db->count("tblCashCounts"), 1);
    // The deposit made before the upgrade stays outside the new session: opening one does not
    // gather earlier postings.
    QCOMPARE(db->count("tblCashPostings"), 0);
}

void tst_cash_drawer::the_cash_menu_opens_the_drawer_windows() {
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    QMenu *menu = frame.findChild<QMenu *>("mnuCaixa");
    QVERIFY(menu);
    QStringList entries;
    for (QAction *entry : menu->actions())
        entries << entry->text();
    // The order is checked first because the entries are triggered by position below: 1 opens a
    // session, 2 closes one, 3 shows the bulletin.
    QCOMPARE(entries, QStringList({"&Transferência...", "&Abrir caixa...", "&Fechar caixa...",
                                   "&Boletim de caixa"}));
    menu->actions()[1]->trigger();
    // Retries while events are processed, so a window that appears a little after the menu action
    // is still found.
    QTRY_VERIFY(frame.openWindow("frmCashOpen"));
    QCOMPARE(boxes.count(), 0);
    menu->actions()[3]->trigger();
    // No session has been opened in this test, so the bulletin has nothing to show and answers
    // with a message. The closing window below does open, but reports the same lack.
    QCOMPARE(boxes.texts(), QStringList{"Não há sessão de caixa de " + clerk() + "."});
    menu->actions()[2]->trigger();
    QTRY_VERIFY(frame.openWindow("frmCashClose"));
    QCOMPARE(boxes.lastText(), "Não há caixa aberto para " + clerk() + ".");
}

// The class is declared in a source file, so moc's output has to be included after it for the
// Q_OBJECT parts to be defined.
QTEST_MAIN(tst_cash_drawer)
#include "tst_cash_drawer.moc"
