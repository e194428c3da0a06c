/*
 * Drives the toolkit's input widgets and the Mdl field helpers with simulated keys, pastes, drops
 * and mouse clicks, and checks the text, focus, signals and messages that result. Many tests
 * install a key handler through onKeyPress. It gets each character by reference and can let it
 * pass, replace it, or drop it by setting it to 0. Messages are read back from a MsgBoxCatcher,
 * which is created before the action that may raise them. Key tests first show the widget, and
 * where focus matters they wait for its window to be active.
 */
#include "Insertion.h"
#include "MsgBoxCatcher.h"
#include "data/Errors.h"
#include "forms/entry/FieldOps.h"
#include "toolkit/AccessKeys.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MaskedEdit.h"
#include "toolkit/MsgBox.h"
#include "toolkit/OptionButton.h"
#include "toolkit/TextLimit.h"

#include <QCompleter>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

using Codes = QList<int>;

enum class Reaction { Pass, UpperCase, DropDigits };

// A key handler that records every code it is handed and reacts as asked.
toolkit::KeyPressHandler recordingHandler(Codes &seen, Reaction reaction) {
    return [&seen, reaction](char16_t &key) {
        seen << int(key);
        if (reaction == Reaction::UpperCase)
            key = QChar(key).toUpper().unicode();
        else if (reaction == Reaction::DropDigits && QChar(key).isDigit())
            key = 0;
    };
}

// Accepts only combos, line edits and QPlainTextEdit. The last cast is not checked, so a new kind
// of box needs its own line here.
QString textOf(QWidget *w) {
    if (auto *combo = qobject_cast<QComboBox *>(w)) return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(w)) return edit->text();
    return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
}

// A name that is not listed gives an editable QComboBox, which is how "editable QComboBox" is
// made. The widget has no parent, so the caller owns it.
QWidget *makeBox(const QString &kind) {
    if (kind == "line edit") return new QLineEdit;
    if (kind == "toolkit combo") return new toolkit::ComboBox;
    if (kind == "multi-line box") return new QPlainTextEdit;
    auto *combo = new QComboBox;
    combo->setEditable(true);
    return combo;
}

// Waits until the window is active before setting the focus, because a widget gets the keyboard
// focus only in an active window.
void showActive(QWidget &w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.setFocus();
}

// Picks a list entry the way a user does: open the list, move to the entry, press Return.
void pickFromList(QComboBox &combo, int row) {
    combo.showPopup();
    QTRY_VERIFY(combo.view()->isVisible());
    combo.view()->setCurrentIndex(combo.model()->index(row, 0));
    QTest::keyClick(combo.view(), Qt::Key_Return);
    QTRY_VERIFY(!combo.view()->isVisible());
}

// Upper-cases and refuses digits with a message, as the window rules do.
void upperCaseNoDigits(char16_t &key) {
    if (QChar(key).isDigit()) {
        toolkit::MsgBox(QStringLiteral("Recusado."), toolkit::MsgIcon::Warning);
        key = 0;
        return;
    }
    key = QChar(key).toUpper().unicode();
}

const Insertion kAllWays[] = {Insertion::CtrlV, Insertion::ShiftInsert, Insertion::MenuPaste,
                              Insertion::InputMethod, Insertion::Drop};

} // namespace

class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row. Date tests change the default locale,
    // and this puts Brazilian Portuguese back for the next one.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void key_adapter_passes_replaces_or_drops_data();
    void key_adapter_passes_replaces_or_drops();
    void combo_click_comes_only_from_a_list_pick_data();
    void combo_click_comes_only_from_a_list_pick();
    void key_adapter_codes_for_editing_keys_and_keys_that_type_nothing();
    void insertions_pass_the_handler_one_character_at_a_time_data();
    void insertions_pass_the_handler_one_character_at_a_time();
    void masked_box_takes_pasted_digits_into_its_positions_data();
    void masked_box_takes_pasted_digits_into_its_positions();
    void locked_box_takes_no_insertion_data();
    void locked_box_takes_no_insertion();
    void enter_that_moves_the_focus_leaves_no_line_break();
    void leaving_a_combo_raises_no_click();
    void option_chosen_by_arrow_key_moves_the_focus_as_a_click_does();
    void key_adapter_reaches_masked_boxes_and_date_pickers();
    void failing_key_handler_is_reported_and_the_key_dropped();
    void locked_combo_refuses_typing_and_picks_but_keeps_selection();
    void combo_lists_keep_the_text_and_take_many_entries();
    void paged_combo_reads_its_pages_when_needed_and_offers_what_begins_the_text();
    void masked_edit_text_keeps_literals_and_leaves_untyped_positions_out();
    void masked_edit_raises_got_focus_and_selects_its_whole_text();
    void date_picker_shows_the_regional_short_date_with_four_digit_year_data();
    void date_picker_shows_the_regional_short_date_with_four_digit_year();
    void typed_date_is_taken_whole_or_refused_as_typed_data();
    void typed_date_is_taken_whole_or_refused_as_typed();
    void numeric_key_filter_data();
    void numeric_key_filter();
    void amount_box_typing_through_the_numeric_filter_data();
    void amount_box_typing_through_the_numeric_filter();
    void lock_unlock_and_clear_touch_only_text_combo_and_masked_boxes();
    void select_all_text_selects_the_whole_text_data();
    void select_all_text_selects_the_whole_text();
    void incomplete_fields_warning();
    void enter_on_a_focused_button_presses_it();
    void text_limit_holds_for_every_way_text_comes_in_data();
    void text_limit_holds_for_every_way_text_comes_in();
};

