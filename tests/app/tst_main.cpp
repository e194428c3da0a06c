/*
 * Tests the main frame from outside: its toolbar and menu bar, the windows and reports they open,
 * how these close and come back, the command line and the default database. Most tests fill a
 * TestDatabase, create a Main directly or through startCaixolo, drive it by its toolbar handlers
 * or by real clicks and keys, and look at the result through openWindow. What would end the
 * process, or needs another environment, runs in a child: the test starts this same binary with a
 * CAIXOLO_..._SCENARIO variable, initTestCase runs that scenario, and the parent judges the lines
 * it printed.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Mdl.h"
#include "data/sqlite/Backup.h"
#include "reports/Report.h"
#include "toolkit/ReportPreview.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// openWindows answers in this order, so expected lists have to follow it. A window that is not
// named here, such as frmTransfer, goes unnoticed by the tests that compare with openWindows. The
// names are also the rows of the dark colour scheme test, which has to open each of them itself,
// so a name added here needs opening there too.
const QStringList kWindowClasses = {"frmCustomers",    "frmDeposits",    "frmWithdrawal",
                                    "frmTransactions", "frmAccTypes",    "frmInterest",
                                    "frmHistory",      "frmBalanceCheck"};

// Only asks, and opens nothing: openWindow gives null for a window that is not open, so a frame
// without windows yields an empty list.
QStringList openWindows(const Main &frame) {
    QStringList open;
    for (const QString &name : kWindowClasses) {
        if (frame.openWindow(name)) open << name;
    }
    return open;
}

QToolBar *toolbar(Main &frame) {
    return frame.findChild<QToolBar *>("Toolbar1");
}

// The drop-down entry of that key, looked up in the menus of the toolbar's buttons.
QAction *menuEntry(Main &frame, const QString &key) {
    for (QAction *button : toolbar(frame)->actions()) {
        // Plain buttons and separators have no menu, and only the entries of the drop-down buttons
        // carry a key as their data.
        if (!button->menu()) continue;
        for (QAction *entry : button->menu()->actions()) {
            if (entry->data().toString() == key) return entry;
        }
    }
    // Some tests use a key that stands in no menu on purpose; on nullptr they hand the key to the
    // frame's handler themselves.
    return nullptr;
}

// The report previews now open, taken over by the caller; the rows each report lists.
QList<int> takeReportRows(std::vector<std::unique_ptr<QWidget>> &owner) {
    QList<int> rows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *preview = qobject_cast<toolkit::ReportPreview *>(w);
        if (!preview || !preview->isVisible()) continue;
        // The preview is a child of the frame, so owner has to be destroyed or cleared before the
        // frame is: the frame would otherwise delete the preview first and leave owner with a
        // dangling pointer. Declaring owner after the frame gives that order. Clearing it also
        // keeps an old preview out of the next count.
        owner.emplace_back(preview);
        // The cast is to a reference, so a preview whose document is not a Report throws
        // std::bad_cast instead of being skipped.
        rows << dynamic_cast<const reports::Report &>(preview->document()).data().rowCount();
    }
    return rows;
}

// A window inside the MDI area has a QMdiSubWindow as its parent; a free-standing one has the
// frame itself, or no parent, and both give false.
bool isMdiChild(QWidget *window) {
    return qobject_cast<QMdiSubWindow *>(window->parentWidget());
}

// Ends the window's life the way a user closing it does, and lets its deletion run.
void closeWindow(QWidget *window) {
    // close() may only schedule the deletion. QTRY_VERIFY keeps the event loop turning until the
    // QPointer goes null, so the window must really be deleted, not merely hidden. A failure here
    // is recorded but returns from this helper only, and the calling test goes on.
    QPointer<QWidget> gone(window);
    window->close();
    QTRY_VERIFY(gone.isNull());
}

// Records its own unload; used where the test needs to see which unloads ran.
class UnloadProbe : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override {
        // Printed and flushed at once, because the scenario's process may end without emptying its
        // buffers. A lost line would let an unload pass unseen.
        std::printf("unloaded\n");
        std::fflush(stdout);
        QWidget::closeEvent(event);
    }
};

// Runs this test binary as the program in the quit scenario; returns its standard output.
QByteArray runQuitScenario(const QString &database, int &exitCode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CAIXOLO_QUIT_SCENARIO", database);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"-silent"});
    // On a timeout exitCode keeps the value the caller gave it, and QProcess kills the child when
    // it goes out of scope.
    if (!child.waitForFinished(60000)) return "timed out";
    // A crash has no exit code worth comparing, so it is given as -1, which no test expects.
    exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return child.readAllStandardOutput();
}

// A window whose unload cancels the close, as a window with unsaved work may.
class RefusingWindow : public QWidget {
protected:
    // An ignored close event makes QWidget::close() return false, which is the answer the frame
    // has to respect. The base class is not called, as it would accept the event.
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

QString builtProgram() {
    // Taken from the folder of the test binary, not from the current directory, so the tests may
    // be started from anywhere. The program has to be built already; nothing here builds it.
    return QDir(QCoreApplication::applicationDirPath()).filePath("../caixolo");
}

// Where the user's settings keep the windows' places, as the manual page says.
QString windowSettingsFile() {
    // Has to name the very file the program writes. Were the two to differ, init would no longer
    // clear the kept places, and the test of the frame's geometry would fail where it looks for
    // the file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/Caixolo/Caixolo.conf";
}

// Re-run by qt_dialogs_speak_portuguese_and_numbers_follow_the_region as the program in a child
// process under the LANG given: opens the customers report, asks to export it and prints the
// buttons of the file dialog that opens, and the region's decimal separator.
[[noreturn]] void runDialogScenario(const QString &database) {
    Main *frame = startCaixolo(database);
    // When startup fails no preview exists and no button lines are printed, so the parent's check
    // for "Salvar" fails and shows the output.
    if (frame) frame->Toolbar1_ButtonMenuClick("customer");
    QWidget *preview = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<toolkit::ReportPreview *>(w) && w->isVisible()) preview = w;
    // Queued before the click because the export dialog is modal: click() does not return until
    // the dialog ends. The timer fires inside the dialog's own event loop, prints the buttons and
    // rejects the dialog, which lets the click return.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) return;
        // The marks of the access keys are taken out, so "&Salvar" and "Salvar" print the same
        // line.
        for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons())
            std::printf("button: %s\n", qPrintable(button->text().remove('&')));
        dialog->reject();
    });
    if (preview) preview->findChild<QToolButton *>("cmdExport")->click();
    // Asks the system locale, which comes from the environment the parent set, and not the default
    // locale, which a program may set for itself.
    std::printf("decimal: %s\n", qPrintable(QString(QLocale::system().decimalPoint())));
    // _Exit runs no destructors and empties no stdio buffers, so without the flush the parent
    // could read nothing. Ending here also keeps the child from running the whole test suite.
    std::fflush(stdout);
    std::_Exit(0);
}

// The program copied into a folder (an install prefix's bin, or a build folder), writable or
// not, with the user's folders beside it. It runs as the user running the test (root too), but
// as nobody in a folder root is not to write in: root may write anywhere.
class InstalledCopy {
public:
    static constexpr QFileDevice::Permissions kReadAndRun = QFile::ReadOwner | QFile::ExeOwner |
                                                            QFile::ReadGroup | QFile::ExeGroup |
                                                            QFile::ReadOther | QFile::ExeOther;
    static constexpr QFileDevice::Permissions kEveryone =
        kReadAndRun | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;

    InstalledCopy(const QString &folder, bool writableFolder)
        : m_folder(folder), m_asNobody(!writableFolder && geteuid() == 0) {
        // QTemporaryDir makes its folder for the owner alone. Others need to read and enter it, or
        // a copy run as nobody could not even reach the program.
        QFile::setPermissions(m_dir.path(), kReadAndRun | QFile::WriteOwner);
        for (const QString &made : {folder, QString("home"), QString("data"), QString("config")}) {
            QDir(m_dir.path()).mkpath(made);
            // Opens each level of the path, not just the last: "usr/local/bin" is followed by
            // "usr/local" and "usr", and QFileInfo gives "." as the path of "usr", which ends the
            // loop. The home, data and config folders need write access for everyone because the
            // copy may run as another user.
            for (QString up = made; up != "."; up = QFileInfo(up).path())
                QFile::setPermissions(path(up), kEveryone);
        }
        QFile::copy(builtProgram(), program());
        QFile::setPermissions(program(), kReadAndRun);
        // Comes last, since the program could not be copied into a folder already closed to
        // writing.
        if (!writableFolder) QFile::setPermissions(path(folder), kReadAndRun);
    }
    // Runs before m_dir is destroyed, and gives back the write permission without which
    // QTemporaryDir could not remove the files in the folder.
    ~InstalledCopy() { QFile::setPermissions(path(m_folder), kEveryone); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString program() const { return path(m_folder + "/caixolo"); }

    // Starts the copy with these arguments, offscreen, on the folders beside it.
    void start(QProcess &process, const QStringList &arguments) const {
        // Home, data and configuration all point into the temporary folder, so a run neither sees
        // nor changes the files of the user running the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", path("home"));
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        // setpriv changes user and group and drops the extra groups before it starts the program.
        // This path needs the setpriv command and a group called nogroup, but only when the tests
        // run as root.
        if (m_asNobody)
            process.start("setpriv", QStringList{"--reuid=nobody", "--regid=nogroup",
                                                 "--clear-groups", program()} +
                                         arguments);
        else
            process.start(program(), arguments);
    }

private:
    QString m_folder;
    // True only for root with a folder that must not be writable; in the other cases the
    // permission bits alone do the work.
    bool m_asNobody;
    QTemporaryDir m_dir;
};

// A dark colour scheme, as a desktop's dark theme gives one: light texts on dark grounds.
QPalette darkScheme() {
    QPalette p(QColor(53, 53, 53), QColor(45, 45, 45));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        p.setColor(role, QColor(230, 230, 230));
    // Has to follow the loop above: setColor without a group sets the role for all groups, so done
    // first, the disabled greys would be overwritten by the light text colour.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(160, 160, 160));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The relative luminance of a colour, by the web's accessibility rules.
double luminance(QRgb rgb) {
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black 0.
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// How well the text of a picture of one control reads: the contrast (1 to 21) of the colour
// furthest from its ground, the ground being its most common colour.
double textContrast(const QImage &picture) {
    // Each pixel is made opaque before counting, so the same colour with different alpha values is
    // one entry and not several.
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000];
    QRgb ground = 0;
    int most = -1;
    // Starting from -1, the first colour is taken whatever its count. Two colours equally common
    // are decided by the hash's order.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) std::tie(ground, most) = std::pair(it.key(), it.value());
    // 1 is what a colour gives against itself, so a picture of one colour, or text painted in the
    // colour of its ground, ends at 1.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double a = luminance(it.key()), b = luminance(ground);
        // White on black gives 1.05 / 0.05 = 21, the highest value. The best colour counts because
        // smoothed letters also leave many in-between shades, which would pull an average down.
        best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
    }
    return best;
}

// The part of a control where its text is drawn, inside its frame or beside its indicator.
QRect textArea(QWidget *control) {
    // The radio button's indicator has strong colours of its own and would make even unreadable
    // text pass, so only the contents rectangle is measured.
    if (auto *button = qobject_cast<QRadioButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
    }
    if (qobject_cast<QLabel *>(control)) return control->contentsRect();
    // Four pixels off each side leave out the frame, whose lines could stand out from the ground
    // when the text does not.
    return control->rect().adjusted(4, 4, -4, -4);
}

// The text a control shows, or "" for one that shows none.
QString shownText(QWidget *control) {
    // Other kinds of control give an empty text, and the colour scheme test skips them on that
    // account.
    if (auto *label = qobject_cast<QLabel *>(control)) return label->text();
    if (auto *box = qobject_cast<QLineEdit *>(control)) return box->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control)) return button->text();
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the rows for
// the test of the same name, which then runs once per row, with init before each run. initTestCase
// comes before them all, and that is what lets a child process turn aside into its scenario before
// any test starts.
class TestMain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startup_shows_the_maximised_frame_with_the_customer_window_inside();
    void startup_on_a_file_that_is_not_a_database_says_why_and_returns_nothing();
    void frame_has_the_toolbar_strip_and_quit_button();
    void toolbar_buttons_and_entries_in_order();
    void menu_bar_entry_opens_what_its_toolbar_command_opens_data();
    void menu_bar_entry_opens_what_its_toolbar_command_opens();
    void f10_and_alt_letters_reach_the_menu_bar_from_a_window();
    void menu_bar_access_keys_are_no_child_windows_own();
    void button_click_opens_its_window_or_nothing_data();
    void button_click_opens_its_window_or_nothing();
    void menu_entry_opens_its_window_or_nothing_data();
    void menu_entry_opens_its_window_or_nothing();
    void report_lists_the_cursor_the_module_holds_at_that_moment();
    void showing_an_open_window_brings_it_forward_without_reloading();
    void a_window_that_closed_itself_loads_again_on_next_use();
    void a_window_whose_load_fails_is_not_shown_data();
    void a_window_whose_load_fails_is_not_shown();
    void closing_the_frame_unloads_every_window();
    void frame_stays_open_while_a_window_refuses_to_close_data();
    void frame_stays_open_while_a_window_refuses_to_close();
    void quit_ends_the_program_at_once_without_unloading_anything();
    void alt_s_in_a_window_never_reaches_the_frames_sair();
    void command_line_data();
    void command_line();
    void qt_dialogs_speak_portuguese_and_numbers_follow_the_region_data();
    void qt_dialogs_speak_portuguese_and_numbers_follow_the_region();
    void default_database_is_in_the_user_data_folder_once_installed_data();
    void default_database_is_in_the_user_data_folder_once_installed();
    void frame_comes_back_with_its_size_place_and_maximised_state();
    void child_window_comes_back_where_it_was_left_data();
    void child_window_comes_back_where_it_was_left();
    void free_windows_stay_above_the_frame_data();
    void free_windows_stay_above_the_frame();
    void every_window_reads_in_a_dark_colour_scheme_data();
    void every_window_reads_in_a_dark_colour_scheme();
    void on_a_small_screen_sair_and_every_window_are_within_reach();
};

// Re-run by alt_s_in_a_window_never_reaches_the_frames_sair as the program in a child process:
// Alt+S in the deposit window before "&Deposito" (Salvar disabled: the window's own "&Sair"),
// then in a new one after it; says what it saw, and ends. A press of the frame's "&Sair" would
// end it before it says anything.
[[noreturn]] void runAccessKeyScenario(const QString &database) {
    MsgBoxCatcher boxes;
    Main *frame = startCaixolo(database);
    // Sent to the control that has the focus, as real typing would be, so that the key travels up
    // from inside the window; the window itself gets it only when nothing in it has the focus.
    auto altS = [&](QWidget *window) {
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_S,
                        Qt::AltModifier);
        QTest::qWait(300); // an access key's click is animated
    };
    frame->Toolbar1_ButtonClick(4);
    // A QPointer, because Alt+S is expected to close the window and may delete it; the line
    // printed below must not touch a deleted widget.
    QPointer<QWidget> deposits = frame->openWindow("frmDeposits");
    // Ends without a word, so the parent, which waits for two "alive" lines, fails.
    if (!QTest::qWaitForWindowActive(frame)) std::_Exit(1); // keys go to an active window
    altS(deposits);
    std::printf("alive, deposits %s\n", deposits && deposits->isVisible() ? "open" : "closed");
    frame->Toolbar1_ButtonClick(4);
    deposits = frame->openWindow("frmDeposits");
    auto *save = deposits->findChild<QPushButton *>("cmdSave");
    // The spy is set up before the key is pressed and counts the clicks on Salvar. One click shows
    // that Alt+S now goes to Salvar and no longer to the window's own Sair.
    QSignalSpy saved(save, &QPushButton::clicked);
    deposits->findChild<QPushButton *>("cmdDeposit")->click();
    altS(deposits);
    std::printf("alive, saved %d\n", int(saved.count()));
    std::fflush(stdout);
    std::_Exit(0);
}

// Declared ahead because initTestCase calls it while its body stands at the end of the file.
// [[noreturn]] has to be on the first declaration.
[[noreturn]] void runSmallScreenScenario(const QString &database);

// Re-run by quit_ends_the_program_at_once_without_unloading_anything as the program in a child
// process: commits one row, leaves another pending, and presses "&Sair".
void TestMain::initTestCase() {
    // None of the scenario functions returns, so at most one of them runs and nothing below is
    // reached in such a child.
    if (qEnvironmentVariableIsSet("CAIXOLO_DIALOG_SCENARIO"))
        runDialogScenario(qEnvironmentVariable("CAIXOLO_DIALOG_SCENARIO"));
    if (qEnvironmentVariableIsSet("CAIXOLO_ACCESS_KEY_SCENARIO"))
        runAccessKeyScenario(qEnvironmentVariable("CAIXOLO_ACCESS_KEY_SCENARIO"));
    if (qEnvironmentVariableIsSet("CAIXOLO_SMALL_SCREEN_SCENARIO"))
        runSmallScreenScenario(qEnvironmentVariable("CAIXOLO_SMALL_SCREEN_SCENARIO"));
    const QString database = qEnvironmentVariable("CAIXOLO_QUIT_SCENARIO");
    // An ordinary run has none of these variables set and leaves here, after which the tests
    // follow.
    if (database.isEmpty()) return;
    Main *frame = startCaixolo(database);
    QVERIFY(frame);
    // If quitting closed the windows in turn, this one would be asked as well and would print
    // "unloaded", which the parent looks for.
    frame->findChild<QMdiArea *>()->addSubWindow(new UnloadProbe)->show();
    // The first row is completed with update() and has to be in the file afterwards. The second
    // gets an addNew() but no update(), so account type 1002 has to be gone when the program ends.
    Mdl::rsAccTypes->addNew();
    Mdl::rsAccTypes->setValue("AccountID", "1001");
    Mdl::rsAccTypes->setValue("AccountName", "Corrente");
    Mdl::rsAccTypes->update();
    Mdl::rsAccTypes->addNew();
    Mdl::rsAccTypes->setValue("AccountID", "1002");
    frame->findChild<QPushButton *>("cmdQuit")->click();
    // Reached only if the click returned. The parent takes this line as proof that "&Sair" did not
    // end the program.
    std::printf("still running\n");
    std::fflush(stdout);
}

void TestMain::init() {
    // Fixes the default locale before each test, so that what is shown and parsed does not depend
    // on the machine's region.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Every test starts as on a first run: no window places kept.
    QFile::remove(windowSettingsFile());
}

void TestMain::startup_shows_the_maximised_frame_with_the_customer_window_inside() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    // The caller owns the frame. It is declared after the database and so destroyed before it,
    // which leaves no window open on a file already removed.
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QVERIFY(frame);
    QVERIFY(frame->isVisible());
    QVERIFY(frame->windowState() & Qt::WindowMaximized);
    QCOMPARE(openWindows(*frame), QStringList{"frmCustomers"});
    QWidget *customers = frame->openWindow("frmCustomers");
    QVERIFY(isMdiChild(customers));
    QVERIFY(customers->isVisible());
    QVERIFY(Mdl::cnDatabase && Mdl::cnDatabase->isOpen());
}

void TestMain::startup_on_a_file_that_is_not_a_database_says_why_and_returns_nothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dbBank.mdb");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file exists and has 4096 bytes, but beyond its first 15 it holds only zeros, so the
    // refusal has to come from its content and not from a missing or empty file.
    file.write(QByteArray("Standard Jet DB").leftJustified(4096, '\0'));
    file.close();

    MsgBoxCatcher boxes;
    QCOMPARE(startCaixolo(path), nullptr);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    QVERIFY2(boxes.lastText().contains("dbBank.mdb"), qPrintable(boxes.lastText()));
    // A frame created before the failure and then left behind would still be found among the
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Main *>(w));
}

void TestMain::frame_has_the_toolbar_strip_and_quit_button() {
    TestDatabase db;
    Main frame;
    // A Main made directly has to be loaded and shown by the test; startCaixolo does more, and
    // opens the customer window too.
    frame.Form_Load();
    frame.show();
    QCOMPARE(frame.objectName(), QString("Main"));
    QCOMPARE(frame.windowTitle(), QString("Caixolo"));
    QCOMPARE(frame.findChild<QMdiArea *>()->background().color(), QColor(224, 224, 224));
    auto *strip = frame.findChild<QWidget *>("Picture1");
    QVERIFY(strip && strip->isVisible());
    // At the frame's top edge, under the menu bar.
    auto *menuBar = frame.findChild<QMenuBar *>("MenuBar");
    QVERIFY(menuBar && menuBar->isVisible());
    QCOMPARE(menuBar->mapTo(&frame, QPoint()), QPoint(0, 0));
    // Both positions are mapped to the frame, so the strip's top has to be exactly the menu bar's
    // height, with neither gap nor overlap.
    QCOMPARE(strip->mapTo(&frame, QPoint()), QPoint(0, menuBar->height()));
    QCOMPARE(strip->width(), frame.width());
    QCOMPARE(strip->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(toolbar(frame)->parentWidget(), strip);
    auto *quit = strip->findChild<QPushButton *>("cmdQuit");
    QVERIFY(quit && quit->isVisible());
    QCOMPARE(quit->text(), QString("&Sair"));
}

void TestMain::toolbar_buttons_and_entries_in_order() {
    TestDatabase db;
    Main frame;
    // Form_Load is not called here: buttons and menus have to be there as soon as the frame is
    // constructed.
    const QList<QAction *> buttons = toolbar(frame)->actions();
    QCOMPARE(buttons.size(), 21);
    // An empty caption stands for a separator. Seven captions with two separators after each make
    // the 21 buttons.
    const QStringList captions = {"Clientes",   "", "", "Depósitos",   "", "", "Saques",    "", "",
                                  "Transações", "", "", "Localizar..", "", "", "Configura", "", "",
                                  "Relatórios", "", ""};
    for (int i = 0; i < 21; ++i) {
        QCOMPARE(buttons[i]->isSeparator(), captions[i].isEmpty());
        QCOMPARE(buttons[i]->text(), captions[i]);
        // Indexes from 0 here: 15 is Configura and 18 Relatórios. Toolbar1_ButtonClick counts from
        // 1, so Depósitos, at index 3, is its button 4.
        const bool dropDown = i == 15 || i == 18;
        QCOMPARE(bool(buttons[i]->menu()), dropDown);
        if (dropDown) {
            auto *face = qobject_cast<QToolButton *>(toolbar(frame)->widgetForAction(buttons[i]));
            // With this mode only the arrow opens the menu, while a press on the face triggers the
            // button's own action.
            QCOMPARE(face->popupMode(), QToolButton::MenuButtonPopup);
        }
    }
    // Gives each entry as "text=key", so a single comparison covers captions, keys and order.
    auto entries = [](QAction *button) {
        QStringList out;
        for (QAction *entry : button->menu()->actions())
            out << entry->text() + "=" + entry->data().toString();
        return out;
    };
    QCOMPARE(entries(buttons[15]),
             (QStringList{"Tipos de Contas=acc_type", "Config. Usuário=users",
                          "Histórico de alterações=history", "Lançar Juros...=interest"}));
    QCOMPARE(entries(buttons[18]),
             (QStringList{"Clientes=customer", "Depósitos=deposit", "Saques=withdraw",
                          "Transações=transact", "Customizar=custom",
                          "Conferência de saldos=balance_check"}));
    for (QAction *entry : buttons[18]->menu()->actions())
        QVERIFY(entry->isVisible() && entry->isEnabled());
}

namespace {

QMenuBar *menuBar(Main &frame) {
    return frame.findChild<QMenuBar *>("MenuBar");
}

// The entry of the menu bar's menu of that name, by its text without the access key's mark.
QAction *menuBarEntry(Main &frame, const QString &menu, const QString &entry) {
    // The menu is found by object name and not by title. text() returns a copy, so removing the
    // mark does not change the entry.
    for (QAction *action : menuBar(frame)->findChild<QMenu *>(menu)->actions())
        if (action->text().remove('&') == entry) return action;
    return nullptr;
}

// The menu open now, or nullptr.
QMenu *openMenu() {
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

} // namespace

void TestMain::menu_bar_entry_opens_what_its_toolbar_command_opens_data() {
    // A row expects either a window or a report. An empty window name means that no window opens,
    // and 0 report rows that no preview does.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("reportRows");
    QTest::newRow("Clientes") << "mnuClientes"
                              << "Cadastro de clientes"
                              << "frmCustomers" << 0;
    QTest::newRow("Depósitos") << "mnuMovimento"
                               << "Depósitos"
                               << "frmDeposits" << 0;
    QTest::newRow("Saques") << "mnuMovimento"
                            << "Saques"
                            << "frmWithdrawal" << 0;
    QTest::newRow("Transações") << "mnuMovimento"
                                << "Transações"
                                << "frmTransactions" << 0;
    QTest::newRow("Tipos de Contas") << "mnuConfigura"
                                     << "Tipos de Contas"
                                     << "frmAccTypes" << 0;
    QTest::newRow("Histórico") << "mnuConfigura"
                               << "Histórico de alterações"
                               << "frmHistory" << 0;
    QTest::newRow("Juros") << "mnuConfigura"
                           << "Lançar Juros..."
                           << "frmInterest" << 0;
    // The counts match what the test inserts: two customers, one deposit and one withdrawal. A
    // report drawn from the wrong table would mostly show another number.
    QTest::newRow("Clientes report") << "mnuRelatorios"
                                     << "Clientes"
                                     << "" << 2;
    QTest::newRow("Depósitos report") << "mnuRelatorios"
                                      << "Depósitos"
                                      << "" << 1;
    QTest::newRow("Saques report") << "mnuRelatorios"
                                   << "Saques"
                                   << "" << 1;
    QTest::newRow("Conferência") << "mnuRelatorios"
                                 << "Conferência de saldos"
                                 << "frmBalanceCheck" << 0;
}

void TestMain::menu_bar_entry_opens_what_its_toolbar_command_opens() {
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QString, window);
    QFETCH(int, reportRows);
    TestDatabase db;
    db.addCustomer("2004001", "Ana", "A1");
    db.addCustomer("2004002", "Rui", "A2");
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AmountDeposited) VALUES "
            "('1001', '2004001', 10000)");
    db.exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AmountWithdrawn) VALUES "
            "('1001', '2004002', 10000)");
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    QAction *item = menuBarEntry(frame, menu, entry);
    QVERIFY(item);
    // Triggers the action without opening the menu; the way there by keyboard has a test of its
    // own.
    item->trigger();
    QCOMPARE(openWindows(frame), window.isEmpty() ? QStringList() : QStringList{window});
    std::vector<std::unique_ptr<QWidget>> previews;
    // 0 becomes an empty list, not {0}, so a preview that opens with no rows still fails.
    QCOMPARE(takeReportRows(previews), reportRows ? QList<int>{reportRows} : QList<int>());
    QCOMPARE(boxes.count(), 0);
}

void TestMain::f10_and_alt_letters_reach_the_menu_bar_from_a_window() {
    TestDatabase db;
    db.addCustomer("2004001", "Ana", "A1");
    MsgBoxCatcher boxes;
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    // Key events and access keys need an active window; without this wait the first key might find
    // no focus.
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    QWidget *customers = frame->openWindow("frmCustomers");
    // The focus has to be inside the child window, or the test would only show that keys pressed
    // in the frame itself reach the menu bar.
    QVERIFY(customers && customers->isAncestorOf(QApplication::focusWidget()));
    const QStringList titles = [&] {
        QStringList out;
        for (QAction *menu : menuBar(*frame)->actions())
            out << menu->text();
        return out;
    }();
    // The titles are fixed here because the loop below reads its letters from them: T, M, G, O and
    // X.
    QCOMPARE(titles,
             QStringList({"Clien&tes", "&Movimento", "Confi&gura", "Relatóri&os", "Cai&xa"}));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    // Menus open and close through events, so each step waits for its effect. A key sent too early
    // would go to the menu still closing, or to the window behind it.
    QTRY_VERIFY(openMenu());
    QCOMPARE(openMenu()->objectName(), QString("mnuClientes"));
    QTest::keyClick(openMenu(), Qt::Key_Escape);
    QTRY_VERIFY(!openMenu());

    // Each menu's own Alt+letter opens it.
    for (QAction *title : menuBar(*frame)->actions()) {
        // mnemonic("Clien&tes") is Alt+T. Only its key is taken from the sequence, as keyClick
        // gets the modifier separately.
        const QKeySequence key = QKeySequence::mnemonic(title->text());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key[0].key()), Qt::AltModifier);
        QTRY_VERIFY(openMenu());
        QCOMPARE(openMenu(), title->menu());
        QTest::keyClick(openMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!openMenu());
    }

    // Alt+M, then the entry's own letter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(openMenu());
    QCOMPARE(openMenu()->objectName(), QString("mnuMovimento"));
    // Sent to the open menu, where a plain letter picks the entry; Alt is needed only on the menu
    // bar.
    QTest::keyClick(openMenu(), Qt::Key_D);
    QTRY_VERIFY(frame->openWindow("frmDeposits"));
    QTRY_VERIFY(!openMenu());

    // The deposit window now has the focus, so this also tries the menu bar from a second window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(openMenu());
    QCOMPARE(openMenu()->objectName(), QString("mnuCaixa"));
    QTest::keyClick(openMenu(), Qt::Key_T);
    QTRY_VERIFY(frame->openWindow("frmTransfer"));
    QCOMPARE(boxes.count(), 0);
}

void TestMain::menu_bar_access_keys_are_no_child_windows_own() {
    TestDatabase db;
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    // Customers, deposits and withdrawals. With the five opened by key just below, they make the
    // eight child windows counted at the end.
    for (int button : {1, 4, 7})
        frame.Toolbar1_ButtonClick(button);
    for (const char *key :
         {"acc_type", "interest", "balance_check", "statement_period", "transfer"})
        frame.Toolbar1_ButtonMenuClick(key);
    QSet<QString> menuKeys;
    for (QAction *menu : menuBar(frame)->actions())
        menuKeys << QKeySequence::mnemonic(menu->text()).toString();
    // A title without an access key would put an empty string in the set, and then each button
    // without one would count as a clash.
    QVERIFY(!menuKeys.contains(QString()));
    QStringList shared;
    for (QMdiSubWindow *child : frame.findChild<QMdiArea *>()->subWindowList())
        for (QAbstractButton *button : child->findChildren<QAbstractButton *>()) {
            const QString key = QKeySequence::mnemonic(button->text()).toString();
            // Qt cannot tell which of two controls an access key shared by both is meant for, so
            // Alt+letter would no longer surely open the menu. The names are gathered so that one
            // run shows all clashes.
            if (menuKeys.contains(key))
                shared << child->widget()->objectName() + ": " + button->text();
        }
    // A window that failed to open would have no buttons to compare and would slip through; the
    // count rules that out.
    QCOMPARE(frame.findChild<QMdiArea *>()->subWindowList().size(), 8);
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join(", ")));
}

void TestMain::button_click_opens_its_window_or_nothing_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("window");
    const QMap<int, QString> opens = {
        {1, "frmCustomers"}, {4, "frmDeposits"}, {7, "frmWithdrawal"}, {10, "frmTransactions"}};
    // All 21 buttons get a row. Those missing from the map, such as the separators 2 and 3, get an
    // empty name from value(), which means that nothing opens.
    for (int index = 1; index <= 21; ++index)
        QTest::addRow("button %d", index) << index << opens.value(index);
}

void TestMain::button_click_opens_its_window_or_nothing() {
    QFETCH(int, index);
    QFETCH(QString, window);
    TestDatabase db;
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    // The way a user clicks it; the separators cannot be clicked, so they get the handler.
    QAction *button = toolbar(frame)->actions().at(index - 1);
    if (button->isSeparator())
        frame.Toolbar1_ButtonClick(index);
    else
        button->trigger();
    QCOMPARE(openWindows(frame), window.isEmpty() ? QStringList() : QStringList{window});
    if (!window.isEmpty()) {
        QWidget *opened = frame.openWindow(window);
        QVERIFY(opened->isVisible());
        // Of the windows these buttons open, only the ledger browser stands free of the MDI area.
        QCOMPARE(isMdiChild(opened), window != "frmTransactions");
        // window() climbs to the top-level window: from a child that is the frame, from a free
        // window the window itself. The next check holds for both kinds, since a free window still
        // has the frame as its parent.
        QVERIFY(opened->window() == (isMdiChild(opened) ? &frame : opened));
        QCOMPARE(opened->parentWidget()->window(), &frame);
        // Every window has a fixed border with a close box and no minimise or maximise.
        const Qt::WindowFlags flags =
            isMdiChild(opened) ? opened->parentWidget()->windowFlags() : opened->windowFlags();
        // A child's border belongs to its QMdiSubWindow, not to the form inside it, so for a child
        // the flags were taken from the parent.
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    }
    QCOMPARE(boxes.count(), 0);
}

void TestMain::menu_entry_opens_its_window_or_nothing_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("window");
    // An empty list says that no preview opens at all. That differs from {0}, which would be a
    // preview with no rows.
    QTest::addColumn<QList<int>>("reportRows");
    // Three customers, two deposits, one withdrawal: each report shows its own table.
    QTest::newRow("Tipos de Contas") << "acc_type"
                                     << "frmAccTypes" << QList<int>();
    QTest::newRow("Config. Usuário") << "users"
                                     << "" << QList<int>();
    QTest::newRow("Lançar Juros...") << "interest"
                                     << "frmInterest" << QList<int>();
    QTest::newRow("Clientes report") << "customer"
                                     << "" << QList<int>{3};
    QTest::newRow("Depósitos report") << "deposit"
                                      << "" << QList<int>{2};
    QTest::newRow("Saques report") << "withdraw"
                                   << "" << QList<int>{1};
    QTest::newRow("Transações report") << "transact"
                                       << "" << QList<int>();
    QTest::newRow("Customizar") << "custom"
                                << "" << QList<int>();
    QTest::newRow("Histórico de alterações") << "history"
                                             << "frmHistory" << QList<int>();
    QTest::newRow("Conferência de saldos") << "balance_check"
                                           << "frmBalanceCheck" << QList<int>();
    // Written almost like "acc_type", this key has to open nothing.
    QTest::newRow("key compared case-sensitively") << "Acc_Type"
                                                   << "" << QList<int>();
    QTest::newRow("empty key") << ""
                               << "" << QList<int>();
}

void TestMain::menu_entry_opens_its_window_or_nothing() {
    QFETCH(QString, key);
    QFETCH(QString, window);
    QFETCH(QList<int>, reportRows);
    TestDatabase db;
    for (const char *id : {"2004001", "2004002", "2004003"})
        db.addCustomer(id, "Ana", QString("A") + id);
    // Three customers, two deposits and one withdrawal give three different counts, so a report
    // built on another table's cursor cannot pass.
    for (const char *id : {"1001", "1002"})
        db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, Narration, "
                "AmountDeposited, Mode, CheckNO, Dated) VALUES (?, '2004001', 'A2004001', "
                "'DEPOSITO', 5000000, 'DINHEIRO', 'N/A', '2004-11-20')",
                {id});
    db.exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AccountNo, Narration, "
            "AmountWithdrawn, Dated) VALUES ('1001', '2004002', 'A2004002', 'SAQUE', 100000, "
            "'2004-11-21')");
    MsgBoxCatcher boxes;
    Main frame;
    frame.Form_Load();
    frame.show();
    // A key that stands in a menu goes the user's way, through its entry. "Acc_Type" and the empty
    // key have no entry and are given to the handler.
    if (QAction *entry = menuEntry(frame, key))
        entry->trigger();
    else
        frame.Toolbar1_ButtonMenuClick(key);
    QCOMPARE(openWindows(frame), window.isEmpty() ? QStringList() : QStringList{window});
    // The history, as large as the ledger browser, opens as a window of its own.
    if (!window.isEmpty())
        QCOMPARE(isMdiChild(frame.openWindow(window)), window != QLatin1String("frmHistory"));
    std::vector<std::unique_ptr<QWidget>> previews;
    QCOMPARE(takeReportRows(previews), reportRows);
    QCOMPARE(boxes.count(), 0);
}

void TestMain::report_lists_the_cursor_the_module_holds_at_that_moment() {
    TestDatabase db;
    db.addCustomer("2004001", "Ana", "A1");
    Main frame;
    frame.Form_Load();
    frame.show();
    std::vector<std::unique_ptr<QWidget>> previews;
    frame.Toolbar1_ButtonMenuClick("customer");
    // Taking the preview over here gives the test control of its life until previews is cleared
    // below.
    QCOMPARE(takeReportRows(previews), QList<int>{1});

    // Another window's load replaces the module's cursors; the report takes the new one.
    db.addCustomer("2004002", "Bruno", "A2");
    frame.Toolbar1_ButtonMenuClick("acc_type");
    // Deletes the first preview. Were it still visible, the next count would list two reports
    // instead of one.
    previews.clear();
    frame.Toolbar1_ButtonMenuClick("customer");
    QCOMPARE(takeReportRows(previews), QList<int>{2});
}

void TestMain::showing_an_open_window_brings_it_forward_without_reloading() {
    TestDatabase db;
    Main frame;
    frame.Form_Load();
    frame.show();
    frame.Toolbar1_ButtonMenuClick("acc_type");
    QWidget *accTypes = frame.openWindow("frmAccTypes");
    frame.Toolbar1_ButtonClick(4);
    auto *area = frame.findChild<QMdiArea *>();
    // The deposit window, opened last, has to be in front; otherwise asking for the account types
    // again would prove nothing about bringing forward.
    QCOMPARE(area->activeSubWindow()->widget(), frame.openWindow("frmDeposits"));

    // Every load opens the database afresh; bringing forward must not.
    const auto connection = Mdl::cnDatabase;
    // Kept for comparison after the second request: had the window loaded again, the module would
    // hold another connection and another cursor.
    const auto customers = Mdl::rsCustomers;
    frame.Toolbar1_ButtonMenuClick("acc_type");
    QCOMPARE(frame.openWindow("frmAccTypes"), accTypes);
    QCOMPARE(area->activeSubWindow()->widget(), accTypes);
    QCOMPARE(Mdl::cnDatabase, connection);
    QCOMPARE(Mdl::rsCustomers, customers);
    // One for the deposits and one for the account types; a third would mean the window had been
    // opened a second time.
    QCOMPARE(area->subWindowList().size(), 2);

    // Minimised, it is still the open window.
    area->activeSubWindow()->showMinimized();
    // A minimised window is hidden from view but still loaded, so this must find it and not build
    // another.
    frame.Toolbar1_ButtonMenuClick("acc_type");
    QCOMPARE(frame.openWindow("frmAccTypes"), accTypes);
    QCOMPARE(area->subWindowList().size(), 2);
}

void TestMain::a_window_that_closed_itself_loads_again_on_next_use() {
    TestDatabase db;
    Main frame;
    frame.Form_Load();
    frame.show();
    frame.Toolbar1_ButtonClick(7);
    frame.Toolbar1_ButtonClick(10);
    // One child window and one free-standing window, as the frame holds the two kinds differently.
    closeWindow(frame.openWindow("frmWithdrawal"));
    closeWindow(frame.openWindow("frmTransactions"));
    QCOMPARE(openWindows(frame), QStringList());
    // The surrounding QMdiSubWindow has to go as well. If only the form were deleted, an empty
    // border would stay in the area.
    QVERIFY(frame.findChild<QMdiArea *>()->subWindowList().isEmpty());

    frame.Toolbar1_ButtonClick(7);
    frame.Toolbar1_ButtonClick(10);
    // In the order of kWindowClasses, not in the order of opening, though here the two agree.
    QCOMPARE(openWindows(frame), (QStringList{"frmWithdrawal", "frmTransactions"}));
    QVERIFY(frame.openWindow("frmWithdrawal")->isVisible());
    QVERIFY(frame.openWindow("frmTransactions")->isVisible());
}

void TestMain::a_window_whose_load_fails_is_not_shown_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("window");
    // A row with an empty key uses the button's index; otherwise the key counts and the index 0 is
    // not used. The rows cover a child window and a free one, by button and by menu entry.
    QTest::newRow("customers") << 1 << ""
                               << "frmCustomers";
    QTest::newRow("transactions browser") << 10 << ""
                                          << "frmTransactions";
    QTest::newRow("account types") << 0 << "acc_type"
                                   << "frmAccTypes";
}

void TestMain::a_window_whose_load_fails_is_not_shown() {
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, window);
    TestDatabase db;
    QTemporaryDir dir;
    const QString junk = dir.filePath("dbBank.mdb");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a database at all");
    file.close();
    Main frame;
    frame.Form_Load();
    frame.show();
    // Every window's load opens the database again; now it is a file that is not one.
    Mdl::SetDatabasePath(junk);
    // Set up after the frame has loaded, so the count holds only the boxes of the failing load.
    MsgBoxCatcher boxes;
    if (key.isEmpty())
        frame.Toolbar1_ButtonClick(index);
    else
        frame.Toolbar1_ButtonMenuClick(key);
    // Exactly one: the user is told of the failure, and told once.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
    QVERIFY(frame.openWindow(window) == nullptr);
    QVERIFY(frame.findChild<QMdiArea *>()->subWindowList().isEmpty());
    // The MDI area was checked above; this catches a free-standing window left visible after its
    // load failed.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible() || w == &frame, w->metaObject()->className());
}

void TestMain::closing_the_frame_unloads_every_window() {
    TestDatabase db;
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QVERIFY(frame);
    frame->Toolbar1_ButtonClick(10);
    frame->Toolbar1_ButtonMenuClick("acc_type");
    // close() returns true only if the frame accepted the event, that is, if no window refused.
    // The frame is hidden but not deleted by it, so it can still be asked about its windows
    // afterwards.
    QVERIFY(frame->close());
    QVERIFY(!frame->isVisible());
    QCOMPARE(openWindows(*frame), QStringList());
    // The customer window's unload closes the shared connection.
    QVERIFY(!Mdl::cnDatabase->isOpen());
}

void TestMain::frame_stays_open_while_a_window_refuses_to_close_data() {
    // The frame has to ask both kinds of window: those in the MDI area and those that are merely
    // its children as widgets.
    QTest::addColumn<bool>("child");
    QTest::newRow("child window") << true;
    QTest::newRow("free-standing window") << false;
}

void TestMain::frame_stays_open_while_a_window_refuses_to_close() {
    QFETCH(bool, child);
    TestDatabase db;
    Main frame;
    frame.Form_Load();
    frame.show();
    auto *refusing = new RefusingWindow;
    if (child) {
        frame.findChild<QMdiArea *>()->addSubWindow(refusing)->show();
    } else {
        // With Qt::Window it stays a window of its own although the frame is its parent and
        // deletes it. setParent hides a widget, so show() has to come after.
        refusing->setParent(&frame, Qt::Window);
        refusing->show();
    }
    // The refusal has to travel up: the window ignores its close event, and the frame's own
    // close() must then return false and leave both visible.
    QVERIFY(!frame.close());
    QVERIFY(frame.isVisible());
    QVERIFY(refusing->isVisible());
}

void TestMain::quit_ends_the_program_at_once_without_unloading_anything() {
    TestDatabase db;
    // Starts as a failure, so a child that times out cannot pass for one that ended with 0.
    int exitCode = -1;
    const QByteArray out = runQuitScenario(db.path(), exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY2(!out.contains("unloaded"), out.constData());
    QVERIFY2(!out.contains("still running"), out.constData());
    // Read from this process after the child has ended, so it shows what is really stored: 1001,
    // which was updated, and not the pending 1002.
    QCOMPARE(db.column("SELECT AccountID FROM tblAccTypes"), QVariantList{"1001"});
    // Where the frame stood is kept all the same.
    QVERIFY(QSettings(windowSettingsFile(), QSettings::NativeFormat).contains("Main/geometry"));
    // And the normal end made its backup copy, whole (a server's database is the server's to back
    // up).
    if (TestDatabase::onServer()) return;
    const auto copies = data::backup::datedCopies(db.path(), QDir(db.folder()).filePath("backups"));
    QCOMPARE(copies.size(), 1);
    // A copy of the right name might still be damaged or cut short, so its content is checked as
    // well as its presence.
    data::backup::check(copies.constFirst().path);
}

void TestMain::alt_s_in_a_window_never_reaches_the_frames_sair() {
    TestDatabase db;
    // Runs as a child because a key that did reach the frame's "&Sair" would end the test program
    // itself.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CAIXOLO_ACCESS_KEY_SCENARIO", db.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"-silent"});
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    // Compares the end only, so lines printed earlier do no harm. Had the frame's "&Sair" been
    // pressed, one or both lines would be missing.
    QVERIFY2(said.endsWith(QStringLiteral("alive, deposits closed\nalive, saved 1\n")),
             qPrintable(said));
}

void TestMain::command_line_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // An empty text in either column asks for nothing, since every string contains the empty one.
    // In these rows 2 goes with wrong usage, 1 with a request understood but refused, and 0 with
    // an answer.
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "caixolo 1.0.0"
                               << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "--database <ARQUIVO>"
                            << "";
    QTest::newRow("--help in Portuguese") << QStringList{"--help"} << 0 << "Mostra a ajuda"
                                          << "";
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << "--database <ARQUIVO>"
                                << "";
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << ""
                                    << "caixolo: Opção desconhecida 'colour'.";
    QTest::newRow("stray argument") << QStringList{"dbBank.mdb"} << 2 << ""
                                    << "caixolo: argumento inesperado 'dbBank.mdb'";
    // Qt has to take its own option out of the arguments before the program reads them; otherwise
    // "-platform" would end as an unknown option with exit code 2.
    QTest::newRow("Qt's own option with ours")
        << QStringList{"-platform", "offscreen", "--version"} << 0 << "caixolo 1.0.0"
        << "";
    QTest::newRow("backup of a server's database")
        << QStringList{"--backup", "/tmp/copia.mdb", "--database", "postgresql://localhost/banco"}
        << 1 << ""
        << "com pg_dump";
    QTest::newRow("--database without a path") << QStringList{"--database"} << 2 << ""
                                               << "Faltando valor após '--database'";
    QTest::newRow("--backup with --restore")
        << QStringList{"--backup", "a.mdb", "--restore", "b.mdb"} << 2 << ""
        << "use só uma destas opções de cada vez: --check, --post-interest, --backup, --restore";
    QTest::newRow("--check with --backup")
        << QStringList{"--check", "--backup", "a.mdb"} << 2 << ""
        << "use só uma destas opções de cada vez: --check, --post-interest, --backup, --restore";
}

void TestMain::command_line() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);
    // Told apart from a wrong answer: without this check a program not yet built would only show
    // as a failed wait.
    QVERIFY2(QFileInfo::exists(builtProgram()), qPrintable(builtProgram()));
    // Answered without any window system, as on a server or over ssh.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A program that set up its windows before reading its arguments would find no display and
    // fail. QT_QPA_PLATFORM goes too, as a value such as "offscreen" in the test's own environment
    // would hide that.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(builtProgram(), arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), exitCode);
    QVERIFY(QString(program.readAllStandardOutput()).contains(stdoutHas));
    const QString err = program.readAllStandardError();
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    // Whatever the mistake in usage, the message has to end up pointing to the help, so this is
    // asked of each row with exit code 2.
    if (exitCode == 2) QVERIFY2(err.contains("Experimente 'caixolo --help'."), qPrintable(err));
}

void TestMain::qt_dialogs_speak_portuguese_and_numbers_follow_the_region_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("decimal");
    // The buttons have to be Portuguese in both rows, while the decimal separator changes with
    // LANG.
    QTest::newRow("Brazilian desktop") << "pt_BR.UTF-8"
                                       << ",";
    QTest::newRow("American desktop") << "en_US.UTF-8"
                                      << ".";
}

void TestMain::qt_dialogs_speak_portuguese_and_numbers_follow_the_region() {
    QFETCH(QString, lang);
    QFETCH(QString, decimal);
    TestDatabase db;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_NUMERIC take precedence over LANG, and LANGUAGE can steer the translations, so
    // any of them left over from the tester's desktop would decide in place of the row's value.
    for (const char *name : {"LC_ALL", "LC_NUMERIC", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert("LANG", lang);
    env.insert("CAIXOLO_DIALOG_SCENARIO", db.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"-silent"});
    QVERIFY(child.waitForFinished(60000));
    const QString out = child.readAllStandardOutput();
    // "button: " is printed by the scenario before each text, and the line end makes the match
    // whole: "Salvar como" would not do.
    QVERIFY2(out.contains("button: Salvar\n"), qPrintable(out));
    QVERIFY2(out.contains("button: Cancelar\n"), qPrintable(out));
    QVERIFY2(out.contains("decimal: " + decimal + "\n"), qPrintable(out));
}

void TestMain::default_database_is_in_the_user_data_folder_once_installed_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writable");
    // True where the database is expected next to the program, which takes both a folder that is
    // not an installed bin and the right to write in it. The other rows each break one or both of
    // these conditions.
    QTest::addColumn<bool>("beside");
    QTest::newRow("build folder") << "build" << true << true;
    QTest::newRow("build folder not writable") << "build" << false << false;
    QTest::newRow("installed in /usr/bin, writable as for root") << "usr/bin" << true << false;
    QTest::newRow("installed in /usr/local/bin") << "usr/local/bin" << true << false;
    QTest::newRow("installed in another prefix") << "opt/caixolo/bin" << true << false;
    QTest::newRow("installed, folder not writable") << "usr/bin" << false << false;
}

void TestMain::default_database_is_in_the_user_data_folder_once_installed() {
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    QFETCH(bool, beside);
    // Declared before the processes, so they are ended before its folder is removed.
    const InstalledCopy copy(folder, writable);
    const QString besideProgram = copy.path(folder + "/dbBank.mdb");
    const QString userData = copy.path("data/Caixolo/dbBank.mdb");
    const QString expected = beside ? besideProgram : userData;

    QProcess help;
    copy.start(help, {"--help"});
    QVERIFY(help.waitForFinished(30000));
    // The help is wrapped to lines, so the path may stand on the line after "aqui:". simplified()
    // turns each run of blanks and line ends into one space and makes the search independent of
    // it.
    const QString text = QString(help.readAllStandardOutput()).simplified();
    QVERIFY2(text.contains("aqui: " + expected), qPrintable(text + help.readAllStandardError()));

    // A real start without --database creates the file there, and only there.
    QProcess program;
    copy.start(program, {});
    // The program shows its window and does not end by itself, so the test waits for the file and
    // then kills it. The macro builds a new QFileInfo at each try, so no old size is kept, and
    // asking for more than 0 bytes waits for content and not just for the name.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(expected).size() > 0, 30000);
    program.kill();
    program.waitForFinished();
    // Checked once the program is dead, so it cannot create the second file afterwards.
    QVERIFY(!QFileInfo::exists(beside ? userData : besideProgram));
}

void TestMain::frame_comes_back_with_its_size_place_and_maximised_state() {
    TestDatabase db;
    // Each start gets its own block below, so one frame is destroyed before the next reads what it
    // left in the settings file.
    auto start = [&db] { return std::unique_ptr<Main>(startCaixolo(db.path())); };
    const QRect left(40, 50, 700, 500);
    {
        auto frame = start();
        QVERIFY(frame->isMaximized()); // the first time
        // Has to come before setGeometry: the place is to be that of the normal window, not of the
        // maximised one.
        frame->showNormal();
        frame->setGeometry(left);
        // The places are kept on closing, so the test closes the frame properly and does not just
        // let it be destroyed.
        QVERIFY(frame->close());
    }
    QVERIFY(QFileInfo::exists(windowSettingsFile()));
    {
        auto frame = start();
        QVERIFY(!frame->isMaximized());
        QCOMPARE(frame->geometry(), left);
        // Leaves maximised, with the size from the first round still underneath; the third start
        // has to bring back both.
        frame->showMaximized();
        QVERIFY(frame->close());
    }
    {
        auto frame = start();
        QVERIFY(frame->isMaximized());
        // Its size before it was maximised comes back when it is restored.
        frame->showNormal();
        QCOMPARE(frame->geometry(), left);
    }
}

void TestMain::child_window_comes_back_where_it_was_left_data() {
    QTest::addColumn<QPoint>("leftAt");
    QTest::addColumn<bool>("outside");
    QTest::newRow("inside the area") << QPoint(70, 30) << false;
    // Far beyond any usual area, as if the window had been left on a much larger screen.
    QTest::newRow("beyond a smaller area") << QPoint(5000, 4000) << true;
}

void TestMain::child_window_comes_back_where_it_was_left() {
    QFETCH(QPoint, leftAt);
    QFETCH(bool, outside);
    TestDatabase db;
    // Returns the QMdiSubWindow, since that is what has a position in the area; the form inside
    // sits at a fixed place within it.
    auto depositsFrame = [](Main &frame) {
        frame.Toolbar1_ButtonClick(4);
        return qobject_cast<QMdiSubWindow *>(frame.openWindow("frmDeposits")->parentWidget());
    };
    QPoint customersAt;
    {
        std::unique_ptr<Main> frame(startCaixolo(db.path()));
        // The customer window is not moved, so its default place has to survive the round as well.
        customersAt = frame->openWindow("frmCustomers")->parentWidget()->pos();
        depositsFrame(*frame)->move(leftAt);
        QVERIFY(frame->close());
    }
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    QCOMPARE(frame->openWindow("frmCustomers")->parentWidget()->pos(), customersAt);
    QMdiSubWindow *deposits = depositsFrame(*frame);
    const QRect area = frame->findChild<QMdiArea *>()->viewport()->rect();
    // In an area 800 wide, a window 500 wide left at x = 5000 has to come back at 300. For one
    // wider than the area the difference is negative and max gives 0, which keeps its left edge in
    // view.
    if (outside) {
        // Pulled in to the nearest place where the whole window is inside the area.
        QCOMPARE(deposits->pos(), QPoint(std::max(0, area.width() - deposits->width()),
                                         std::max(0, area.height() - deposits->height())));
    } else {
        QCOMPARE(deposits->pos(), leftAt);
    }
}

void TestMain::free_windows_stay_above_the_frame_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("key");
    // Button 0 means that the row goes by its key, as the test tries the button first.
    QTest::newRow("Transações") << 10 << "";
    QTest::newRow("Histórico de alterações") << 0 << "history";
    QTest::newRow("report preview") << 0 << "customer";
}

void TestMain::free_windows_stay_above_the_frame() {
    QFETCH(int, button);
    QFETCH(QString, key);
    TestDatabase db;
    db.addCustomer("2004001", "Ana", "A1");
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    if (button)
        frame->Toolbar1_ButtonClick(button);
    else
        frame->Toolbar1_ButtonMenuClick(key);
    QWidget *window = QApplication::activeWindow();
    // Looks for the visible top-level widget that is neither the frame nor a menu. The active
    // window is only where the search starts, since the new one may not be active yet.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != frame.get() && w->isVisible() && !qobject_cast<QMenu *>(w)) window = w;
    QVERIFY(window && window != frame.get());
    // Transient for the frame, as a dialog, which the window system keeps above its owner.
    QCOMPARE(window->windowType(), Qt::Dialog);
    QCOMPARE(window->parentWidget(), frame.get());
    // A widget has a window handle only once its native window exists. The transient parent is set
    // on that handle, and it is what the window system goes by, whatever the widgets' own parents
    // are.
    QVERIFY(window->windowHandle());
    QCOMPARE(window->windowHandle()->transientParent(), frame->windowHandle());
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
}

void TestMain::every_window_reads_in_a_dark_colour_scheme_data() {
    QTest::addColumn<QString>("window");
    for (const QString &name : kWindowClasses)
        QTest::newRow(qPrintable(name)) << name;
    // Not a window but a widget of the frame, so the test looks it up by object name instead of
    // through openWindow.
    QTest::newRow("the frame's toolbar strip") << "Picture1";
}

void TestMain::every_window_reads_in_a_dark_colour_scheme() {
    QFETCH(QString, window);
    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(darkScheme());
    // The palette belongs to the whole application. The guard puts it back even when a failed
    // check returns early, and being declared before the frame it acts after the frame is gone.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    TestDatabase db;
    db.addAccountType("1001", "Corrente", "100");
    db.addCustomer("2004001", "ANA", "A1");
    MsgBoxCatcher boxes;
    std::unique_ptr<Main> frame(startCaixolo(db.path()));
    // startCaixolo has opened the customers; these calls open the other seven, so each name in
    // kWindowClasses finds its window whatever row is running.
    frame->Toolbar1_ButtonMenuClick("acc_type");
    for (int button : {4, 7, 10})
        frame->Toolbar1_ButtonClick(button);
    for (const char *key : {"interest", "history", "balance_check"})
        frame->Toolbar1_ButtonMenuClick(key);
    QWidget *shown =
        window == "Picture1" ? frame->findChild<QWidget *>(window) : frame->openWindow(window);
    QVERIFY(shown);
    QStringList unreadable;
    int checked = 0;
    for (QWidget *control : shown->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the control would show along with its window, so one that the
        // form hides on purpose is left out. Controls without text have nothing to read, and their
        // pictures would give 1.
        if (!control->isVisibleTo(shown) || shownText(control).remove('&').trimmed().isEmpty() ||
            !(qobject_cast<QLabel *>(control) || qobject_cast<QLineEdit *>(control) ||
              qobject_cast<QAbstractButton *>(control)))
            continue;
        ++checked;
        const double contrast = textContrast(control->grab(textArea(control)).toImage());
        // Each control that fails is noted with its name, text and contrast, so one run lists them
        // all.
        if (contrast < 3)
            unreadable << QString("%1 \"%2\": %3")
                              .arg(control->objectName(), shownText(control))
                              .arg(contrast, 0, 'f', 1);
    }
    // If no control were found the list of unreadable ones would be empty too, and the test would
    // pass without having looked at anything.
    QVERIFY(checked > 0);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join('\n')));
}

// Re-run by on_a_small_screen_sair_and_every_window_are_within_reach in a child process at twice
// the scale: says where the screen, the frame's "Sair" and the ledger browser (and its own "Sair"
// once focused) are, and whether the toolbar shows its overflow button.
[[noreturn]] void runSmallScreenScenario(const QString &database) {
    Main *frame = startCaixolo(database);
    // One line per rectangle: a name, x, y, width and height, parted by single spaces. The parent
    // splits at spaces and expects five fields, so a name may not contain one.
    auto rect = [](const char *what, QRect r) {
        std::printf("%s %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height());
    };
    const QRect screen = frame->screen()->availableGeometry();
    rect("screen", screen);
    // As maximised there (the offscreen screen does not maximise at a scale).
    frame->showNormal();
    // Set by hand to the available screen, so the toolbar has exactly the width it would have when
    // maximised.
    frame->setGeometry(screen);
    auto *quit = frame->findChild<QPushButton *>("cmdQuit");
    rect("quit", QRect(quit->mapToGlobal(QPoint(0, 0)), quit->size()));
    auto *toolbar = frame->findChild<QToolBar *>("Toolbar1");
    int overflow = 0;
    // qt_toolbar_ext_button is the name Qt gives the button behind which a toolbar puts actions it
    // has no room for. It exists even when hidden, hence the test for visibility.
    for (QToolButton *b : toolbar->findChildren<QToolButton *>())
        overflow += b->objectName() == "qt_toolbar_ext_button" && b->isVisible();
    std::printf("overflow %d\n", overflow);
    frame->Toolbar1_ButtonClick(10);
    QWidget *transactions = frame->openWindow("frmTransactions");
    rect("transactions", transactions->geometry());
    // Its last control is reached by scrolling to it.
    transactions->activateWindow();
    // Has only two words, the first not "overflow", so the parent's reading skips it, yet it shows
    // in the output of a failed check.
    if (!QTest::qWaitForWindowActive(transactions)) std::printf("not active\n");
    auto *quitThere = transactions->findChild<QPushButton *>("cmdQuit");
    quitThere->setFocus();
    // Given within the window, like the rectangle printed next, so the two can be compared. It is
    // taken after setFocus, since scrolling to the button is what moves it into view.
    rect("transactions-quit",
         QRect(quitThere->mapTo(transactions, QPoint(0, 0)), quitThere->size()));
    rect("transactions-inside", transactions->rect());
    std::fflush(stdout);
    std::_Exit(0);
}

void TestMain::on_a_small_screen_sair_and_every_window_are_within_reach() {
    TestDatabase db;
    // The scale factor is read when the application starts, so it cannot be changed for a test
    // within this process.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CAIXOLO_SMALL_SCREEN_SCENARIO", db.path());
    // At twice the scale the screen has half as many logical pixels each way, which makes it a
    // small one.
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"-silent"});
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    QMap<QString, QRect> places;
    // Stays -1 when the child ended before printing the count, so that is not taken for a hidden
    // overflow button.
    int overflow = -1;
    for (const QString &line : said.split('\n')) {
        const QStringList f = line.split(' ');
        // "quit 300 30 60 24" becomes the rectangle at 300, 30 with a size of 60 by 24.
        if (f.size() == 5)
            places[f[0]] = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        if (f.size() == 2 && f[0] == "overflow") overflow = f[1].toInt();
    }
    const QRect screen = places.value("screen");
    // Makes sure that the screen is small at all; on a wide one the checks below would hold
    // without proving anything. The whole output goes into the message, as the child's lines are
    // seen nowhere else.
    QVERIFY2(screen.isValid() && screen.width() < 700, qPrintable(said));
    // "Sair" is on the screen, the buttons it has no room for under the toolbar's overflow.
    QVERIFY2(screen.contains(places.value("quit")), qPrintable(said));
    QCOMPARE(overflow, 1);
    // The ledger browser, of a fixed size larger than the screen, opens inside it with scroll
    // bars, and scrolls to the control that takes the focus.
    QVERIFY2(screen.contains(places.value("transactions")), qPrintable(said));
    // A line that was not printed gives a null rectangle, and QRect::contains answers false for
    // that, so a missing control cannot pass.
    QVERIFY2(places.value("transactions-inside").contains(places.value("transactions-quit")),
             qPrintable(said));
}

// Creates the QApplication and runs the slots of TestMain, in the scenario children as well. The
// class is declared in a .cpp file, so what moc generates for it has to be included below.
QTEST_MAIN(TestMain)
#include "tst_main.moc"
