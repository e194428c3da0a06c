/*
 * Drives the posting, correction, account type and transaction list windows, plus program
 * start-up, against throwaway databases, and judges each case by its message boxes and by the
 * stored values or bytes. Most tests take their rows from a _data function, where a surface name
 * in plain text selects the window, its button and its amount box through the helpers in the
 * unnamed namespace. The order inside a test matters: locale first, then seeded rows, then the
 * window, and the byte copy last before the click that must write nothing. holdFileLocked is the
 * other half of two tests: it runs in a child process and keeps a lock on the file while the
 * parent tries to open it or save to it.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Mdl.h"
#include "data/Schema.h"
#include "forms/acctypes/frmAccTypes.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "forms/transactions/frmTransactions.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "reliability_helper.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

// Bad input typed, pasted or picked in the windows, and unusable database files: each gets a
// clear message (or the window's own behaviour), never a crash, and nothing written.
class tst_bad_input : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sound_input_through_the_same_steps_is_saved_data();
    void sound_input_through_the_same_steps_is_saved();
    void refused_amount_shows_one_message_and_writes_nothing_data();
    void refused_amount_shows_one_message_and_writes_nothing();
    void odd_text_is_stored_and_found_exactly_as_typed_data();
    void odd_text_is_stored_and_found_exactly_as_typed();
    void code_that_names_no_row_shows_one_message_and_writes_nothing_data();
    void code_that_names_no_row_shows_one_message_and_writes_nothing();
    void voucher_code_at_the_32_bit_limit_is_kept_and_no_next_one_made_up_data();
    void voucher_code_at_the_32_bit_limit_is_kept_and_no_next_one_made_up();
    void reversed_date_range_finds_nothing_and_keeps_the_list();
    void unusable_database_file_is_refused_and_left_untouched_data();
    void unusable_database_file_is_refused_and_left_untouched();
    void save_while_another_program_writes_is_refused_and_writes_nothing();
    void pasted_text_is_held_to_its_columns_length_data();
    void pasted_text_is_held_to_its_columns_length();
};

namespace {

// The two differ in the decimal sign, so the same value is "12,5" in the first and "12.5" in the
// second, and each notation serves as bad input for the other.
const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);
// The only customer that seed() adds, with its account. The code tables rely on this: 2004999
// looks like a neighbour but names nobody.
const QString kCustomer = QStringLiteral("2004001");
const QString kAccount = QStringLiteral("92004001");

// Rows of one _data table, counted and printed when the table is done.
class Cases {
public:
    // Keeps the pointer and not a copy, so the text must outlive the object; the callers pass
    // string literals.
    explicit Cases(const char *what) : m_what(what) {}
    ~Cases() { std::printf("reliability: %d bad-input cases: %s\n", m_count, m_what); }
    // The caller streams the values into the returned row in the order of its addColumn calls.
    // Rows made by calling QTest::newRow directly are not counted.
    QTestData &row(const QString &name) {
        ++m_count;
        return QTest::newRow(qPrintable(name));
    }

private:
    const char *m_what;
    int m_count = 0;
};

// Searches nested children too and matches both type and object name. A missing control ends the
// whole run through qFatal, so callers can use the result without a null check.
template <typename T> T *child(QWidget *window, const char *name) {
    T *w = window->findChild<T *>(QString::fromLatin1(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

// Sends a real press and release to the middle of the button, so a disabled button does nothing,
// as it would for the clerk.
void click(QWidget *window, const char *name) {
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
}

// The stored balance starts at 1000 and the one ledger row carries a debit of 500. Every expected
// balance and row count in the tests is worked out from these, so changing a figure here changes
// them too.
void seed(TestDatabase &db) {
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Poupança"), QStringLiteral("100"));
    db.addCustomer(kCustomer, QStringLiteral("Ana"), kAccount, QStringLiteral("1000"),
                   QStringLiteral("Poupança"));
    db.addLedgerRow(kCustomer, kAccount, QStringLiteral("2026-12-01"), QStringLiteral("500"),
                    QStringLiteral("0"), QStringLiteral("1500"));
}

// With only the seeded row present, the highest code is that row's. Call it before a test adds
// further ledger rows, or it names the newest one.
QString ledgerCode(TestDatabase &db) {
    return db.scalar(QStringLiteral("SELECT max(Code) FROM tblTransactions")).toString();
}

// The correction window showing the ledger row of that code.
std::unique_ptr<frmTransaction> correction(const QString &code) {
    // The caller owns the window, which goes away with the returned pointer at the end of the
    // caller's block.
    auto w = std::make_unique<frmTransaction>();
    w->Form_Load();
    w->DisplayTransaction(code);
    w->show();
    return w;
}

// The one message a refusal showed, or a failure naming every box that came.
void expectOneMessage(const MsgBoxCatcher &boxes) {
    // A failed check returns from this helper only. The calling test carries on to its next line,
    // with the failure already recorded.
    QVERIFY2(boxes.count() == 1, qPrintable(boxes.texts().join(QStringLiteral(" | "))));
    QVERIFY(!boxes.lastText().trimmed().isEmpty());
}

// As long a text as the column takes.
QString longText(const char *table, const char *column) {
    // The limit comes from the schema, so the text follows a change of column length. The
    // nine-character pattern brings accents, both quotes and a semicolon; for a limit of 40 it is
    // laid down five times, 45 characters, and cut back to 40.
    const data::Table &t = data::schema::table(QString::fromLatin1(table));
    const int length = t.columns[size_t(t.indexOf(QString::fromLatin1(column)))].maxLength;
    QString s;
    while (s.size() < length)
        s += QStringLiteral("Ação '\"; ");
    return s.left(length);
}

// Looks at the start of the name only: "correction txtDebit" is no posting, and any name that
// begins otherwise is one.
bool isPosting(const QString &surface) {
    return !surface.startsWith(QLatin1String("correction"));
}

// A deposit or withdrawal window, loaded and shown, its new voucher started.
std::unique_ptr<posting::PostingWindow> postingWindow(const QString &surface) {
    // The prefix decides, so "deposit", "deposit narration" and "deposit TransactionID" all open
    // the deposit window. Every name with another beginning gets the withdrawal window.
    const bool deposit = surface.startsWith(QLatin1String("deposit"));
    std::unique_ptr<posting::PostingWindow> w;
    if (deposit)
        w = std::make_unique<frmDeposits>();
    else
        w = std::make_unique<frmWithdrawal>();
    w->Form_Load();
    w->show();
    click(w.get(), deposit ? "cmdDeposit" : "cmdWithdraw");
    return w;
}

// Fills every field the save checks: the customer code typed and confirmed with Enter, the
// amount pasted (the key filter never sees it), cash for a deposit.
void fillVoucher(posting::PostingWindow *w, const QString &customer, const QString &amount) {
    // The window's own type tells which amount box it has, so callers need not pass the surface
    // name along. A failed cast means a withdrawal.
    const bool deposit = qobject_cast<frmDeposits *>(w) != nullptr;
    auto *combo = child<toolkit::ComboBox>(w, "cboCustomerNo");
    combo->setFocus();
    combo->setText(customer);
    // Enter is what starts the customer look-up. An unknown code shows its message here, before
    // the amount is filled in, and a test that counts boxes must allow for that.
    QTest::keyClick(combo, Qt::Key_Return);
    child<QPlainTextEdit>(w, "txtNarration")->setPlainText(QStringLiteral("DEPOSITO EM CAIXA"));
    auto *box = child<QLineEdit>(w, deposit ? "txtAmountDeposited" : "txtAmountWithdrawn");
    // Inserting over a full selection replaces what the box held; an empty amount therefore leaves
    // the box empty.
    box->selectAll();
    box->insert(amount);
    if (deposit) click(w, "optCash");
}

} // namespace

// Qt Test calls this before every data row. The default locale belongs to the whole process and
// two tests switch it to en_US, so without the reset a later test that types "1,5" could be read
// with the wrong decimal sign.
void tst_bad_input::init() {
    QLocale::setDefault(ptBR);
}

// The drivers below reach the save: the same steps with a sound amount write the posting.
void tst_bad_input::sound_input_through_the_same_steps_is_saved_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("balance"); // the customer's stored balance afterwards, C locale
    // The same 12.5 is typed in each locale's notation. A deposit gives 1000 + 12.5 = 1012.5 and a
    // withdrawal 1000 - 12.5 = 987.5.
    for (const QLocale &locale : {ptBR, enUS}) {
        const QString amount = locale == ptBR ? QStringLiteral("12,5") : QStringLiteral("12.5");
        QTest::newRow(qPrintable(locale.name() + QStringLiteral(" deposit")))
            << locale << QStringLiteral("deposit") << amount << QStringLiteral("1012.5");
        QTest::newRow(qPrintable(locale.name() + QStringLiteral(" withdrawal")))
            << locale << QStringLiteral("withdrawal") << amount << QStringLiteral("987.5");
        // The correction replaces the seeded debit of 500 by 12.5, so the balance drops by 487.5:
        // 1000 - 487.5 = 512.5. The second word of the surface is the object name of the box.
        QTest::newRow(qPrintable(locale.name() + QStringLiteral(" correction")))
            << locale << QStringLiteral("correction txtDebit") << amount << QStringLiteral("512.5");
    }
}

void tst_bad_input::sound_input_through_the_same_steps_is_saved() {
    QFETCH(QLocale, locale);
    QFETCH(QString, surface);
    QFETCH(QString, amount);
    QFETCH(QString, balance);
    // Set before the window is built, so that loading, typing and saving all happen under the
    // row's locale.
    QLocale::setDefault(locale);
    TestDatabase db;
    seed(db);
    MsgBoxCatcher boxes;
    if (isPosting(surface)) {
        auto w = postingWindow(surface);
        fillVoucher(w.get(), kCustomer, amount);
        click(w.get(), "cmdSave");
        // The seeded ledger row and the one this save adds.
        QCOMPARE(db.count(QStringLiteral("tblTransactions")), 2);
    } else {
        auto w = correction(ledgerCode(db));
        child<QLineEdit>(w.get(), "txtDebit")->setText(amount);
        click(w.get(), "cmdSave");
        // Amounts are stored as whole units, so the comparison is between integers. units() is
        // given "12.5" in both locales, because the stored value does not depend on how it was
        // typed.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Debit FROM tblTransactions")).toLongLong(),
                 TestDatabase::units(QStringLiteral("12.5")));
        // The correction tells the customer's new balance.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.lastText().startsWith(QStringLiteral("Correção gravada.")));
        // Drops the expected message, so that the check after the branches can demand no further
        // box from either path.
        boxes.clear();
    }
    QCOMPARE(boxes.texts(), QStringList());
    // Needs no WHERE, since the seeded customer has the only balance row.
    QCOMPARE(db.scalar(QStringLiteral("SELECT Balance FROM tblBalances")).toLongLong(),
             TestDatabase::units(balance));
}

void tst_bad_input::refused_amount_shows_one_message_and_writes_nothing_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("amount");
    Cases cases("amounts");
    for (const QLocale &locale : {ptBR, enUS}) {
        // The wrong decimal sign for the locale must be refused. Read as a grouping mark it would
        // turn 12.5 into 125.
        const QString otherSeparator =
            locale == ptBR ? QStringLiteral("12.5") : QStringLiteral("12,5");
        // Money is counted in ten-thousandths, which is four decimals, so the fifth digit could
        // only be kept by rounding.
        const QString fiveDecimals =
            locale == ptBR ? QStringLiteral("1,23456") : QStringLiteral("1.23456");
        // The 17-digit number is near 10^17, and in ten-thousandths near 10^21, beyond the 9.2 x
        // 10^18 that a 64-bit integer can hold. The first entry is an empty box, the second only
        // blanks.
        const QStringList bad{QString(),
                              QStringLiteral("  "),
                              QStringLiteral("abc"),
                              QStringLiteral("12a"),
                              QStringLiteral("1/2"),
                              QStringLiteral("99999999999999999"),
                              fiveDecimals,
                              otherSeparator,
                              QStringLiteral("1 500"),
                              QStringLiteral("--5")};
        // A posting also refuses what moves no money; a correction may store those.
        const QStringList noMovement{QStringLiteral("0"), QStringLiteral("-5"),
                                     QStringLiteral("-0")};
        // A locale gives two posting surfaces with 10 + 3 amounts and three correction boxes with
        // 10, so 26 + 30 = 56 rows, and the printed count is 112 for both.
        for (const char *surface : {"deposit", "withdrawal", "correction txtDebit",
                                    "correction txtCredit", "correction txtBalance"})
            for (const QString &amount :
                 bad + (isPosting(QLatin1String(surface)) ? noMovement : QStringList()))
                cases.row(QStringLiteral("%1 %2 \"%3\"").arg(locale.name(), surface, amount))
                    << locale << QString::fromLatin1(surface) << amount;
    }
}

void tst_bad_input::refused_amount_shows_one_message_and_writes_nothing() {
    QFETCH(QLocale, locale);
    QFETCH(QString, surface);
    QFETCH(QString, amount);
    QLocale::setDefault(locale);
    TestDatabase db;
    seed(db);
    MsgBoxCatcher boxes;
    if (isPosting(surface)) {
        auto w = postingWindow(surface);
        fillVoucher(w.get(), kCustomer, amount);
        // Filling in the voucher must stay silent; otherwise the single message counted below
        // might not come from the save.
        QCOMPARE(boxes.texts(), QStringList());
        // Copied after the window has loaded and been filled, so the comparison covers the effect
        // of the save click alone.
        const QByteArray before = db.bytes();
        click(w.get(), "cmdSave");
        expectOneMessage(boxes);
        QCOMPARE(db.bytes(), before);
    } else {
        auto w = correction(ledgerCode(db));
        const QByteArray before = db.bytes();
        // Takes everything after the first space: "correction txtCredit" gives "txtCredit".
        auto *edit = child<QLineEdit>(w.get(), qPrintable(surface.section(u' ', 1)));
        edit->selectAll();
        edit->insert(amount);
        click(w.get(), "cmdSave");
        expectOneMessage(boxes);
        // A refusal leaves the window open, so the clerk can mend the entry.
        QVERIFY(w->isVisible());
        QCOMPARE(db.bytes(), before);
    }
}

void tst_bad_input::odd_text_is_stored_and_found_exactly_as_typed_data() {
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("text");
    Cases cases("texts");
    // In turn: both kinds of quote, a statement that would drop a table if pasted into SQL,
    // accented letters, emoji that take two UTF-16 units or more, and LIKE wildcards beside the
    // parameter marks of SQLite.
    const QStringList texts{QStringLiteral("O'Brien \"Zé\" d'Ávila"),
                            QStringLiteral("'; DROP TABLE tblCustomers; --"),
                            QStringLiteral("ÁÉÍÓÚ àèìòù ãõ ç ÇÃO ü"),
                            QStringLiteral("Conta 💰🏦 poupança 👍🏽"),
                            QStringLiteral("% _ \\ ? ?1 :name @x $y")};
    // The last two names give the column whose length sets the longest text for that surface.
    const std::tuple<const char *, const char *, const char *> surfaces[] = {
        {"account type", "tblAccTypes", "AccountName"},
        {"ledger correction", "tblTransactions", "Narration"},
        {"deposit narration", "tblDeposits", "Narration"},
        {"first name filter", "tblCustomers", "FirstName"}};
    // Five fixed texts and the longest one on four surfaces make 24 rows. The row name shows 40
    // characters at most, while the full text goes into the column.
    for (const auto &[surface, table, longest] : surfaces)
        for (const QString &text : texts + QStringList{longText(table, longest)})
            cases.row(QStringLiteral("%1: %2").arg(surface, text.left(40)))
                << QString::fromLatin1(surface) << text;
}

void tst_bad_input::odd_text_is_stored_and_found_exactly_as_typed() {
    QFETCH(QString, surface);
    QFETCH(QString, text);
    TestDatabase db;
    seed(db);
    MsgBoxCatcher boxes;
    if (surface == QLatin1String("account type")) {
        frmAccTypes w;
        w.Form_Load();
        w.show();
        click(&w, "cmdAdd");
        child<QLineEdit>(&w, "txtAccountName")->setText(text);
        child<QLineEdit>(&w, "txtDescription")->setText(text);
        // Typed with a comma, which relies on the Brazilian locale that init() has set.
        child<QLineEdit>(&w, "txtInterestRate")->setText(QStringLiteral("1,5"));
        child<QLineEdit>(&w, "txtMinBalance")->setText(QStringLiteral("100"));
        click(&w, "cmdSave");
        QCOMPARE(boxes.texts(), QStringList());
        // The text is entered in both fields: the bound description has to find the row and the
        // name has to come back unchanged, so a change to either one fails the comparison.
        QCOMPARE(db.column(QStringLiteral("SELECT AccountName FROM tblAccTypes WHERE "
                                          "Description = ?"),
                           {text}),
                 QVariantList{text});
    } else if (surface == QLatin1String("deposit narration")) {
        auto w = postingWindow(surface);
        fillVoucher(w.get(), kCustomer, QStringLiteral("50"));
        // Replaces the standard narration that fillVoucher has just typed.
        child<QPlainTextEdit>(w.get(), "txtNarration")->setPlainText(text);
        click(w.get(), "cmdSave");
        QCOMPARE(boxes.texts(), QStringList());
        // The save writes the narration twice, in the voucher and in its ledger row. The filter on
        // a debit of 50 leaves out the seeded row of 500, and the order of the two results is of
        // no matter because they must be equal.
        QCOMPARE(db.column(QStringLiteral("SELECT Narration FROM tblDeposits UNION ALL SELECT "
                                          "Narration FROM tblTransactions WHERE Debit = ?"),
                           {TestDatabase::units(QStringLiteral("50"))}),
                 (QVariantList{text, text}));
    } else if (surface == QLatin1String("ledger correction")) {
        const QString code = ledgerCode(db);
        auto w = correction(code);
        child<QPlainTextEdit>(w.get(), "txtNarration")->setPlainText(text);
        click(w.get(), "cmdSave");
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.lastText().startsWith(QStringLiteral("Correção gravada.")));
        // Read back by code, so the text is checked on the very row the window was showing.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Narration FROM tblTransactions WHERE Code = ?"),
                           {code})
                     .toString(),
                 text);
    } else {
        // A customer whose first name is the text: picking it lists that customer's ledger.
        db.addCustomer(QStringLiteral("2004002"), text, QStringLiteral("92004002"));
        // Gives the second customer a movement of its own, dated a day after the seeded one.
        db.addLedgerRow(QStringLiteral("2004002"), QStringLiteral("92004002"),
                        QStringLiteral("2026-12-02"), QStringLiteral("70"), QStringLiteral("0"),
                        QStringLiteral("1070"), QStringLiteral("ODD"));
        const QByteArray before = db.bytes();
        frmTransactions w;
        w.Form_Load();
        w.show();
        click(&w, "Option1");
        auto *first = child<toolkit::ComboBox>(&w, "cboFirst");
        first->showPopup();
        // Row 1 should be the customer added after Ana; the customer code compared below confirms
        // that the right entry was picked.
        first->view()->setCurrentIndex(first->model()->index(1, 0));
        // Enter goes to the open list and not to the box, which is how a clerk takes the marked
        // entry.
        QTest::keyClick(first->view(), Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(child<toolkit::ComboBox>(&w, "cboCustomerID")->text(), QStringLiteral("2004002"));
        // The box must show the picked name character for character, even where it contains
        // wildcards or quotes.
        QCOMPARE(first->text(), text);
        QCOMPARE(db.bytes(), before);
    }
    // Only "first name filter" begins with an f, and only that branch adds a second customer. The
    // count also fails if the DROP TABLE text was ever run as SQL.
    QCOMPARE(db.count(QStringLiteral("tblCustomers")), surface.startsWith(u'f') ? 2 : 1);
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

void tst_bad_input::code_that_names_no_row_shows_one_message_and_writes_nothing_data() {
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("code");
    Cases cases("codes");
    // 2147483648 is one more than a signed 32-bit integer holds, and 4294967296 is 2^32, which
    // becomes 0 when cut to 32 bits. "1e3" and "0x10" are numbers to some parsers but are not
    // plain digits.
    const QStringList notWhole{QString(),
                               QStringLiteral("  "),
                               QStringLiteral("abc"),
                               QStringLiteral("12a"),
                               QStringLiteral("-1"),
                               QStringLiteral("1e3"),
                               QStringLiteral("0x10"),
                               QStringLiteral("2147483648"),
                               QStringLiteral("4294967296"),
                               QStringLiteral("99999999999999999999"),
                               QStringLiteral("'; DROP TABLE tblCustomers; --")};
    // Whole numbers that name no ledger row or no customer.
    const QStringList unknown{QStringLiteral("0"), QStringLiteral("2147483647"),
                              QStringLiteral("2004999")};
    // The voucher surfaces do without the unknown numbers, because a new voucher's code need not
    // name an existing row; 2147483647 is even accepted as one in the next test. That makes 2 x 11
    // rows here and 3 x 14 below, 64 in all.
    for (const char *surface : {"deposit TransactionID", "withdrawal TransactionID"})
        for (const QString &code : notWhole)
            cases.row(QStringLiteral("%1 \"%2\"").arg(QLatin1String(surface), code))
                << QString::fromLatin1(surface) << code;
    for (const char *surface : {"correction customer", "deposit customer", "withdrawal customer"})
        for (const QString &code : notWhole + unknown)
            cases.row(QStringLiteral("%1 \"%2\"").arg(QLatin1String(surface), code))
                << QString::fromLatin1(surface) << code;
}

void tst_bad_input::code_that_names_no_row_shows_one_message_and_writes_nothing() {
    QFETCH(QString, surface);
    QFETCH(QString, code);
    TestDatabase db;
    seed(db);
    MsgBoxCatcher boxes;
    QByteArray before;
    if (surface.endsWith(QLatin1String("customer"))) {
        // The look-up says so at once; the save then finds the account number missing.
        auto w = postingWindow(surface);
        fillVoucher(w.get(), code, QStringLiteral("50"));
        // This box belongs to the look-up. It is checked and cleared so that the count at the end
        // sees only what the save says.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Código Cliente Inválido")});
        boxes.clear();
        // Taken after the look-up, just before the save, so that only the save is measured.
        before = db.bytes();
        click(w.get(), "cmdSave");
    } else if (isPosting(surface)) {
        auto w = postingWindow(surface);
        fillVoucher(w.get(), kCustomer, QStringLiteral("50"));
        auto *edit = child<QLineEdit>(w.get(), "txtTransactionID");
        // The pasted text takes the place of whatever code the new voucher was given.
        edit->selectAll();
        edit->insert(code);
        before = db.bytes();
        click(w.get(), "cmdSave");
    } else {
        auto w = correction(ledgerCode(db));
        before = db.bytes();
        auto *edit = child<QLineEdit>(w.get(), "txtCustomerID");
        edit->selectAll();
        edit->insert(code);
        child<QLineEdit>(w.get(), "txtDebit")->setText(QStringLiteral("50"));
        click(w.get(), "cmdSave");
    }
    // Shared by every branch: each has taken its copy and clicked Save once by now.
    expectOneMessage(boxes);
    QCOMPARE(db.bytes(), before);
}

void tst_bad_input::voucher_code_at_the_32_bit_limit_is_kept_and_no_next_one_made_up_data() {
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("table");
    QTest::newRow("deposit") << QStringLiteral("deposit") << QStringLiteral("tblDeposits");
    QTest::newRow("withdrawal") << QStringLiteral("withdrawal") << QStringLiteral("tblWithdrawals");
}

void tst_bad_input::voucher_code_at_the_32_bit_limit_is_kept_and_no_next_one_made_up() {
    QFETCH(QString, surface);
    QFETCH(QString, table);
    TestDatabase db;
    seed(db);
    MsgBoxCatcher boxes;
    auto w = postingWindow(surface);
    fillVoucher(w.get(), kCustomer, QStringLiteral("50"));
    auto *code = child<QLineEdit>(w.get(), "txtTransactionID");
    // 2147483647 is 2^31 - 1, the largest signed 32-bit value. It must be stored as typed, and the
    // code after it would no longer fit.
    code->setText(QStringLiteral("2147483647"));
    click(w.get(), "cmdSave");
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(db.column(QStringLiteral("SELECT TransactionID FROM %1").arg(table)),
             QVariantList{QStringLiteral("2147483647")});
    // This copy already contains the saved voucher, so the comparison at the end is about the
    // second attempt only.
    const QByteArray before = db.bytes();
    // Starting another voucher is the moment a next code would be needed. The window must say so
    // once and leave the box empty, and must not show a wrapped or repeated number.
    click(w.get(), surface == QLatin1String("deposit") ? "cmdDeposit" : "cmdWithdraw");
    expectOneMessage(boxes);
    QCOMPARE(code->text(), QString());
    QCOMPARE(db.bytes(), before);
}

void tst_bad_input::reversed_date_range_finds_nothing_and_keeps_the_list() {
    TestDatabase db;
    seed(db);
    const QByteArray before = db.bytes();
    frmTransactions w;
    w.Form_Load();
    w.show();
    // Created after the window has loaded, so only boxes from the filter steps are caught.
    MsgBoxCatcher boxes;
    click(&w, "Option1");
    // The seeded movement of 1 December lies between the two dates. If the window swapped the
    // limits by itself, that row would be found and the message would not come.
    child<toolkit::DatePicker>(&w, "dtFrom")->setValue(QDate(2026, 12, 31));
    child<toolkit::DatePicker>(&w, "dtTo")->setValue(QDate(2026, 11, 1));
    click(&w, "cmdOk");
    QCOMPARE(boxes.texts(),
             QStringList{QStringLiteral(
                 "No Transactions Were carried out between these Dates. Please Try Again")});
    QCOMPARE(db.bytes(), before);
}

namespace {

// Every file in the folder with its bytes, to see that nothing there was created or changed.
QMap<QString, QByteArray> snapshot(const QString &folder) {
    // Keyed by file name, so two snapshots compare equal whatever order the folder is listed in. A
    // side file left behind shows up as an extra key.
    QMap<QString, QByteArray> out;
    for (const QFileInfo &f :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(f.filePath());
        // An entry that cannot be opened, be it a folder or a file without read permission, gets
        // the mark "<dir>", and for it the comparison covers the name alone.
        out.insert(f.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : "<dir>");
    }
    return out;
}

// Replaces a file that already exists; empty bytes leave a file of length zero. The file is closed
// on return, so the next step sees its full content.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A complete SQLite file of several pages in a rollback journal, then cut in half.
void writeTruncatedSqlite(const QString &path) {
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The recursive query inserts 2000 seven-digit codes, enough rows to spread the table over
    // several pages.
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE tblCustomers (CustomerID TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i < 2000) INSERT INTO tblCustomers SELECT printf('%07d', i) "
                          "FROM n;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // Closed before the cut, so SQLite has finished with the file and cannot write to it
    // afterwards.
    sqlite3_close(db);
    QFile f(path);
    // Half of more than 8192 bytes is still over 4096, so the 100-byte SQLite header survives,
    // while the page count in it no longer agrees with the file's length.
    QVERIFY(f.size() > 8192);
    QVERIFY(f.resize(f.size() / 2));
}

// True only for a normal exit with code 0 within ten seconds. A program that is not installed,
// crashes, fails or hangs gives false.
bool runs(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Child "lock": holds the database file exclusively, as a program in exclusive locking mode
// does, until killed.
int holdFileLocked(const QStringList &args) {
    // The first argument names the role, "lock" or "write", and the second the database path. Exit
    // code 2 means the file did not open, 3 that the lock was not obtained.
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(args.at(1)).constData(), &db) != SQLITE_OK) return 2;
    // "lock" shuts out readers as well, so the file cannot even be opened for use. "write" takes
    // only the right to write, so a window can still read and fails when it saves. The update sets
    // names to themselves and is never committed, so nothing is left of it once the child is
    // killed.
    const char *sql = args.at(0) == QLatin1String("lock")
                          ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "UPDATE tblAccTypes SET AccountName = AccountName;"
                          : "BEGIN IMMEDIATE; UPDATE tblAccTypes SET AccountName = AccountName;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
    // Printed only once the lock is held. Output to a pipe is buffered, so without the flush the
    // word would stay in this process, which sleeps from here on.
    std::puts("ready");
    std::fflush(stdout);
    ::pause();
    return 0;
}

} // namespace

void tst_bad_input::unusable_database_file_is_refused_and_left_untouched_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says"); // what the message must tell the clerk, besides the file
    Cases cases("database files");
    // Each case pairs with words the message must contain, so a general "cannot open" text would
    // not pass. Foreign bytes and an empty file share one wording.
    const std::pair<const char *, const char *> kinds[] = {
        {"folder", "é uma pasta"},
        {"unreadable", "não pode ser lido"},
        {"read-only", "somente leitura"},
        {"Jet file", "formato antigo"},
        {"truncated SQLite", "truncado"},
        {"foreign bytes", "não é um banco de dados do Caixolo"},
        {"empty file", "não é um banco de dados do Caixolo"},
        {"another program's SQLite file", "de outro programa"},
        {"locked by another writer", "em uso por outro programa"}};
    // The expected words carry accents and must be decoded as UTF-8; the kinds are plain ASCII.
    for (const auto &[kind, says] : kinds)
        cases.row(QString::fromLatin1(kind))
            << QString::fromLatin1(kind) << QString::fromUtf8(says);
}

void tst_bad_input::unusable_database_file_is_refused_and_left_untouched() {
    QFETCH(QString, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dbBank.mdb"));
    std::unique_ptr<QProcess> locker;
    // Remembers that the file was made immutable, because the flag has to come off again before
    // the temporary folder can be removed.
    bool immutable = false;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dbBank.mdb")));
    } else if (kind == QLatin1String("Jet file")) {
        QByteArray jet(4096, '\x5a');
        // The length 19 is four leading bytes plus the 15 characters of the name. It must be
        // given, because the text starts with a zero byte and would otherwise count as empty.
        jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        writeFile(path, jet);
    } else if (kind == QLatin1String("truncated SQLite")) {
        writeTruncatedSqlite(path);
    } else if (kind == QLatin1String("foreign bytes")) {
        writeFile(path, QByteArray("PK\x03\x04 not a bank database at all").repeated(200));
    } else if (kind == QLatin1String("empty file")) {
        writeFile(path, {});
    } else if (kind == QLatin1String("another program's SQLite file")) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // A healthy SQLite file that even has a table called tblCustomers, but with other columns.
        // One familiar table name must not be enough to accept it.
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE tblCustomers (Name TEXT); CREATE TABLE notes (x)",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    } else {
        data::Connection::open(path); // a sound bank database of ours
        if (kind == QLatin1String("unreadable")) {
            // File permissions do not bind root, so under root this case could not arise.
            if (::geteuid() == 0) QSKIP("root reads every file whatever its permissions");
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else if (kind == QLatin1String("read-only")) {
            // Root ignores a read-only permission but not the immutable flag. Where chattr is
            // missing or the file system does not support it, the case is skipped.
            immutable = ::geteuid() == 0 && runs(QStringLiteral("chattr"), {"+i", path});
            if (::geteuid() == 0 && !immutable)
                QSKIP("root writes every file and chattr +i is not available here");
            if (!immutable) QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        } else {
            // The lock is held by a separate process, and start-up is tried only after that
            // process reports ready.
            locker = reliability::startChild({QStringLiteral("lock"), path});
            QVERIFY2(reliability::waitUntilReady(*locker), "the locking program did not start");
        }
    }
    // Taken when the case is fully set up, so any side file the locking child has made is part of
    // both snapshots.
    const auto before = snapshot(dir.path());
    MsgBoxCatcher boxes;
    // A Jet file is first offered for import; declined, it is refused as any other.
    const bool offered = kind == QLatin1String("Jet file");
    boxes.answer(QMessageBox::No);
    QPointer<Main> frame = startCaixolo(path);
    // Noted before the delete, because the QPointer turns null with the window and could no longer
    // tell a start from a refusal. Deleting the null pointer of a refused start does nothing.
    const bool started = frame;
    delete frame.data();
    Mdl::rsQuery.reset(); // the next case starts with no connection of this one
    Mdl::cnDatabase.reset();
    // Read while the lock and the immutable flag are still in place, under the same conditions as
    // the first snapshot.
    const auto after = snapshot(dir.path());
    // All tidying comes before the first check: a failing QVERIFY leaves the function at once, and
    // the folder could then not be removed while its file is immutable.
    if (immutable) runs(QStringLiteral("chattr"), {"-i", path});
    if (locker) {
        locker->kill();
        locker->waitForFinished();
    }
    QVERIFY(!started);
    if (offered) {
        // The import question comes first and the refusal second, so lastText() below is the
        // refusal here as in the other cases.
        QCOMPARE(boxes.count(), 2);
        QVERIFY(boxes.texts().constFirst().contains(QStringLiteral("Deseja importar")));
    } else {
        expectOneMessage(boxes);
    }
    // The message must name the file in the platform's own path style and give the reason expected
    // for this kind.
    QVERIFY2(boxes.lastText().contains(QDir::toNativeSeparators(path)) &&
                 boxes.lastText().contains(says),
             qPrintable(boxes.lastText()));
    QCOMPARE(after, before);
}

void tst_bad_input::save_while_another_program_writes_is_refused_and_writes_nothing() {
    TestDatabase db;
    seed(db);
    frmAccTypes w;
    w.Form_Load();
    w.show();
    // Started after the window has loaded, so the lock meets only the steps from "cmdAdd" onwards.
    auto writer = reliability::startChild({QStringLiteral("write"), db.path()});
    QVERIFY2(reliability::waitUntilReady(*writer), "the writing program did not start");
    MsgBoxCatcher boxes;
    click(&w, "cmdAdd");
    child<QLineEdit>(&w, "txtAccountName")->setText(QStringLiteral("Corrente"));
    child<QLineEdit>(&w, "txtDescription")->setText(QStringLiteral("Conta corrente"));
    child<QLineEdit>(&w, "txtInterestRate")->setText(QStringLiteral("0"));
    child<QLineEdit>(&w, "txtMinBalance")->setText(QStringLiteral("50"));
    click(&w, "cmdSave");
    // The writer is stopped before anything is checked, which ends its open transaction and frees
    // the file for the count.
    writer->kill();
    writer->waitForFinished();
    expectOneMessage(boxes);
    // Only the seeded account type remains.
    QCOMPARE(db.count(QStringLiteral("tblAccTypes")), 1);
}

void tst_bad_input::pasted_text_is_held_to_its_columns_length_data() {
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("messages"); // a multi-line box tells the clerk; a line box just stops
    // These limits are written out as numbers, unlike the one in longText, so a change of column
    // length has to be repeated here.
    QTest::newRow("deposit narration") << "deposit"
                                       << "txtNarration" << 4000 << 1;
    QTest::newRow("withdrawal narration") << "withdrawal"
                                          << "txtNarration" << 4000 << 1;
    QTest::newRow("deposit cheque number") << "deposit"
                                           << "txtOther" << 40 << 0;
}

void tst_bad_input::pasted_text_is_held_to_its_columns_length() {
    QFETCH(QString, surface);
    QFETCH(QString, box);
    QFETCH(int, length);
    QFETCH(int, messages);
    TestDatabase db;
    seed(db);
    auto w = postingWindow(surface);
    MsgBoxCatcher boxes;
    QWidget *target = child<QWidget>(w.get(), qPrintable(box));
    // A disabled box takes no keys. No payment kind is chosen in this test, so the box is enabled
    // by hand and the paste reaches it whatever its state.
    target->setEnabled(true);
    target->setFocus();
    // A million characters, far above both limits, goes in by Ctrl+V, so the text takes the
    // widget's own paste route and not a setter.
    QGuiApplication::clipboard()->setText(QString(1'000'000, u'A'));
    QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    // Lets work that the paste has queued finish before the text and the boxes are read.
    QCoreApplication::processEvents();
    // The narration is a multi-line widget and the cheque number a single line, and their texts
    // are read by different calls.
    const QString held = box == QLatin1String("txtNarration")
                             ? child<QPlainTextEdit>(w.get(), "txtNarration")->toPlainText()
                             : child<QLineEdit>(w.get(), qPrintable(box))->text();
    QCOMPARE(held.size(), length);
    QCOMPARE(boxes.count(), messages);
}

RELIABILITY_MAIN(tst_bad_input, holdFileLocked)
#include "tst_bad_input.moc"