void TestToolkit::key_adapter_passes_replaces_or_drops_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Reaction>("reaction");
    QTest::addColumn<QString>("expected");
    // Three widgets times three reactions. The same four keys give "ab1c", "AB1C" or "abc",
    // whichever kind of box receives them.
    for (const QString kind : {"line edit", "toolkit combo", "editable QComboBox"}) {
        const QByteArray k = kind.toLatin1();
        QTest::newRow(k + ", pass") << kind << Reaction::Pass << "ab1c";
        QTest::newRow(k + ", replace") << kind << Reaction::UpperCase << "AB1C";
        QTest::newRow(k + ", discard") << kind << Reaction::DropDigits << "abc";
    }
}

void TestToolkit::key_adapter_passes_replaces_or_drops() {
    QFETCH(QString, kind);
    QFETCH(Reaction, reaction);
    QFETCH(QString, expected);
    std::unique_ptr<QWidget> box(makeBox(kind));
    Codes seen;
    toolkit::onKeyPress(box.get(), recordingHandler(seen, reaction));
    box->show();
    QTest::keyClicks(box.get(), "ab1c");
    QCOMPARE(textOf(box.get()), expected);
    // The "1" is in the list in all cases, even where the handler drops it: the handler sees the
    // key before the box does.
    QCOMPARE(seen, (Codes{'a', 'b', '1', 'c'}));
}

void TestToolkit::combo_click_comes_only_from_a_list_pick_data() {
    QTest::addColumn<bool>("keysToTextPart");
    QTest::newRow("keys to the combo") << false;
    QTest::newRow("keys to its text part") << true;
}

// Separates a choice from a mere change of text. Setting the text by code, typing, Return and
// Enter must not raise Click, while picking from the list or stepping through it with an arrow key
// must.
void TestToolkit::combo_click_comes_only_from_a_list_pick() {
    QFETCH(bool, keysToTextPart);
    toolkit::ComboBox combo;
    combo.setItems({"1001", "1002", "1003"});
    QSignalSpy clicks(&combo, &toolkit::ComboBox::Click);
    showActive(combo);
    QVERIFY(combo.text().isEmpty());
    // An editable combo takes keys itself or through its inner line edit, and both routes have to
    // behave alike.
    QWidget *keys = keysToTextPart ? combo.lineEdit() : static_cast<QWidget *>(&combo);

    combo.setText("1002");
    QTest::keyClick(keys, Qt::Key_Return);
    QTest::keyClicks(keys, "x");
    QTest::keyClick(keys, Qt::Key_Enter);
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(combo.text(), QString("1002x"));

    pickFromList(combo, 2);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(combo.text(), QString("1003"));
    // Return after a pick raises nothing more. Up then steps from the third entry to the second,
    // which counts as a new choice.
    QTest::keyClick(keys, Qt::Key_Return);
    QCOMPARE(clicks.count(), 1);
    QTest::keyClick(keys, Qt::Key_Up);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(combo.text(), QString("1002"));
}

// Fixes which keys reach a handler and with which code. Keys that edit or confirm arrive as
// control codes; keys that only move the cursor or the focus do not arrive at all.
void TestToolkit::key_adapter_codes_for_editing_keys_and_keys_that_type_nothing() {
    QLineEdit box;
    Codes seen;
    toolkit::onKeyPress(&box, recordingHandler(seen, Reaction::Pass));
    showActive(box);
    box.setText("abc");
    // The cursor starts after "abc". Backspace removes "c", Left moves before "b" and Delete
    // removes it, which leaves "a". Delete works in the box but is not reported to the handler.
    for (Qt::Key key :
         {Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Left, Qt::Key_Delete,
          Qt::Key_Home, Qt::Key_End, Qt::Key_F2, Qt::Key_Shift, Qt::Key_Tab, Qt::Key_Escape})
        QTest::keyClick(&box, key);
    QCOMPARE(box.text(), QString("a"));
    QTest::keyClick(&box, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_Ccedilla, QString(u'ç'), {});
    // 8 is Backspace, 13 comes from Return and from Enter, and 27 is Escape. Ctrl+C, Ctrl+X and
    // Ctrl+V give 3, 24 and 22, the places of their letters in the alphabet; Ctrl+A and Ctrl+Z
    // give nothing. The last code is ç.
    QCOMPARE(seen, (Codes{8, 13, 13, 27, 3, 24, 22, 0xE7}));
}

