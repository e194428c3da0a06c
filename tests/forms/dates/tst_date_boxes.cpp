#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "forms/customers/frmCustomers.h"
#include "forms/deposits/frmDeposits.h"
#include "forms/history/frmHistory.h"
#include "forms/interest/frmInterest.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "forms/transactions/frmTransactions.h"
#include "forms/withdrawals/frmWithdrawal.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"

#include <QAbstractButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

using Opener = std::function<std::unique_ptr<QWidget>()>;

template <typename Window> Opener opener(const char *firstClick = nullptr) {
    return [firstClick] {
        auto w = std::make_unique<Window>();
        w->Form_Load();
        if (firstClick) w->template findChild<QAbstractButton *>(firstClick)->click();
        return std::unique_ptr<QWidget>(std::move(w));
    };
}

struct DateBox {
    const char *window;
    const char *box;
    Opener open;
};

// Every date box of every window.
const std::vector<DateBox> &dateBoxes() {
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
    };
    return boxes;
}

} // namespace

// A date typed whole into any date box is the date typed, or refused as typed: never a date
// near it.
class tst_date_boxes : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void typed_date_is_taken_whole_or_refused_as_typed_data();
    void typed_date_is_taken_whole_or_refused_as_typed();
};

void tst_date_boxes::typed_date_is_taken_whole_or_refused_as_typed_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDate>("taken");
    const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
    const QLocale enUS(QLocale::English, QLocale::UnitedStates);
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
    date->setValue(QDate(2026, 11, 15));
    date->setFocus(Qt::TabFocusReason);
    boxes.clear();

    QTest::keyClicks(date, typed);
    QCOMPARE(date->text(), shown);
    QTest::keyClick(date, Qt::Key_Tab);
    QCOMPARE(date->text(), shown);
    if (taken.isValid()) {
        QCOMPARE(date->value(), taken);
        QCOMPARE(boxes.count(), 0);
        return;
    }
    const QString refusal = "A data " + shown + " não existe. Corrija a data.";
    QCOMPARE(boxes.texts(), QStringList{refusal});
    // Whatever the window then does with the box, the text is refused and kept for correction.
    toolkit::runHandler([&] { date->value(); });
    QCOMPARE(boxes.texts(), (QStringList{refusal, refusal}));
    QCOMPARE(window->focusWidget(), date);
    QCOMPARE(date->text(), shown);
}

QTEST_MAIN(tst_date_boxes)
#include "tst_date_boxes.moc"
