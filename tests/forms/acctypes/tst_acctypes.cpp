/*
 * Drives the account types window through its own buttons and text boxes and checks what it shows,
 * what it writes to the database and what messages it raises. A typical test fills a temporary
 * database, starts catching message boxes, opens the window, clicks and types, then compares
 * texts, button states and stored rows. Rows meant to be seen at opening have to be added before
 * the window is built, because loading reads them. The window shares the Mdl cursors and the
 * new-record flag with the rest of the program, so several tests disturb or inspect those globals
 * too.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Cursor.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "forms/acctypes/frmAccTypes.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// Expected texts depend on the default locale: the same stored rate shows as "1,5" under ptBR and
// "1.5" under enUS.
const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);

// The order matters: texts() and locks() report the boxes in this sequence, so position 1 in
// either result is the account name. Reordering the array changes what the expected lists and lock
// strings mean.
const char *const kBoxes[] = {"txtAccountID", "txtAccountName", "txtDescription", "txtInterestRate",
                              "txtMinBalance"};
// commands() emits one digit per button in this order, so "01100 0" means save and cancel are
// enabled while add, edit, quit and the arrows are not.
const char *const kCommands[] = {"cmdAdd", "cmdSave", "cmdCancel", "cmdEdit", "cmdQuit"};
const char *const kArrows[] = {"cmdFirst", "cmdPrevious", "cmdNext", "cmdLast"};

// The window under test, loaded and shown; deleted at the end unless it closed itself.
class Window {
public:
    Window() : m_window(new frmAccTypes) {
        m_window->Form_Load();
        m_window->show();
        // A warning is enough here, because the focus checks ask the window for its own
        // focusWidget(), which Qt keeps even while the window is not the active one.
        if (!QTest::qWaitForWindowActive(m_window)) qWarning("the window did not become active");
    }
    // A window the frame opened and loaded.
    explicit Window(QWidget *opened) : m_window(qobject_cast<frmAccTypes *>(opened)) {
        // Aborts the whole run, since a constructor cannot use the QtTest macros to fail a test,
        // and going on would dereference a null pointer in the first helper called.
        if (!m_window) qFatal("no account types window");
    }
    // If the window has already been deleted after cmdQuit, the QPointer is null and the delete
    // does nothing, so there is no double delete.
    ~Window() { delete m_window.data(); }
    frmAccTypes *operator->() const { return m_window; }
    frmAccTypes *get() const { return m_window; }

    QLineEdit *box(const char *name) const { return child<QLineEdit>(name); }
    QPushButton *button(const char *name) const { return child<QPushButton>(name); }
    QString status() const { return child<QLabel>("lblStatus")->text(); }

    // A click as the clerk makes it: a disabled button does nothing.
    void click(const char *name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    void clickAll(const QStringList &names) const {
        for (const QString &name : names)
            click(qPrintable(name));
    }
    // Replaces the box's text by typing, accented letters included.
    void type(const char *name, const QString &text) const {
        // Selecting everything and pressing Backspace empties the box first, so passing an empty
        // text leaves it blank; the "empty" cases rely on this. On a read-only box the keys have
        // no effect.
        QLineEdit *edit = box(name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // keyClicks handles plain ASCII, so other letters are sent as a key event that carries its
        // own text. For "ç" the key is the code of "Ç" (U+00C7), while the text inserted in the
        // box is still the lower-case "ç".
        for (QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClicks(edit, QString(ch));
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(ch.toUpper().unicode()),
                                    QString(ch), {});
        }
    }
    QStringList texts() const {
        QStringList out;
        for (const char *name : kBoxes)
            out << box(name)->text();
        return out;
    }
    // "10110 1" style: add, save, cancel, edit, quit, then the four arrows together.
    QString commands() const {
        QString out;
        for (const char *name : kCommands)
            out += button(name)->isEnabled() ? u'1' : u'0';
        out += u' ';
        // Both flags start true and are knocked down by the first arrow that disagrees. If two
        // arrows are enabled and two are not, both end false and the result is '?', which matches
        // no expected string, so a mixed state fails the test.
        bool all = true, none = true;
        for (const char *name : kArrows) {
            all = all && button(name)->isEnabled();
            none = none && !button(name)->isEnabled();
        }
        out += all ? u'1' : none ? u'0' : u'?';
        return out;
    }
    // "RRRRR" style: R read-only, W writable, for the five boxes in order.
    QString locks() const {
        QString out;
        for (const char *name : kBoxes)
            out += box(name)->isReadOnly() ? u'R' : u'W';
        return out;
    }

private:
    // Looks the control up by object name and by class, so a renamed control or one of another
    // class is reported at once by name. The abort stands in for QVERIFY, which cannot be used in
    // a function that returns a value.
    template <typename T> T *child(const char *name) const {
        T *found = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!found) qFatal("no control %s", name);
        return found;
    }
    // Becomes null when the window is deleted, so after a quit the other helpers must not be
    // called: they would go through a null pointer.
    QPointer<frmAccTypes> m_window;
};

// Type i gets code 1000 + i, a minimum balance of 100 * i and the rate 1.5. For i = 3 that is
// 1003, "Tipo 3", "Desc 3" and 300, the values the expectations below are built from. A count of 0
// leaves the table empty.
void addTypes(TestDatabase &db, int count) {
    for (int i = 1; i <= count; ++i)
        db.addAccountType(QString::number(1000 + i), QStringLiteral("Tipo %1").arg(i),
                          QString::number(100 * i), QStringLiteral("1.5"),
                          QStringLiteral("Desc %1").arg(i));
}

// Puts each table's name before its rows, so two dumps compare equal only if the same rows sit
// under the same tables. Comparing before and after therefore catches a stray write to any table
// in the schema, not just to the account types.
QStringList dumpAll(TestDatabase &db) {
    QStringList all;
    for (const data::Table &t : data::schema::tables())
        all << t.name << db.dump(t.name);
    return all;
}

// Joins the four columns into one string, such as "Tipo 1|Desc 1|1.5|1000000", so one comparison
// covers the row. In SQL a NULL in any of them makes the whole result NULL, which would come back
// as an empty string and fail the comparison.
QString storedType(TestDatabase &db, const QString &id) {
    return db
        .scalar(QStringLiteral("SELECT AccountName || '|' || Description || '|' || InterestRate || "
                               "'|' || MinBalance FROM tblAccTypes WHERE AccountID = ?"),
                {id})
        .toString();
}

// What another window's load may do to the shared account types cursor.
void disturb(const QString &how) {
    // An unlisted word, such as the empty one used by the "same cursor" row, falls through all the
    // branches and disturbs nothing.
    if (how == QLatin1String("replaced")) {
        Mdl::OpenDatabase();
    } else if (how == QLatin1String("walked to its end")) {
        // Reopening first gives the walk a usable cursor even if an earlier step closed the
        // connection; reading to the end then leaves the shared cursor away from the row the
        // window shows.
        Mdl::OpenDatabase();
        data::RowBlock names;
        Mdl::rsAccTypes->readToEnd({QStringLiteral("AccountName")}, names);
    } else if (how == QLatin1String("connection closed")) {
        Mdl::CloseDatabase();
    }
}

} // namespace

// QtTest runs the private slots in declaration order. A slot whose name ends in _data fills the
// table for the test of the same name, which then runs once per row.
class TestAccTypes : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, so each one starts in Brazilian format whatever locale the
    // previous one chose.
    void init() { QLocale::setDefault(ptBR); }
    void cleanup() { QLocale::setDefault(ptBR); }

    void load_shows_the_first_type_locked_data();
    void load_shows_the_first_type_locked();
    void window_states_set_commands_and_locks_data();
    void window_states_set_commands_and_locks();
    void add_proposes_the_last_code_plus_one_data();
    void add_proposes_the_last_code_plus_one();
    void add_then_cancel_shows_the_last_type_and_keeps_the_status_data();
    void add_then_cancel_shows_the_last_type_and_keeps_the_status();
    void navigation_shows_the_row_and_its_position_data();
    void navigation_shows_the_row_and_its_position();
    void save_adds_or_rewrites_exactly_one_row_data();
    void save_adds_or_rewrites_exactly_one_row();
    void refused_texts_write_nothing_data();
    void refused_texts_write_nothing();
    void shown_row_survives_other_windows_data();
    void shown_row_survives_other_windows();
    void save_does_not_overwrite_a_row_changed_by_another_program_data();
    void save_does_not_overwrite_a_row_changed_by_another_program();
    void edit_with_no_type_shown_is_refused();
    void add_stays_browsing_when_the_codes_have_run_out();
    void a_database_refusal_is_a_message_and_keeps_the_entry();
    void a_renamed_type_is_renamed_in_its_customers_data();
    void a_renamed_type_is_renamed_in_its_customers();
    void a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data();
    void a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again();
    void quit_closes_the_window_without_saving();
    void from_the_frame_it_is_a_fixed_child_that_keeps_its_row();
};

void TestAccTypes::load_shows_the_first_type_locked_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("status");
    QTest::newRow("empty") << 0 << ptBR << QStringList{"", "", "", "", ""} << "Registro :0 de 0";
    QTest::newRow("seven pt_BR") << 7 << ptBR
                                 << QStringList{"1001", "Tipo 1", "Desc 1", "1,5", "100"}
                                 << "Registro :1 de 7";
    QTest::newRow("seven en_US") << 7 << enUS
                                 << QStringList{"1001", "Tipo 1", "Desc 1", "1.5", "100"}
                                 << "Registro :1 de 7";
}

void TestAccTypes::load_shows_the_first_type_locked() {
    QFETCH(int, rows);
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    QFETCH(QString, status);
    // Has to come before the window is built, because loading is what formats the rate and the
    // balance into the boxes.
    QLocale::setDefault(locale);
    TestDatabase db;
    addTypes(db, rows);
    MsgBoxCatcher boxes;
    Window w;
    QCOMPARE(w.texts(), texts);
    QCOMPARE(w.status(), status);
    // Add, quit and the arrows are enabled right after loading, even on an empty table; edit is
    // not until an add has been cancelled or a save made.
    QCOMPARE(w.commands(), QString("10001 1"));
    QCOMPARE(w.locks(), QString("RRRRR"));
    QCOMPARE(w->windowTitle(), QString("Tipos de Contas"));
    QCOMPARE(boxes.count(), 0);
}

// Steps are button names pressed in order from the opened window (three types, second shown).
void TestAccTypes::window_states_set_commands_and_locks_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QString>("locks");
    QTest::newRow("opened: no edit yet") << QStringList{} << "10001 1"
                                         << "RRRRR";
    // While adding, the code box stays read-only because the window proposes the code itself; the
    // other four can be typed in.
    QTest::newRow("adding") << QStringList{"cmdAdd"} << "01100 0"
                            << "RWWWW";
    QTest::newRow("browsing after cancel") << QStringList{"cmdAdd", "cmdCancel"} << "10011 1"
                                           << "RRRRR";
    // Cancel is disabled while editing, so saving is the only command left, and here the code box
    // is writable as well.
    QTest::newRow("editing: only save")
        << QStringList{"cmdAdd", "cmdCancel", "cmdEdit"} << "01000 0"
        << "WWWWW";
    QTest::newRow("browsing after edit and save")
        << QStringList{"cmdAdd", "cmdCancel", "cmdEdit", "cmdSave"} << "10011 1"
        << "RRRRR";
    // The click lands on a disabled button, so the state has to be the same as in the first row.
    QTest::newRow("edit is dead while opened") << QStringList{"cmdEdit"} << "10001 1"
                                               << "RRRRR";
}

void TestAccTypes::window_states_set_commands_and_locks() {
    QFETCH(QStringList, steps);
    QFETCH(QString, commands);
    QFETCH(QString, locks);
    TestDatabase db;
    addTypes(db, 3);
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdNext");
    w.clickAll(steps);
    QCOMPARE(w.commands(), commands);
    QCOMPARE(w.locks(), locks);
    QCOMPARE(boxes.count(), 0);
    // A locked box refuses typing.
    QLineEdit *name = w.box("txtAccountName");
    // Checks the real behaviour behind the lock flag. With "RRRRR" the typed x must leave the text
    // unchanged; with "RWWWW" or "WWWWW" it must change it, so the equality has to match whether
    // the name's letter is R.
    const QString before = name->text();
    QTest::keyClicks(name, "x");
    QCOMPARE(name->text() == before, locks.at(1) == u'R');
}

void TestAccTypes::add_proposes_the_last_code_plus_one_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("empty table") << QStringList{} << "1001";
    QTest::newRow("1001 to 1005") << QStringList{"1001", "1002", "1003", "1004", "1005"} << "1006";
    // The proposal is 1003 + 1 = 1004, taken from the row stored last. Taking the largest code
    // would give 1008 instead.
    QTest::newRow("last row counts, not the largest") << QStringList{"1007", "1003"} << "1004";
}

void TestAccTypes::add_proposes_the_last_code_plus_one() {
    QFETCH(QStringList, codes);
    QFETCH(QString, proposed);
    TestDatabase db;
    for (const QString &code : codes)
        db.addAccountType(code, "Tipo " + code, "10");
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdNext"); // whatever row is shown
    // On the empty table the click above raises the "no records" message, which has to be dropped
    // so that the final count covers the add alone.
    boxes.clear();
    w.click("cmdAdd");
    QCOMPARE(w.texts(), (QStringList{proposed, "", "", "", ""}));
    QCOMPARE(w->focusWidget(), w.box("txtAccountName"));
    // The flag uses -1 for true, so it is compared with that value and not with 1.
    QCOMPARE(Mdl::blnNewRecord, -1);
    QCOMPARE(boxes.count(), 0);
}

void TestAccTypes::add_then_cancel_shows_the_last_type_and_keeps_the_status_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("status");
    // Row 2 is showing when the add starts, yet the cancel brings up the last type, 1003. The
    // status line is not refreshed and still says 2 de 3, and the test holds the window to that.
    QTest::newRow("second of three shown")
        << 3 << "Rascunho" << QStringList{"1003", "Tipo 3", "Desc 3", "1,5", "300"}
        << "Registro :2 de 3";
    // With no last row to return to, the proposed 1001 stays in the code box although nothing with
    // that code is stored.
    QTest::newRow("empty table keeps the proposed code")
        << 0 << "" << QStringList{"1001", "", "", "", ""} << "Registro :0 de 0";
}

void TestAccTypes::add_then_cancel_shows_the_last_type_and_keeps_the_status() {
    QFETCH(int, rows);
    QFETCH(QString, typed);
    QFETCH(QStringList, texts);
    QFETCH(QString, status);
    TestDatabase db;
    addTypes(db, rows);
    MsgBoxCatcher boxes;
    Window w;
    if (rows > 0) w.click("cmdNext");
    // Taken before the add, so it proves that neither proposing a code nor cancelling leaves a
    // trace in any table.
    const QStringList before = dumpAll(db);
    w.click("cmdAdd");
    w.type("txtAccountName", typed);
    w.click("cmdCancel");
    QCOMPARE(w.texts(), texts);
    QCOMPARE(w.status(), status);
    QCOMPARE(Mdl::blnNewRecord, 0);
    QCOMPARE(dumpAll(db), before);
    QCOMPARE(boxes.count(), 0);
}

// Presses from the opened window; the messages are those of the last press.
void TestAccTypes::navigation_shows_the_row_and_its_position_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("next") << 3 << QStringList{"cmdNext"} << "1002"
                          << "Registro :2 de 3" << QStringList{};
    QTest::newRow("last then previous") << 3 << QStringList{"cmdLast", "cmdPrevious"} << "1002"
                                        << "Registro :2 de 3" << QStringList{};
    // Going to the first row from the first row is not an error, unlike "previous", which does
    // raise a message there.
    QTest::newRow("first on first is silent") << 3 << QStringList{"cmdFirst"} << "1001"
                                              << "Registro :1 de 3" << QStringList{};
    QTest::newRow("previous on first")
        << 3 << QStringList{"cmdPrevious"} << "1001"
        << "Registro :1 de 3" << QStringList{"Este é o primeiro registro...."};
    QTest::newRow("next on last") << 3 << QStringList{"cmdLast", "cmdNext"} << "1003"
                                  << "Registro :3 de 3"
                                  << QStringList{"Este é o último registro...."};
    // On an empty table the four arrows share one message, so none of them may report a first or
    // last record instead.
    for (const char *arrow : kArrows)
        QTest::addRow("%s on empty table", arrow)
            << 0 << QStringList{arrow} << ""
            << "Registro :0 de 0" << QStringList{"Não há registros disponíveis para este módulo."};
}

void TestAccTypes::navigation_shows_the_row_and_its_position() {
    QFETCH(int, rows);
    QFETCH(QStringList, presses);
    QFETCH(QString, id);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    TestDatabase db;
    addTypes(db, rows);
    MsgBoxCatcher boxes;
    Window w;
    for (const QString &press : presses) {
        // Clearing before each press leaves just the last press's messages to compare, so a
        // message from an earlier step cannot satisfy or spoil the check.
        boxes.clear();
        w.click(qPrintable(press));
    }
    QCOMPARE(w.box("txtAccountID")->text(), id);
    QCOMPARE(w.status(), status);
    QCOMPARE(boxes.texts(), messages);
    for (const auto &box : boxes.boxes()) {
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.title, QString("Caixolo"));
    }
}

void TestAccTypes::save_adds_or_rewrites_exactly_one_row_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("minBalance");
    QTest::addColumn<QString>("stored");
    // Minimum balances are stored as whole numbers of ten-thousandths: 1500,50 * 10000 = 15005000.
    // The rate is stored with a dot whichever locale it was typed in.
    QTest::newRow("add pt_BR") << ptBR << true << "2,5"
                               << "1500,50"
                               << "Poupança|Conta de poupança|2.5|15005000";
    QTest::newRow("add en_US") << enUS << true << "2.5"
                               << "1500.50"
                               << "Poupança|Conta de poupança|2.5|15005000";
    QTest::newRow("edit pt_BR") << ptBR << false << "0,75"
                                << "250"
                                << "Poupança|Conta de poupança|0.75|2500000";
    // Uses all four decimals and a negative sign: -250.0001 * 10000 = -2500001. A negative minimum
    // balance is accepted, whereas a negative rate is refused.
    QTest::newRow("edit en_US") << enUS << false << "0.75"
                                << "-250.0001"
                                << "Poupança|Conta de poupança|0.75|-2500001";
}

void TestAccTypes::save_adds_or_rewrites_exactly_one_row() {
    QFETCH(QLocale, locale);
    QFETCH(bool, adding);
    QFETCH(QString, rate);
    QFETCH(QString, minBalance);
    QFETCH(QString, stored);
    QLocale::setDefault(locale);
    TestDatabase db;
    addTypes(db, 3);
    // The customer holds "Tipo 2", while the edit below renames "Tipo 3". Neither this row nor the
    // ledger row may change, which the comparison of the dumps confirms.
    db.addCustomer("2004001", "ANA", "100", "1000", "Tipo 2");
    db.addLedgerRow("2004001", "100", "2004-11-02", "1000", "0", "1000");
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdNext");
    w.click("cmdAdd");
    if (!adding) {
        w.click("cmdCancel"); // edit becomes available; the last type is shown
        w.click("cmdEdit");
    }
    // The row written is the table's last: the new one, or the last type shown by the cancel.
    auto allButLastType = [&db] {
        // Dumps afresh on each call and leaves out the last account type. When adding, that
        // removes the new row, so the result must equal the full dump from before the save; when
        // editing, it removes row 1003 both before and after.
        QStringList all = dumpAll(db);
        all.removeOne(db.dump("tblAccTypes").last());
        return all;
    };
    const QStringList untouched = adding ? dumpAll(db) : allButLastType();
    const QString id = adding ? "1004" : "1003";
    w.type("txtAccountName", "Poupança");
    w.type("txtDescription", "Conta de poupança");
    w.type("txtInterestRate", rate);
    w.type("txtMinBalance", minBalance);
    w.click("cmdSave");

    QCOMPARE(boxes.texts(), QStringList{});
    QCOMPARE(db.count("tblAccTypes"), adding ? 4 : 3);
    QCOMPARE(storedType(db, id), stored);
    QCOMPARE(allButLastType(), untouched);
    QCOMPARE(w.commands(), QString("10011 1"));
    QCOMPARE(w.locks(), QString("RRRRR"));
    // Neither kind of save refreshes the status: after an add the table holds four rows, yet the
    // line still reads 2 de 3.
    QCOMPARE(w.status(), QString("Registro :2 de 3"));
    // Saving does not reset the new-record flag. It stays -1 after an add, and is 0 for the edit
    // because the cancel before it cleared it.
    QCOMPARE(Mdl::blnNewRecord, adding ? -1 : 0);
}

void TestAccTypes::refused_texts_write_nothing_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString rate =
        "O campo Taxa Juros deve conter um número não negativo, sem separador de milhar nem "
        "expoente.";
    const QString empty = "O campo Saldo Min. não pode ficar vazio.";
    const QString money = "O campo Saldo Min. deve conter um valor monetário.";
    const QString taken = "O código de conta 1001 já é usado por outro tipo de conta.";
    // Every bad text is tried both ways, since adding and editing have to refuse the same input.
    // The tests run in pt_BR, where the dot separates thousands, so "1500.50" must be refused and
    // not read as some other amount.
    for (bool adding : {true, false}) {
        const char *mode = adding ? "add" : "edit";
        QTest::addRow("%s: rate not a number", mode) << adding << "txtInterestRate"
                                                     << "2,5%" << rate;
        QTest::addRow("%s: rate empty", mode) << adding << "txtInterestRate"
                                              << "" << rate;
        QTest::addRow("%s: rate with grouping", mode) << adding << "txtInterestRate"
                                                      << "1.000,5" << rate;
        QTest::addRow("%s: rate with an exponent", mode) << adding << "txtInterestRate"
                                                         << "1e3" << rate;
        QTest::addRow("%s: negative rate", mode) << adding << "txtInterestRate"
                                                 << "-1" << rate;
        QTest::addRow("%s: minimum balance empty", mode) << adding << "txtMinBalance"
                                                         << "" << empty;
        QTest::addRow("%s: minimum balance with letters", mode) << adding << "txtMinBalance"
                                                                << "12a" << money;
        QTest::addRow("%s: minimum balance with grouping", mode) << adding << "txtMinBalance"
                                                                 << "1.500,00" << money;
        QTest::addRow("%s: minimum balance with dot decimals", mode) << adding << "txtMinBalance"
                                                                     << "1500.50" << money;
    }
    // Exists for editing only, because the code box is read-only while adding. The row being
    // edited is 1003, the last one, so 1001 belongs to another type.
    QTest::newRow("edit: code of another type") << false << "txtAccountID"
                                                << "1001" << taken;
}

void TestAccTypes::refused_texts_write_nothing() {
    QFETCH(bool, adding);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestDatabase db;
    addTypes(db, 3);
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdAdd");
    if (!adding) {
        w.click("cmdCancel");
        w.click("cmdEdit");
    }
    // Valid values go in first, so the one text typed afterwards is the sole reason for a refusal.
    w.type("txtAccountName", "Nova");
    w.type("txtInterestRate", "1,5");
    w.type("txtMinBalance", "100");
    w.type(qPrintable(box), typed);
    // Moves the focus away from the box under test; otherwise the later check would pass even if
    // the refusal did not send the focus back to it.
    w.box("txtAccountName")->setFocus();
    // Snapshots are taken right before the save. The bytes can reveal a write that leaves the rows
    // reading the same, which the dump alone would miss.
    const QByteArray file = db.bytes();
    const QStringList rows = dumpAll(db);
    const QString entryState = w.commands();

    w.click("cmdSave");
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Information);
    // The window's focus box: it takes the keyboard as soon as the window is active again.
    QCOMPARE(w->focusWidget(), w.box(qPrintable(box)));
    QCOMPARE(w.box(qPrintable(box))->text(), typed);
    // The window has to stay in the mode it was in, with the refused text still in its box, so the
    // clerk can correct it and save again.
    QCOMPARE(w.commands(), entryState);
    QCOMPARE(dumpAll(db), rows);
    QCOMPARE(db.bytes(), file);
    // A refused save may not leave a half-made change waiting in the shared cursor, where another
    // window could run into it.
    QVERIFY(!Mdl::rsAccTypes->editPending());
}

void TestAccTypes::shown_row_survives_other_windows_data() {
    QTest::addColumn<QString>("disturbance");
    QTest::newRow("cursors replaced") << "replaced";
    QTest::newRow("cursor walked to its end") << "walked to its end";
    QTest::newRow("connection closed") << "connection closed";
}

void TestAccTypes::shown_row_survives_other_windows() {
    QFETCH(QString, disturbance);
    TestDatabase db;
    addTypes(db, 5);
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdNext");
    w.click("cmdNext");
    QCOMPARE(w.status(), QString("Registro :3 de 5"));

    // The window must move on from the row it shows, the third, and not from wherever the shared
    // cursor now stands.
    disturb(disturbance);
    w.click("cmdNext");
    QCOMPARE(w.box("txtAccountID")->text(), QString("1004"));
    QCOMPARE(w.status(), QString("Registro :4 de 5"));

    w.click("cmdAdd");
    // The cancel shows the last type, 1005, so one step back reaches 1004. The movement starts
    // from the row on display, not from the fourth row the status still names.
    w.click("cmdCancel");
    w.click("cmdPrevious");
    QCOMPARE(w.box("txtAccountID")->text(), QString("1004"));
    disturb(disturbance);
    w.click("cmdEdit");
    w.type("txtAccountName", "Especial");
    // Disturbed again between the edit and the save, so the save has to find row 1004 anew instead
    // of relying on a cursor placed when the edit began.
    disturb(disturbance);
    w.click("cmdSave");

    QCOMPARE(boxes.texts(), QStringList{});
    QCOMPARE(storedType(db, "1004"), QString("Especial|Desc 4|1.5|4000000"));
    // Lists the names in stored order to show that just the fourth row was rewritten and that no
    // row was added or moved.
    QCOMPARE(db.column("SELECT AccountName FROM tblAccTypes ORDER BY rowid"),
             (QVariantList{"Tipo 1", "Tipo 2", "Tipo 3", "Especial", "Tipo 5"}));
}

void TestAccTypes::save_does_not_overwrite_a_row_changed_by_another_program_data() {
    QTest::addColumn<QString>("disturbance");
    QTest::newRow("same cursor") << "";
    QTest::newRow("cursors replaced") << "replaced";
}

void TestAccTypes::save_does_not_overwrite_a_row_changed_by_another_program() {
    QFETCH(QString, disturbance);
    TestDatabase db;
    addTypes(db, 1);
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdAdd");
    w.click("cmdCancel");
    w.click("cmdEdit");
    w.type("txtDescription", "Minha descrição");
    // Changes the row behind the window's back after the edit has begun. The other program changes
    // the name and the clerk the description, so a save that checked only its own changed column
    // would not notice.
    db.exec("UPDATE tblAccTypes SET AccountName = 'Outro programa'");
    disturb(disturbance);

    w.click("cmdSave");
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains("alterado por outro usuário"), qPrintable(boxes.lastText()));
    QCOMPARE(storedType(db, "1001"), QString("Outro programa|Desc 1|1.5|1000000"));
    // Still in editing mode after the message, so the clerk can type the change again on top of
    // the fresh values.
    QCOMPARE(w.commands(), QString("01000 0"));

    // The window now shows the row as stored: a second save keeps the other program's change.
    QCOMPARE(w.box("txtAccountName")->text(), QString("Outro programa"));
    // The clerk's own description is given up in favour of the stored one, which is why the second
    // save writes nothing different.
    QCOMPARE(w.box("txtDescription")->text(), QString("Desc 1"));
    boxes.clear();
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(storedType(db, "1001"), QString("Outro programa|Desc 1|1.5|1000000"));
}

void TestAccTypes::edit_with_no_type_shown_is_refused() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdAdd");
    w.click("cmdCancel");
    // The new row has the same code that the cancelled add left in the box. Edit must still be
    // refused, because it has to go by whether a row was read and not by the text on display.
    db.addAccountType("1001", "Outro programa", "10"); // the window has not read it
    w.click("cmdEdit");
    QCOMPARE(boxes.texts(), QStringList{"Não há registros disponíveis para este módulo."});
    QCOMPARE(w.commands(), QString("10011 1"));
    QCOMPARE(w.locks(), QString("RRRRR"));
}

void TestAccTypes::add_stays_browsing_when_the_codes_have_run_out() {
    TestDatabase db;
    db.addAccountType("1001", "Primeiro", "10");
    // This is the largest signed 32-bit integer, so the last code plus one would overflow it and
    // there is no code left to propose.
    db.addAccountType("2147483647", "Ultimo", "20");
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdAdd");
    QCOMPARE(boxes.texts(), QStringList{"Não há mais códigos livres para um novo tipo de conta."});
    // The add is dropped before it changes anything: the buttons are as they were at opening, the
    // first type is still shown and the new-record flag stays 0.
    QCOMPARE(w.commands(), QString("10001 1"));
    QCOMPARE(w.locks(), QString("RRRRR"));
    QCOMPARE(w.texts(), (QStringList{"1001", "Primeiro", "Conta", "1,5", "10"}));
    QCOMPARE(Mdl::blnNewRecord, 0);
    boxes.clear();
    // Shows that browsing still works from the same position after the refused add.
    w.click("cmdNext");
    QCOMPARE(w.box("txtAccountID")->text(), QString("2147483647"));
    QCOMPARE(boxes.count(), 0);
}

void TestAccTypes::a_database_refusal_is_a_message_and_keeps_the_entry() {
    TestDatabase db;
    addTypes(db, 2);
    db.failWrites("tblAccTypes", "INSERT", "disco cheio");
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdAdd");
    w.type("txtAccountName", "Nova");
    w.type("txtInterestRate", "1");
    w.type("txtMinBalance", "10");
    w.click("cmdSave");
    QCOMPARE(boxes.count(), 1);
    // A failure reported by the database comes with a warning icon, while input the window itself
    // refuses is shown as information.
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    QVERIFY2(boxes.lastText().contains("disco cheio"), qPrintable(boxes.lastText()));
    QCOMPARE(db.count("tblAccTypes"), 2);
    QCOMPARE(w.commands(), QString("01100 0"));
    QCOMPARE(w.box("txtAccountName")->text(), QString("Nova"));
    // The failed insert must be withdrawn from the cursor, and the count of 2 below confirms that
    // no phantom third row remains.
    QVERIFY(!Mdl::rsAccTypes->editPending());
    QCOMPARE(Mdl::rsAccTypes->recordCount(), 2);

    boxes.clear();
    w.click("cmdCancel");
    QCOMPARE(w.box("txtAccountID")->text(), QString("1002"));
    QCOMPARE(boxes.count(), 0);
}

void TestAccTypes::a_renamed_type_is_renamed_in_its_customers_data() {
    QTest::addColumn<bool>("customersFail");
    QTest::newRow("saved") << false;
    QTest::newRow("customers' rows refused: nothing written") << true;
}

void TestAccTypes::a_renamed_type_is_renamed_in_its_customers() {
    QFETCH(bool, customersFail);
    TestDatabase db;
    addTypes(db, 2);
    db.addCustomer("2004001", "ANA", "A1", "1000", "Tipo 1");
    db.addCustomer("2004002", "RUI", "A2", "1000", "TIPO 1"); // stored in another case
    db.addCustomer("2004003", "EVA", "A3", "1000", "Tipo 2");
    if (customersFail) db.failWrites("tblCustomers", "UPDATE", "disco cheio");
    // Taken before the window opens, so in the failing case opening, cancelling and the failed
    // save must together leave the database byte for byte the same. That includes the type's own
    // row, which may not keep the new name when its customers' rows were refused.
    const QByteArray before = db.bytes();
    MsgBoxCatcher boxes;
    Window w;
    w.click("cmdAdd");
    w.click("cmdCancel");
    w.click("cmdFirst");
    w.click("cmdEdit");
    w.type("txtAccountName", "Poupança");
    w.click("cmdSave");

    if (customersFail) {
        QVERIFY2(boxes.lastText().contains("disco cheio"), qPrintable(boxes.lastText()));
        QCOMPARE(db.bytes(), before);
        return;
    }
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(storedType(db, "1001"), QString("Poupança|Desc 1|1.5|1000000"));
    // Customers refer to a type by its name, so a rename has to follow into their rows. "TIPO 1"
    // changes as well, so the match ignores case, while the customer with "Tipo 2" is left alone.
    QCOMPARE(db.column("SELECT AccountType FROM tblCustomers ORDER BY CustomerID"),
             (QVariantList{"Poupança", "Poupança", "Tipo 2"}));
}

// The write another clerk's transaction stands in the way of is the last one of the save (a
// rename's customers' rows after the type's own), twice and then it saves, or every time.
void TestAccTypes::a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("sqlState");
    QTest::addColumn<int>("collisions");
    // Two collisions have to be absorbed without the clerk noticing. With 1000 the test expects
    // the save to give up long before they run out; if it kept trying until then, the row would be
    // written and the comparison would fail.
    for (const int collisions : {2, 1000}) {
        const char *const times = collisions == 2 ? "twice" : "every time";
        QTest::addRow("new type, serialization failure, %s", times) << true << "tblAccTypes"
                                                                    << "INSERT"
                                                                    << "40001" << collisions;
        QTest::addRow("renamed type, deadlock, %s", times) << false << "tblCustomers"
                                                           << "UPDATE"
                                                           << "40P01" << collisions;
    }
}

void TestAccTypes::a_save_another_clerks_transaction_stood_in_the_way_of_is_tried_again() {
    if (!TestDatabase::onServer()) QSKIP("a file has no other clerk's transaction to wait for");
    QFETCH(bool, adding);
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(QString, sqlState);
    QFETCH(int, collisions);
    TestDatabase db;
    addTypes(db, 1);
    db.addCustomer("2004001", "ANA", "A1", "1000", "Tipo 1");
    MsgBoxCatcher boxes;
    Window w;
    db.collideWrites(table, event, collisions, sqlState);
    const QByteArray before = db.bytes();
    w.click("cmdAdd");
    // Adding and cancelling first is what enables the edit button; going to the first row then
    // puts 1001 on display.
    if (!adding) w.clickAll({"cmdCancel", "cmdFirst", "cmdEdit"});
    w.type("txtAccountName", "Poupança");
    w.type("txtInterestRate", "2,5");
    w.type("txtMinBalance", "50");
    w.click("cmdSave");
    db.allowWrites(table);
    if (collisions == 1000) {
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastText().contains(QStringLiteral("outro caixa gravava os mesmos "
                                                          "registros")),
                 qPrintable(boxes.lastText()));
        // After giving up, nothing of the save may remain, not even the renamed type whose own row
        // was written before the customers' rows collided.
        QCOMPARE(db.bytes(), before);
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{});
    QCOMPARE(w.commands(), QString("10011 1"));
    const QString id = adding ? "1002" : "1001";
    // No description is typed in either case. A new type therefore stores an empty one, giving
    // "Poupança||2.5|500000", and the renamed type keeps "Desc 1".
    QCOMPARE(storedType(db, id), QString("Poupança|%1|2.5|500000").arg(adding ? "" : "Desc 1"));
    QCOMPARE(db.count("tblAccTypes"), adding ? 2 : 1);
    QCOMPARE(db.scalar("SELECT AccountType FROM tblCustomers"),
             QVariant(adding ? "Tipo 1" : "Poupança"));
}

void TestAccTypes::quit_closes_the_window_without_saving() {
    TestDatabase db;
    addTypes(db, 2);
    MsgBoxCatcher boxes;
    Window w;
    QPointer<frmAccTypes> window = w.get();
    w.click("cmdQuit");
    // Polls while events are processed, because the window may be deleted some time after the
    // click returns. The separate QPointer shows that it is destroyed and not merely hidden.
    QTRY_VERIFY(window.isNull());
    QCOMPARE(boxes.count(), 0);
}

void TestAccTypes::from_the_frame_it_is_a_fixed_child_that_keeps_its_row() {
    TestDatabase db;
    addTypes(db, 5);
    MsgBoxCatcher boxes;
    // Declared before the window wrapper and so destroyed after it: if a check fails and the test
    // returns early, the child window is deleted first, then the frame.
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QVERIFY(frame);
    frame->Toolbar1_ButtonMenuClick("acc_type");
    Window w(frame->openWindow("frmAccTypes"));
    // Inside an MDI area the form's parent is the sub-window that carries the title bar, so the
    // minimize, maximize and close hints are read from there.
    auto *child = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    QVERIFY(child);
    QVERIFY(!(child->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(child->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(child->windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(w->size(), QSize(369, 212));

    w.click("cmdNext");
    w.click("cmdNext");
    frame->Toolbar1_ButtonClick(10); // the browser's load replaces the shared cursors
    QVERIFY(frame->openWindow("frmTransactions"));
    // Choosing the menu entry again while the window is open must not reload it: it still shows
    // the third of five rows.
    frame->Toolbar1_ButtonMenuClick("acc_type");
    QCOMPARE(w.status(), QString("Registro :3 de 5"));
    // Moving to 1004 proves that the position survived as well as the text, even though the shared
    // cursors were replaced in between.
    w.click("cmdNext");
    QCOMPARE(w.box("txtAccountID")->text(), QString("1004"));
    QCOMPARE(w.status(), QString("Registro :4 de 5"));
    QCOMPARE(boxes.count(), 0);

    w.click("cmdQuit");
    // The frame must forget the window once it has closed, so the lookup is repeated until it
    // returns null.
    QTRY_VERIFY(!frame->openWindow("frmAccTypes"));
}

QTEST_MAIN(TestAccTypes)
#include "tst_acctypes.moc"