void TestToolkit::insertions_pass_the_handler_one_character_at_a_time_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Insertion>("way");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("messages");
    for (const QString kind : {"line edit", "toolkit combo", "multi-line box"}) {
        for (Insertion way : kAllWays) {
            const QByteArray row = kind.toLatin1() + ", " + nameOf(way);
            // The letters turn into capitals, the line break becomes a blank even in the
            // multi-line box, and both digits are refused. Two refusals within one insertion still
            // give one message.
            QTest::newRow(row + ", converted and refused")
                << kind << way << QString("ab1ç\nd2") << QString("ABÇ D") << 1;
            QTest::newRow(row + ", all refused") << kind << way << QString("12") << QString() << 1;
            QTest::newRow(row + ", taken as it is") << kind << way << QString("X Y") << "X Y" << 0;
        }
    }
}

void TestToolkit::insertions_pass_the_handler_one_character_at_a_time() {
    QFETCH(QString, kind);
    QFETCH(Insertion, way);
    QFETCH(QString, inserted);
    QFETCH(QString, expected);
    QFETCH(int, messages);
    std::unique_ptr<QWidget> box(makeBox(kind));
    toolkit::onKeyPress(box.get(), upperCaseNoDigits);
    showActive(*box);
    MsgBoxCatcher boxes;
    // Each way of inserting has to end in the same text, because the handler is applied to the
    // characters and not to the key or gesture that brought them.
    insertText(box.get(), way, inserted);
    QCOMPARE(textOf(box.get()), expected);
    // Builds a list of that many copies of the message, so 0 stands for no message at all.
    QCOMPARE(boxes.texts(), QStringList(messages, "Recusado."));
}

void TestToolkit::masked_box_takes_pasted_digits_into_its_positions_data() {
    QTest::addColumn<Insertion>("way");
    for (Insertion way : kAllWays)
        QTest::newRow(nameOf(way)) << way;
}

// The ten digits fill the ten # positions in order: 0911 goes into the first group and 123456 into
// the second, skipping the literals between them. The cursor starts on the opening parenthesis,
// itself a literal.
void TestToolkit::masked_box_takes_pasted_digits_into_its_positions() {
    QFETCH(Insertion, way);
    toolkit::MaskedEdit box;
    box.setMask("(####)-(######)", '_');
    // A handler that changes nothing still puts the adapter in the path of the insertion, and the
    // mask has to keep working behind it.
    toolkit::onKeyPress(&box, [](char16_t &) {});
    showActive(box);
    box.setCursorPosition(0);
    insertText(&box, way, "0911123456");
    QCOMPARE(box.text(), QString("(0911)-(123456)"));
}

void TestToolkit::locked_box_takes_no_insertion_data() {
    QTest::addColumn<Insertion>("way");
    // Menu paste is not among the ways, as Qt offers no Paste entry in the context menu of a
    // read-only line edit.
    for (Insertion way :
         {Insertion::CtrlV, Insertion::ShiftInsert, Insertion::InputMethod, Insertion::Drop})
        QTest::newRow(nameOf(way)) << way;
}

void TestToolkit::locked_box_takes_no_insertion() {
    QFETCH(Insertion, way);
    QLineEdit box("ANA");
    box.setReadOnly(true);
    toolkit::onKeyPress(&box, upperCaseNoDigits);
    showActive(box);
    MsgBoxCatcher boxes;
    // The text holds a digit, for which the handler would show its message. No message may appear,
    // since a box that takes nothing has nothing to refuse.
    insertText(&box, way, "x1");
    QCOMPARE(box.text(), QString("ANA"));
    QCOMPARE(boxes.count(), 0);
}

void TestToolkit::enter_that_moves_the_focus_leaves_no_line_break() {
    QWidget window;
    auto *memo = new QPlainTextEdit(&window);
    auto *next = new QLineEdit(&window);
    // The handler moves the focus while the Return key is still being processed. The key must not
    // go on to the memo, where it would add a line break after "AB", nor act on the box that now
    // has the focus.
    toolkit::onKeyPress(memo, [next](char16_t &key) {
        key = QChar(key).toUpper().unicode();
        if (key == 13) next->setFocus();
    });
    showActive(window);
    memo->setFocus();
    QTest::keyClicks(memo, "ab");
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), QString("AB"));
    QCOMPARE(window.focusWidget(), next);
}

// Leaves a combo by Tab, by a mouse click elsewhere and by code, and also opens and closes a list
// without picking. None of these is a choice, even though the typed texts equal entries of the
// lists.
void TestToolkit::leaving_a_combo_raises_no_click() {
    QWidget window;
    auto *first = new toolkit::ComboBox(&window);
    auto *second = new toolkit::ComboBox(&window);
    first->setItems({"1001", "1002"});
    second->setItems({"ANA", "RUI"});
    QSignalSpy firstClicks(first, &toolkit::ComboBox::Click);
    QSignalSpy secondClicks(second, &toolkit::ComboBox::Click);
    showActive(window);
    first->setFocus();
    QTest::keyClicks(first, "1002");
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(window.focusWidget(), second);
    QTest::keyClicks(second, "RUI");
    QTest::mouseClick(first->lineEdit(), Qt::LeftButton);
    QCOMPARE(window.focusWidget(), first);
    second->setFocus();
    first->showPopup();
    first->hidePopup();
    QCOMPARE(firstClicks.count(), 0);
    QCOMPARE(secondClicks.count(), 0);

    // A real pick at the end shows that the signal spy does catch clicks, so the zeros above mean
    // something.
    pickFromList(*first, 0);
    QCOMPARE(firstClicks.count(), 1);
    QCOMPARE(first->text(), QString("1001"));
}

