#pragma once

#include "forms/transactions/frmTransactions.h"

#include <QPointer>
#include <QStringList>

class QWidget;
class TestDatabase;
namespace toolkit {
class ComboBox;
class ListView;
} // namespace toolkit

// The transactions browser, opened offscreen as the frame opens it, and ways to work it.
class Browser {
public:
    Browser();
    ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    frmTransactions *window() const { return m_window; }
    template <typename T> T *find(const QString &name) const {
        T *w = m_window->findChild<T *>(name);
        if (!w) qFatal("no control %s", qPrintable(name));
        return w;
    }
    toolkit::ListView *list() const;

    void click(const QString &button) const;
    // Picks the entry at index from the combo's list, as the user does.
    void pick(const QString &combo, int index) const;
    void clickHeader(int column) const; // 0-based
    // One column of the list as shown.
    QStringList column(int c) const;

private:
    QPointer<frmTransactions> m_window;
};

// Four customers (ANA twice by first name, O'NEIL, RUI without ledger rows) and four ledger rows,
// codes 1 to 4: 1 and 4 of 2004001, 2 of 2004002, 3 of 2004003; dated 19, 20, 20, 21 Nov 2004;
// debits 500, 20, 0, 100.
void addSmallLedger(TestDatabase &db);
