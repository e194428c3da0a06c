/*
 * Works a transactions window through its own widgets, found by object name, with the mouse and
 * key events that Qt Test synthesises. The constructor loads and shows the window, and take()
 * turns a short text step into picks, clicks and dates, so that a test can keep a whole session as
 * a list of strings. column() reads back what the list then shows. addSmallLedger() supplies the
 * rows and must run before the window is built, as the window reads the ledger while loading.
 */
#include "browser_helper.h"

#include "TestDatabase.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/ListView.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// Loading comes before show(), so the first rows are in the list when the window appears. A window
// that is never exposed ends the whole test program through qFatal, since a constructor has no way
// to fail a single test.
Browser::Browser(bool untilExposed) : m_window(new frmTransactions) {
    m_window->Form_Load();
    m_window->show();
    if (untilExposed && !QTest::qWaitForWindowExposed(m_window)) qFatal("browser not shown");
}

// A window that was closed and has deleted itself leaves the QPointer null, and deleting null does
// nothing.
Browser::~Browser() {
    delete m_window;
}

toolkit::ListView *Browser::list() const {
    return find<toolkit::ListView>(QStringLiteral("lvwTransactions"));
}

void Browser::click(const QString &button) const {
    QWidget *w = find<QWidget>(button);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Goes through the open popup and confirms with Return, so the combo reacts as to a user's pick
// rather than to an index set in code.
void Browser::pick(const QString &combo, int index) const {
    auto *c = find<toolkit::ComboBox>(combo);
    c->showPopup();
    QAbstractItemView *view = c->view();
    view->setCurrentIndex(c->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// A header takes mouse events on its viewport. The point is the middle of the section: one that
// starts at 160 and is 80 wide is clicked at x 200, away from the edges where a drag would resize
// it.
void Browser::clickHeader(int column) const {
    const QHeaderView *h = list()->header();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                    h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

bool Browser::take(const QString &step) const {
    // ISO dates hold hyphens and no colons, so "dates:2004-11-20:2004-11-21" gives exactly three
    // parts. The parts are indexed unchecked: a step must carry its arguments.
    const QStringList part = step.split(u':');
    const QString combos[][2] = {
        {"id", "cboCustomerID"}, {"first", "cboFirst"}, {"acc", "cboAccNo"}};
    for (const auto &[name, combo] : combos)
        if (part[0] == name) {
            pick(combo, part[1].toInt());
            return true;
        }
    const QString buttons[][2] = {
        {"custom", "Option1"}, {"all", "Option2"}, {"refresh", "cmdRefresh"}};
    for (const auto &[name, button] : buttons)
        if (part[0] == name) {
            click(button);
            return true;
        }
    if (part[0] == u"sort") {
        clickHeader(part[1].toInt());
    } else if (part[0] == u"dates") {
        // Both dates are set before the button is clicked, so the filter runs once, on the
        // finished range.
        find<toolkit::DatePicker>(QStringLiteral("dtFrom"))
            ->setValue(QDate::fromString(part[1], Qt::ISODate));
        find<toolkit::DatePicker>(QStringLiteral("dtTo"))
            ->setValue(QDate::fromString(part[2], Qt::ISODate));
        click(QStringLiteral("cmdOk"));
    } else {
        return false;
    }
    return true;
}

QStringList Browser::column(int c) const {
    QStringList out;
    for (int r = 0; r < list()->count(); ++r)
        out << list()->cellText(r, c);
    return out;
}

// Insertion order decides the codes the tests expect. The balances are given, not computed, and
// each fits an opening 1000: ACC1 goes to 1500 and then 1600, ACC2 to 1020, ACC3 to 900.
void addSmallLedger(TestDatabase &db) {
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("ANA"), QStringLiteral("ACC1"));
    db.addCustomer(QStringLiteral("2004002"), QStringLiteral("O'NEIL"), QStringLiteral("ACC2"));
    db.addCustomer(QStringLiteral("2004003"), QStringLiteral("ANA"), QStringLiteral("ACC3"));
    db.addCustomer(QStringLiteral("2004004"), QStringLiteral("RUI"), QStringLiteral("ACC4"));
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-19"),
                    QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1500"));
    db.addLedgerRow(QStringLiteral("2004002"), QStringLiteral("ACC2"), QStringLiteral("2004-11-20"),
                    QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("1020"));
    db.addLedgerRow(QStringLiteral("2004003"), QStringLiteral("ACC3"), QStringLiteral("2004-11-20"),
                    QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("900"));
    db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("ACC1"), QStringLiteral("2004-11-21"),
                    QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("1600"));
}