void TestToolkit::option_chosen_by_arrow_key_moves_the_focus_as_a_click_does() {
    QWidget window;
    auto *cash = new QRadioButton("Dinheiro", &window);
    auto *cheque = new QRadioButton("Cheque", &window);
    auto *number = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    // The layout puts the buttons one below the other, so that Down and Up have a neighbour to
    // move to.
    for (QWidget *w : {static_cast<QWidget *>(cash), static_cast<QWidget *>(cheque),
                       static_cast<QWidget *>(number)})
        layout->addWidget(w);
    int cashClicks = 0;
    // The first option only counts its clicks, and the second sends the focus on to the number
    // box.
    toolkit::onOptionClick(cash, &window, [&cashClicks] { ++cashClicks; });
    toolkit::onOptionClick(cheque, &window, [number] { number->setFocus(); });
    showActive(window);
    cash->setFocus();
    cash->click();
    // Down checks the second option and runs its handler. The focus has to end in the number box
    // and must not be pulled back to the button that the arrow key reached.
    QTest::keyClick(cash, Qt::Key_Down);
    QVERIFY(cheque->isChecked());
    QCOMPARE(window.focusWidget(), number);
    // Going back with Up checks the first option. Its handler leaves the focus alone, so the focus
    // stays there, and the count reaches 2 with the earlier click().
    cheque->setFocus();
    QTest::keyClick(cheque, Qt::Key_Up);
    QVERIFY(cash->isChecked());
    QCOMPARE(window.focusWidget(), cash);
    QCOMPARE(cashClicks, 2);
}

void TestToolkit::key_adapter_reaches_masked_boxes_and_date_pickers() {
    toolkit::MaskedEdit masked;
    masked.setMask("(###)", '_');
    toolkit::DatePicker picker;
    Codes maskedSeen;
    Codes pickerSeen;
    toolkit::onKeyPress(&masked, recordingHandler(maskedSeen, Reaction::DropDigits));
    toolkit::onKeyPress(&picker, recordingHandler(pickerSeen, Reaction::Pass));
    showActive(masked);
    QTest::keyClicks(&masked, "12");
    QCOMPARE(maskedSeen, (Codes{'1', '2'}));
    // Both digits were dropped, so only the literals remain: text() leaves out positions that
    // nobody has filled.
    QCOMPARE(masked.text(), QString("()"));
    showActive(picker);
    // One key goes to whichever widget holds the focus and one to the picker itself. Each must be
    // reported exactly once, by either route.
    QTest::keyClicks(QApplication::focusWidget(), "1");
    QTest::keyClicks(&picker, "2");
    QCOMPARE(pickerSeen, (Codes{'1', '2'}));
}

void TestToolkit::failing_key_handler_is_reported_and_the_key_dropped() {
    MsgBoxCatcher boxes;
    QLineEdit box;
    // An exception thrown by a handler must not leave the event processing. It is shown as a
    // warning with the exception's text, the "x" is dropped, and the "b" after it is typed as
    // usual.
    toolkit::onKeyPress(&box, [](char16_t &key) {
        if (key == 'x') throw data::DatabaseError("O banco de dados recusou a tecla.");
    });
    box.show();
    QTest::keyClicks(&box, "axb");
    QCOMPARE(box.text(), QString("ab"));
    QCOMPARE(boxes.texts(), QStringList{"O banco de dados recusou a tecla."});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
}

void TestToolkit::locked_combo_refuses_typing_and_picks_but_keeps_selection() {
    toolkit::ComboBox combo;
    combo.setItems({"Corrente", "Poupança"});
    combo.setText("Corrente");
    combo.setLocked(true);
    QSignalSpy clicks(&combo, &toolkit::ComboBox::Click);
    showActive(combo);
    QVERIFY(combo.isLocked());
    // One notch of the wheel downwards, which would step an unlocked combo to its next entry.
    QWheelEvent wheel(QPointF(5, 5), combo.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&combo, &wheel);
    QTest::keyClicks(&combo, "xy");
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(combo.lineEdit(), Qt::Key_Down);
    // Alt+Down and F4 are Qt's keys for opening the list. A locked combo has to ignore them, and a
    // direct showPopup() as well.
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&combo, Qt::Key_F4);
    combo.showPopup();
    QVERIFY(!combo.view()->isVisible());
    QCOMPARE(combo.text(), QString("Corrente"));
    QCOMPARE(clicks.count(), 0);
    // Locked is not disabled: the combo still takes the focus, and its text can be selected, for
    // instance to copy it.
    QVERIFY(combo.focusPolicy() != Qt::NoFocus);
    combo.lineEdit()->selectAll();
    QCOMPARE(combo.lineEdit()->selectedText(), QString("Corrente"));

    combo.setLocked(false);
    // After unlocking, Down lands on "Corrente", the first entry. The text stays the same, yet
    // Click is raised, because it follows the choice and not a change of text.
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(combo.text(), QString("Corrente"));
}

