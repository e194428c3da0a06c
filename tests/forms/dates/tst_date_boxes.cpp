/*
 * Drives the windows' date boxes with key events and checks what the box shows, what value it
 * yields and which messages appear. A shared table pairs window and box names with a function that
 * opens the window, and the first test crosses that table with four dates and two locales. Two
 * further tests follow a typed date to where it is used: the rows a deposit stores and the rows a
 * ledger filter lists. A test makes its database before its window and waits for the window to be
 * active before typing, since focus decides where the keys go.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "forms/customers/frmCustomers.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/history/frmHistory.h"
#include "forms/interest/frmInterest.h"
#include "forms/statement/frmStatementPeriod.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "forms/transactions/frmTransactions.h"
#include "forms/transfer/frmReverseTransfer.h"
#include "forms/transfer/frmTransfer.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/ListView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using Opener = std::function<std::unique_ptr<QWidget>()>;

// Returns a recipe, not a window: Form_Load runs when the recipe is called, and the optional click
// follows it because it acts on a loaded form. The lambda keeps the bare pointer, so firstClick
// must outlive it; string literals do. A wrong button name would dereference null here.
template <typename Window> Opener opener(const char *firstClick = nullptr) {
    return [firstClick] {
        auto w = std::make_unique<Window>();
        w->Form_Load();
        if (firstClick) w->template findChild<QAbstractButton *>(firstClick)->click();
        return std::unique_ptr<QWidget>(std::move(w));
    };
}

// One row of the table: the names label the test rows, box is also the object name searched for,
// and open builds a fresh window at each call.
struct DateBox {
    const char *window;
    const char *box;
    Opener open;
};

// Every date box of every window.
const std::vector<DateBox> &dateBoxes() {
    // Built on the first call and kept for the whole run, so the index stored in a data row still
    // points at the same box when the test fetches it. Holding functions means no window exists
    // while the data rows are being made.
    static const std::vector<DateBox> boxes{
        {"frmDeposits", "txtDated", opener<frmDeposits>()},
        {"frmWithdrawal", "txtDated", opener<frmWithdrawal>()},
        {"frmCustomers", "txtDateJoined", opener<frmCustomers>()},
        // The ledger filter's dates are live once filtering is chosen.
        {"frmTransactions", "dtFrom", opener<frmTransactions>("Option1")},
        {"frmTransactions", "dtTo", opener<frmTransactions>("Option1")},
        {"frmTransaction", "txtDated", opener<frmTransaction>()},
        {"frmInterest", "dtpFrom", opener<frmInterest>()},
        {"frmInterest", "dtpTo", opener<frmInterest>()},
        {"frmInterest", "dtpPosted", opener<frmInterest>()},
        {"frmHistory", "dtFrom", opener<frmHistory>()},
        {"frmHistory", "dtTo", opener<frmHistory>()},
        {"frmTransfer", "dtDated", opener<frmTransfer>()},
        {"frmReverseTransfer", "dtDated",
         [] {
             // This window is given its transfer in the constructor instead of through Form_Load,
             // which is why it does not use opener.
             return std::make_unique<frmReverseTransfer>(
                 books::TransferShown{"1001", "2004001", "2004002", {}, QDate(2026, 12, 10)},
                 nullptr);
         }},
        {"frmStatementPeriod", "dtFrom", opener<frmStatementPeriod>()},
        {"frmStatementPeriod", "dtTo", opener<frmStatementPeriod>()},
    };
    return boxes;
}

} // namespace

// A date typed whole into any date box is the date typed, or refused as typed: never a date
// near it.
class tst_date_boxes : public QObject {
    Q_OBJECT
private slots:
    // Runs after each data row, also after a failed check, so an en_US row does not leave its
    // locale to the next test.
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void typed_date_is_taken_whole_or_refused_as_typed_data();
    void typed_date_is_taken_whole_or_refused_as_typed();
    void deposit_dated_by_typing_is_posted_on_that_date_or_refused_whole_data();
    void deposit_dated_by_typing_is_posted_on_that_date_or_refused_whole();
    void ledger_filter_typed_to_the_31st_lists_its_rows();
};

void tst_date_boxes::typed_date_is_taken_whole_or_refused_as_typed_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("taken");
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    // The same day written in both field orders. An invalid taken date marks a date that does not
    // exist and must be refused.
    struct Case {
        const char *name;
        const char *ptBR;
        const char *enUS;
        QDate taken;
    };
    const Case cases[] = {
        {"31 over a 30-day month", "31/12/2026", "12/31/2026", QDate(2026, 12, 31)},
        {"29/02 of a leap year", "29/02/2028", "02/29/2028", QDate(2028, 2, 29)},
        {"29/02 of a common year", "29/02/2027", "02/29/2027", QDate()},
        {"31/04", "31/04/2026", "04/31/2026", QDate()},
    };
    for (int which = 0; which < int(dateBoxes().size()); ++which) {
        const DateBox &b = dateBoxes()[size_t(which)];
        for (const Case &c : cases) {
            for (const auto &[name, locale, shown] :
                 {std::tuple{"pt_BR", ptBR, c.ptBR}, std::tuple{"en_US", enUS, c.enUS}}) {
                // The keys typed are the shown text without its slashes: 12/31/2026 is typed as
                // 12312026, and the box has to put the separators back. Fifteen boxes, four dates
                // and two locales make 120 rows.
                QTest::addRow("%s.%s, %s, %s", b.window, b.box, name, c.name)
                    << which << locale << QString(shown).remove(u'/') << QString(shown) << c.taken;
            }
        }
    }
}

void tst_date_boxes::typed_date_is_taken_whole_or_refused_as_typed() {
    QFETCH(int, which);
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QDate, taken);
    // Set before the window is built, so that whatever it formats while loading already follows
    // the row's locale.
    QLocale::setDefault(locale);
    TestDatabase db;
    MsgBoxCatcher boxes;
    const DateBox &b = dateBoxes()[size_t(which)];
    const std::unique_ptr<QWidget> window = b.open();
    auto *date = window->findChild<toolkit::DatePicker *>(QString::fromLatin1(b.box));
    QVERIFY(date);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The start date matters: November has 30 days and 2026 is no leap year. Typing 31122026
    // passes through 31 November, and 29022028 through 29 February 2026, so a box that corrected
    // the day while typing would end on another date.
    date->setValue(QDate(2026, 11, 15));
    date->setFocus(Qt::TabFocusReason);
    // Drops whatever was said while opening, so the counts below cover the typing alone.
    boxes.clear();

    QTest::keyClicks(date, typed);
    QCOMPARE(date->text(), shown);
    QTest::keyClick(date, Qt::Key_Tab);
    QCOMPARE(date->text(), shown);
    // A real date must leave the box silently; a date such as 31/04/2026 goes on to the refusal
    // checks.
    if (taken.isValid()) {
        QCOMPARE(date->value(), taken);
        QCOMPARE(boxes.count(), 0);
        return;
    }
    const QString refusal = "A data " + shown + " não existe. Corrija a data.";
    QCOMPARE(boxes.texts(), QStringList{refusal});
    // Whatever the window then does with the box, the text is refused and kept for correction.
    toolkit::runHandler([&] { date->value(); });
    // Reading the value raises the refusal a second time, hence the same text twice, and the focus
    // is back in the box although Tab had been pressed.
    QCOMPARE(boxes.texts(), (QStringList{refusal, refusal}));
    QCOMPARE(window->focusWidget(), date);
    QCOMPARE(date->text(), shown);
}

void tst_date_boxes::deposit_dated_by_typing_is_posted_on_that_date_or_refused_whole_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("31/12 over a 30-day month") << "31122026"
                                               << "2026-12-31";
    QTest::newRow("31/04") << "31042026"
                           << "";
}

void tst_date_boxes::deposit_dated_by_typing_is_posted_on_that_date_or_refused_whole() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    MsgBoxCatcher boxes;
    frmDeposits w;
    w.Form_Load();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.findChild<QAbstractButton *>("cmdDeposit")->click();
    auto *customer = w.findChild<QComboBox *>("cboCustomerNo");
    customer->setFocus();
    QTest::keyClicks(customer, "2004001");
    QTest::keyClick(customer, Qt::Key_Return);
    QTest::keyClicks(w.findChild<QPlainTextEdit *>("txtNarration"), "caixa");
    QTest::keyClicks(w.findChild<QLineEdit *>("txtAmountDeposited"), "250");
    QTest::mouseClick(w.findChild<QAbstractButton *>("optCash"), Qt::LeftButton);
    auto *date = w.findChild<toolkit::DatePicker *>("txtDated");
    // November again, so that 31 is typed over a month that lacks it.
    date->setValue(QDate(2026, 11, 15));
    date->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(date, typed);
    w.activateWindow(); // again, after the message
    QVERIFY(QTest::qWaitForWindowActive(&w));
    boxes.clear();

    // Saved by its key, the focus still in the date.
    QTest::keyClick(date, Qt::Key_S, Qt::AltModifier);
    // The refusal must come before anything is written: the deposit and its ledger row are both
    // absent, not just one of them.
    if (stored.isEmpty()) {
        QTRY_COMPARE(boxes.texts(), QStringList{"A data 31/04/2026 não existe. Corrija a data."});
        QCOMPARE(w.focusWidget(), date);
        QCOMPARE(db.count("tblDeposits"), 0);
        QCOMPARE(db.count("tblTransactions"), 0);
        return;
    }
    // Polled because the save may finish after the key press has returned. One deposit and no
    // message show that the date was accepted as typed.
    QTRY_COMPARE(db.count("tblDeposits"), 1);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(db.scalar("SELECT Dated FROM tblDeposits").toDate(),
             QDate::fromString(stored, Qt::ISODate));
    // The ledger row carries its own copy of the date, so it is checked apart from the deposit's.
    QCOMPARE(db.scalar("SELECT Dated FROM tblTransactions").toDate(),
             QDate::fromString(stored, Qt::ISODate));
}

void tst_date_boxes::ledger_filter_typed_to_the_31st_lists_its_rows() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    db.addLedgerRow("2004001", "CC-1", "2026-12-30", "10", "00", "1010");
    db.addLedgerRow("2004001", "CC-1", "2026-12-31", "20", "00", "1030");
    MsgBoxCatcher boxes;
    const std::unique_ptr<QWidget> w = opener<frmTransactions>("Option1")();
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The second pass takes the focus from dtFrom, but dtTo still has it when the button is
    // clicked, because click() does not move the focus. The filter therefore has to use text typed
    // in a box that was never left.
    for (const char *name : {"dtFrom", "dtTo"}) {
        auto *date = w->findChild<toolkit::DatePicker *>(name);
        date->setValue(QDate(2026, 11, 15));
        date->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(date, "31122026");
    }
    w->findChild<QAbstractButton *>("cmdOk")->click();
    QCOMPARE(boxes.count(), 0);
    const auto *list = w->findChild<toolkit::ListView *>("lvwTransactions");
    // Both ends are 31/12, so the row of the 30th falls out and the row of the 31st stays. An end
    // date pulled back to the 30th would list none.
    QCOMPARE(list->count(), 1);
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_date_boxes)
#include "tst_date_boxes.moc"
