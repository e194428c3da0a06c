#include "MsgBoxCatcher.h"
#include "data/Errors.h"
#include "data/FieldOps.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MaskedEdit.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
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

QString textOf(QWidget *w) {
    if (auto *combo = qobject_cast<QComboBox *>(w)) return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(w)) return edit->text();
    return qobject_cast<QPlainTextEdit *>(w)->toPlainText();
}

QWidget *makeBox(const QString &kind) {
    if (kind == "line edit") return new QLineEdit;
    if (kind == "toolkit combo") return new toolkit::ComboBox;
    auto *combo = new QComboBox;
    combo->setEditable(true);
    return combo;
}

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

} // namespace

class TestToolkit : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void key_adapter_passes_replaces_or_drops_data();
    void key_adapter_passes_replaces_or_drops();
    void combo_click_comes_only_from_a_list_pick_data();
    void combo_click_comes_only_from_a_list_pick();
};

void TestToolkit::key_adapter_passes_replaces_or_drops_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Reaction>("reaction");
    QTest::addColumn<QString>("expected");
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
    QCOMPARE(seen, (Codes{'a', 'b', '1', 'c'}));
}

void TestToolkit::combo_click_comes_only_from_a_list_pick_data() {
    QTest::addColumn<bool>("keysToTextPart");
    QTest::newRow("keys to the combo") << false;
    QTest::newRow("keys to its text part") << true;
}

void TestToolkit::combo_click_comes_only_from_a_list_pick() {
    QFETCH(bool, keysToTextPart);
    toolkit::ComboBox combo;
    combo.setItems({"1001", "1002", "1003"});
    QSignalSpy clicks(&combo, &toolkit::ComboBox::Click);
    showActive(combo);
    QVERIFY(combo.text().isEmpty());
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
    QTest::keyClick(keys, Qt::Key_Return);
    QCOMPARE(clicks.count(), 1);
    QTest::keyClick(keys, Qt::Key_Up);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(combo.text(), QString("1002"));
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