void TestToolkit::paged_combo_reads_its_pages_when_needed_and_offers_what_begins_the_text() {
    QStringList all;
    for (int i = 0; i < 250; ++i)
        all << QString::number(5000 + i);
    int reads = 0;
    toolkit::ComboBox combo;
    // The reader returns up to count entries that begin with the prefix and come after the given
    // one, or from the start if there is none. Entries must be in ascending text order, as paging
    // continues from the last entry read. The numbers here all have four digits, so text order is
    // number order.
    combo.setItems([&](const QString &prefix, const std::optional<QString> &after, int count) {
        ++reads;
        QStringList page;
        for (const QString &entry : all)
            if (entry.startsWith(prefix) && (!after || entry > *after) && page.size() < count)
                page << entry;
        return page;
    });
    QSignalSpy clicks(&combo, &toolkit::ComboBox::Click);
    showActive(combo);
    // Showing the combo has cost a single page of 100 entries. Fetching the rest takes two more
    // reads, of 100 and of 50; the short last page ends the reading without a fourth call.
    QCOMPARE(reads, 1);
    QCOMPARE(combo.count(), 100);
    while (combo.model()->canFetchMore({}))
        combo.model()->fetchMore({});
    QCOMPARE(combo.count(), 250);
    QCOMPARE(combo.itemText(249), QString("5249"));
    QCOMPARE(reads, 3);

    // The offered entries appear in the popup of the combo's completer, separate from its own
    // drop-down list.
    QAbstractItemView *offered = combo.findChild<QCompleter *>()->popup();
    QTest::keyClicks(&combo, "51");
    QVERIFY(offered->isVisible());
    // Just 100 entries begin with "51", from 5100 to 5199. Escape closes the offer and leaves the
    // typed text as it is.
    QCOMPARE(offered->model()->rowCount(), 100);
    QCOMPARE(offered->model()->index(0, 0).data().toString(), QString("5100"));
    QTest::keyClick(offered, Qt::Key_Escape);
    QVERIFY(!offered->isVisible());
    QCOMPARE(combo.text(), QString("51"));
    QTest::keyClicks(&combo, "0");
    QVERIFY(offered->isVisible());
    QTest::keyClick(offered, Qt::Key_Backspace); // goes on to the text, which offers again
    QCOMPARE(combo.text(), QString("51"));
    QVERIFY(offered->isVisible());
    // Locking must also close an offer that is already open, or an entry could still be picked
    // from it. The combo's own list keeps its 250 entries throughout, whatever was offered.
    combo.setLocked(true);
    QVERIFY(!offered->isVisible());
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(combo.count(), 250);
}

void TestToolkit::combo_lists_keep_the_text_and_take_many_entries() {
    toolkit::ComboBox combo;
    QSignalSpy clicks(&combo, &toolkit::ComboBox::Click);
    QSignalSpy edits(&combo, &QComboBox::editTextChanged);
    combo.setItems(QStringList{"2004001"});
    // A plain QComboBox selects its first entry when it is filled. This one stays empty, and a
    // later change of the list leaves the text alone, even if no entry matches it.
    QCOMPARE(combo.text(), QString());
    combo.setText("typed");
    combo.setItems(QStringList{"2004001", "2004002"});
    QStringList many;
    for (int i = 0; i < 100000; ++i)
        many << QString::number(2004001 + i);
    combo.setItems(many);
    QCOMPARE(combo.count(), 100000);
    QCOMPARE(combo.text(), QString("typed"));
    QCOMPARE(clicks.count(), 0);
    // Neither filling the list nor setting the text by code may look like an edit by the user.
    QCOMPARE(edits.count(), 0);
    // With uniform sizes the view measures one row instead of all 100,000. A list given as a whole
    // has no completer, unlike one that is read in pages.
    QVERIFY(qobject_cast<QListView *>(combo.view())->uniformItemSizes());
    QVERIFY(!combo.completer());
    combo.show();
    // The last entry is 2004001 + 99999 = 2104000.
    pickFromList(combo, 99999);
    QCOMPARE(combo.text(), QString("2104000"));
    QCOMPARE(clicks.count(), 1);
}

void TestToolkit::masked_edit_text_keeps_literals_and_leaves_untyped_positions_out() {
    toolkit::MaskedEdit box;
    box.setMask("(###)-########", '_');
    QCOMPARE(box.mask(), QString("(###)-########"));
    QCOMPARE(box.promptChar(), QChar('_'));
    box.show();
    // The "a" fits no # position and is skipped, so "011" fills the first group and "12" starts
    // the second. The six positions left show the prompt character in displayedText() and are
    // missing from text().
    QTest::keyClicks(&box, "011a12");
    QCOMPARE(box.displayedText(), QString("(011)-12______"));
    QCOMPARE(box.text(), QString("(011)-12"));

    // Mask letters that mean something to the toolkit are literals here.
    toolkit::MaskedEdit literal;
    literal.setMask("AN #", ' ');
    QTest::keyClicks(&literal, "7");
    QCOMPARE(literal.text(), QString("AN 7"));
}

void TestToolkit::masked_edit_raises_got_focus_and_selects_its_whole_text() {
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *box = new toolkit::MaskedEdit(&window);
    box->setMask("(####)-(######)", '_');
    box->setText("0911123456");
    toolkit::MaskedEdit *const masked = box;
    // The selection is made by the handler of GotFocus, so it must still be there after the Tab
    // key has finished moving the focus.
    connect(box, &toolkit::MaskedEdit::GotFocus, box, [masked] { Mdl::SelectAllMasked(masked); });
    QSignalSpy focus(box, &toolkit::MaskedEdit::GotFocus);
    showActive(window);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(focus.count(), 1);
    QCOMPARE(box->selStart(), 0);
    // The selection covers the literals too: ten digits and five literals make 15 characters.
    QCOMPARE(box->selLength(), 15);
    QCOMPARE(box->selectedText(), QString("(0911)-(123456)"));

    // Setting the start drops the selection. Positions count from 0 and include literals, so 2
    // lies after "(0" and the next three characters are "911".
    box->setSelStart(2);
    QCOMPARE(box->selStart(), 2);
    QCOMPARE(box->selLength(), 0);
    box->setSelLength(3);
    QCOMPARE(box->selectedText(), QString("911"));
}

void TestToolkit::date_picker_shows_the_regional_short_date_with_four_digit_year_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "20/11/2004";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "11/20/2004";
}

void TestToolkit::date_picker_shows_the_regional_short_date_with_four_digit_year() {
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    // The default locale is set before the picker is built, so that it is created under the
    // regional format being tested.
    QLocale::setDefault(locale);
    toolkit::DatePicker picker;
    QCOMPARE(picker.value(), QDate::currentDate());
    picker.setValue(QDate(2004, 11, 20));
    QCOMPARE(picker.text(), shown);
    QCOMPARE(picker.value(), QDate(2004, 11, 20));
    QVERIFY(picker.calendarPopup());
    // The picker shows a date only, with no hours, minutes or seconds to edit.
    QCOMPARE(picker.displayedSections() & QDateTimeEdit::TimeSections_Mask, 0);
}

void TestToolkit::typed_date_is_taken_whole_or_refused_as_typed_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("taken");
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    // Digits are typed without separators. A valid QDate in the last column is the date to be
    // taken, and an invalid one means that the picker has to refuse the input. 2028 is a leap year
    // and 2027 is not.
    QTest::newRow("pt_BR, 31 over a 30-day month") << ptBR << "31122026"
                                                   << "31/12/2026" << QDate(2026, 12, 31);
    QTest::newRow("pt_BR, 29/02 of a leap year") << ptBR << "29022028"
                                                 << "29/02/2028" << QDate(2028, 2, 29);
    QTest::newRow("pt_BR, 29/02 of a common year") << ptBR << "29022027"
                                                   << "29/02/2027" << QDate();
    QTest::newRow("pt_BR, 31/04") << ptBR << "31042026"
                                  << "31/04/2026" << QDate();
    QTest::newRow("en_US, 31 over a 30-day month") << enUS << "12312026"
                                                   << "12/31/2026" << QDate(2026, 12, 31);
    QTest::newRow("en_US, 02/29 of a leap year") << enUS << "02292028"
                                                 << "02/29/2028" << QDate(2028, 2, 29);
    QTest::newRow("en_US, 02/29 of a common year") << enUS << "02292027"
                                                   << "02/29/2027" << QDate();
    QTest::newRow("en_US, 04/31") << enUS << "04312026"
                                  << "04/31/2026" << QDate();
}

void TestToolkit::typed_date_is_taken_whole_or_refused_as_typed() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QDate, taken);
    QLocale::setDefault(locale);
    QWidget window;
    auto *picker = new toolkit::DatePicker(&window);
    auto *next = new QLineEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(picker);
    window.layout()->addWidget(next);
    // November has 30 days. In the Brazilian format the day comes first, so 31 is typed while the
    // month is still November and has to be kept until 12 follows.
    picker->setValue(QDate(2026, 11, 15));
    showActive(window);
    picker->setFocus(Qt::TabFocusReason);
    MsgBoxCatcher boxes;
    QTest::keyClicks(picker, typed);
    QCOMPARE(picker->text(), shown);
    QTest::keyClick(picker, Qt::Key_Tab);
    // The text must read the same before and after leaving the box. An impossible date is neither
    // corrected nor replaced by the old one.
    QCOMPARE(picker->text(), shown);
    if (taken.isValid()) {
        QCOMPARE(picker->value(), taken);
        QCOMPARE(boxes.count(), 0);
        return;
    }
    const QString refusal = "A data " + shown + " não existe. Corrija a data.";
    QCOMPARE(boxes.texts(), QStringList{refusal});
    // The refusal gives its message but does not hold the user in the box: the focus still moves
    // on.
    QCOMPARE(window.focusWidget(), next);
    // Reading the value of a refused date inside a handler reports it again and this time brings
    // the focus back to the picker, so that work which needs the date cannot go on with a wrong
    // one.
    toolkit::runHandler([&] { picker->value(); });
    QCOMPARE(boxes.texts(), (QStringList{refusal, refusal}));
    QCOMPARE(window.focusWidget(), picker);
    QCOMPARE(picker->text(), shown);
}

void TestToolkit::numeric_key_filter_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("passes");
    // The codes lie on both sides of each border: 47 to 57, the slash and the digits, pass while
    // 46 and 58 do not. Of the letters only small "a" (97) and "n" (110) pass, but not their
    // capitals 65 and 78.
    for (int code : {8, 13, 32, 47, 48, 53, 57, 97, 110})
        QTest::addRow("code %d passes", code) << code << true;
    for (int code : {9, 27, 44, 45, 46, 58, 65, 78, 96, 98, 109, 111, 127, 0xE1})
        QTest::addRow("code %d refused", code) << code << false;
}

void TestToolkit::numeric_key_filter() {
    QFETCH(int, code);
    QFETCH(bool, passes);
    MsgBoxCatcher boxes;
    char16_t key = char16_t(code);
    Mdl::FilterNumericKey(key);
    // A refused key is set to 0, which drops it, and brings one warning. An accepted key stays
    // unchanged and brings none.
    QCOMPARE(int(key), passes ? code : 0);
    QCOMPARE(boxes.count(), passes ? 0 : 1);
    if (!passes) {
        QCOMPARE(boxes.lastText(),
                 QString("Entrada inválida.Informe somente valores numéricos..."));
        QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
        QCOMPARE(boxes.boxes().front().title, QString("Caixolo"));
    }
}

void TestToolkit::amount_box_typing_through_the_numeric_filter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("warnings");
    QTest::newRow("digits and a") << "12a"
                                  << "12a" << 0;
    QTest::newRow("capital A") << "12A"
                               << "12" << 1;
    QTest::newRow("full stop") << "12.5"
                               << "125" << 1;
    // Typed keys are judged one by one, so the minus and the comma bring a warning each, unlike a
    // paste, which gives one for the whole text.
    QTest::newRow("comma and minus") << "-1,5"
                                     << "15" << 2;
}

void TestToolkit::amount_box_typing_through_the_numeric_filter() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, warnings);
    MsgBoxCatcher boxes;
    QLineEdit amount;
    toolkit::onKeyPress(&amount, Mdl::FilterNumericKey);
    amount.show();
    QTest::keyClicks(&amount, typed);
    QCOMPARE(amount.text(), kept);
    QCOMPARE(boxes.count(), warnings);
}

// Walks one window through LockFields, UnlockFields and ClearFields. It holds the kinds of field
// these act on, and others beside them that have to come through unchanged.
void TestToolkit::lock_unlock_and_clear_touch_only_text_combo_and_masked_boxes() {
    QWidget window;
    auto *text = new QLineEdit("Ana", &window);
    auto *memo = new QPlainTextEdit("Rua A", &window);
    auto *combo = new toolkit::ComboBox(&window);
    combo->setItems({"Corrente", "Poupança"});
    combo->setText("Corrente");
    auto *masked = new toolkit::MaskedEdit(&window);
    masked->setMask("(###)", '_');
    masked->setText("011");
    // Disabled beforehand, so the test can see that locking and unlocking both enable a masked
    // box.
    masked->setEnabled(false);
    auto *picker = new toolkit::DatePicker(&window);
    picker->setValue(QDate(2004, 11, 2));
    auto *label = new QLabel("1000", &window);
    auto *button = new QPushButton("&Salvar", &window);
    auto *option = new QRadioButton("Dinheiro", &window);
    auto *plainCombo = new QComboBox(&window);
    plainCombo->setEditable(true);
    plainCombo->setEditText("outro");
    showActive(window);

    // Locked boxes refuse keys but still take the focus. The picker and the plain combo each
    // contain a QLineEdit of their own, and a search through all child widgets must not lock
    // these.
    Mdl::LockFields(&window);
    QVERIFY(text->isReadOnly() && memo->isReadOnly() && combo->isLocked());
    QVERIFY(masked->isEnabled());
    QTest::keyClicks(text, "x");
    QTest::keyClicks(memo, "x");
    QTest::keyClicks(combo, "x");
    QTest::keyClicks(masked, "9");
    QCOMPARE(text->text(), QString("Ana"));
    QCOMPARE(memo->toPlainText(), QString("Rua A"));
    QCOMPARE(combo->text(), QString("Corrente"));
    QCOMPARE(masked->text(), QString("(011)"));
    QVERIFY(text->focusPolicy() != Qt::NoFocus && memo->focusPolicy() != Qt::NoFocus);
    // Everything else keeps its state, date pickers included.
    QVERIFY(!picker->isReadOnly() && !picker->findChild<QLineEdit *>()->isReadOnly());
    QVERIFY(!plainCombo->lineEdit()->isReadOnly());
    QVERIFY(button->isEnabled() && option->isEnabled() && label->isEnabled());

    masked->setEnabled(false);
    Mdl::UnlockFields(&window);
    QVERIFY(!text->isReadOnly() && !memo->isReadOnly() && !combo->isLocked());
    QVERIFY(masked->isEnabled());
    QTest::keyClicks(text, "x");
    QCOMPARE(text->text(), QString("Anax"));

    // Clearing empties the line edit, the memo and the combo's text but keeps the combo's entries.
    // The masked box keeps its digits, and the date, the label and the plain combo stay as they
    // were.
    Mdl::ClearFields(&window);
    QCOMPARE(text->text(), QString());
    QCOMPARE(memo->toPlainText(), QString());
    QCOMPARE(combo->text(), QString());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(masked->text(), QString("(011)"));
    QCOMPARE(picker->value(), QDate(2004, 11, 2));
    QCOMPARE(label->text(), QString("1000"));
    QCOMPARE(plainCombo->currentText(), QString("outro"));
    QCOMPARE(button->text(), QString("&Salvar"));
}

void TestToolkit::select_all_text_selects_the_whole_text_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty box") << "";
    QTest::newRow("accented text") << "João Araújo";
}

void TestToolkit::select_all_text_selects_the_whole_text() {
    QFETCH(QString, text);
    QLineEdit box(text);
    // Starts with the cursor inside the text, so the selection cannot depend on where the cursor
    // stood. In the empty box Qt limits the position to 0.
    box.setCursorPosition(2);
    Mdl::SelectAllText(&box);
    QCOMPARE(box.selectedText(), text);
    QCOMPARE(box.hasSelectedText(), !text.isEmpty());
    QCOMPARE(box.text(), text);
}

void TestToolkit::incomplete_fields_warning() {
    MsgBoxCatcher boxes;
    Mdl::WarnIncompleteFields();
    QCOMPARE(boxes.texts(), QStringList{"Esteja certo de que todos os campos estão completos."});
    QCOMPARE(boxes.boxes().front().icon, QMessageBox::Warning);
}

void TestToolkit::text_limit_holds_for_every_way_text_comes_in_data() {
    QTest::addColumn<bool>("memo");
    QTest::addColumn<int>("way"); // an Insertion, or -1 for text set by code
    QTest::addColumn<int>("messages");
    for (bool memo : {false, true}) {
        const char *box = memo ? "memo" : "line";
        for (Insertion way :
             {Insertion::CtrlV, Insertion::MenuPaste, Insertion::InputMethod, Insertion::Drop})
            QTest::addRow("%s, %s", box, nameOf(way)) << memo << int(way) << (memo ? 1 : 0);
        QTest::addRow("%s, set by code", box) << memo << -1 << (memo ? 1 : 0);
    }
}

void TestToolkit::text_limit_holds_for_every_way_text_comes_in() {
    QFETCH(bool, memo);
    QFETCH(int, way);
    QFETCH(int, messages);
    QWidget window;
    QWidget *box = memo ? static_cast<QWidget *>(new QPlainTextEdit(&window))
                        : static_cast<QWidget *>(new QLineEdit(&window));
    new QVBoxLayout(&window);
    window.layout()->addWidget(box);
    // The limit is 10. With "ABCDEF" typed there is room for four more characters, so only "1234"
    // of the ten inserted is kept.
    toolkit::limitLength(box, 10);
    window.show();
    box->setFocus();
    auto text = [&] {
        return memo ? static_cast<QPlainTextEdit *>(box)->toPlainText()
                    : static_cast<QLineEdit *>(box)->text();
    };
    MsgBoxCatcher boxes;
    QTest::keyClicks(box, "ABCDEF");
    const QString insertion = QStringLiteral("1234567890");
    // Code sets the whole text of 16 characters at once instead of inserting, and the first ten
    // have to remain.
    if (way < 0) {
        if (memo)
            static_cast<QPlainTextEdit *>(box)->setPlainText(QStringLiteral("ABCDEF") + insertion);
        else
            static_cast<QLineEdit *>(box)->setText(QStringLiteral("ABCDEF") + insertion);
    } else {
        insertText(box, Insertion(way), insertion);
    }
    // Lets queued work finish before the text and the messages are read.
    QCoreApplication::processEvents();
    const QString held = text(); // a drop may land before what was typed
    QVERIFY2(held == QStringLiteral("ABCDEF1234") || held == QStringLiteral("1234ABCDEF"),
             qPrintable(held));
    QCOMPARE(boxes.count(), messages);
    if (messages)
        QCOMPARE(boxes.lastText(), QStringLiteral("Este campo aceita no máximo 10 caracteres."));
    QTest::keyClicks(box, "X"); // full: one more key adds nothing
    QCoreApplication::processEvents();
    QCOMPARE(text(), held);
}

void TestToolkit::enter_on_a_focused_button_presses_it() {
    // Installed on the application object, not on a window, so it covers the buttons of the window
    // created after it.
    toolkit::enterPressesFocusedButtons(*qApp);
    QWidget window;
    auto *save = new QPushButton(QStringLiteral("&Salvar"), &window);
    auto *other = new QPushButton(QStringLiteral("&Fechar"), &window);
    other->move(0, 40);
    window.show();
    QSignalSpy pressed(save, &QPushButton::clicked);
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Return);
    // The click may follow the key with a delay, so the count is awaited. Enter on the number pad
    // carries the keypad modifier and still has to count as a plain Enter.
    QTRY_COMPARE(pressed.count(), 1);
    QTest::keyClick(save, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_COMPARE(pressed.count(), 2);
    save->setEnabled(false);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return, Qt::ControlModifier); // not a plain Enter
    QTest::qWait(200);
    QCOMPARE(pressed.count(), 2);
}

// The test class is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
