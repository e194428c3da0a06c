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
    // Unless untilExposed is false, waits until the window is on screen; without the wait the
    // event loop does not run, so a background read of the ledger has handed over only its
    // first rows.
    explicit Browser(bool untilExposed = true);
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
    // Takes one step as the clerk does: "sort:COLUMN" (0-based), "id:INDEX", "first:INDEX" and
    // "acc:INDEX" (a pick from that combo), "dates:FROM:TO" (ISO, then "Processar"), "custom"
    // ("Personalizado"), "all" ("Ver Todos"), "refresh" ("&Atualiza"). False for any other step.
    bool take(const QString &step) const;
    // One column of the list as shown.
    QStringList column(int c) const;

private:
    QPointer<frmTransactions> m_window;
};

// Four customers (ANA twice by first name, O'NEIL, RUI without ledger rows) and four ledger rows,
// codes 1 to 4: 1 and 4 of 2004001, 2 of 2004002, 3 of 2004003; dated 19, 20, 20, 21 Nov 2004;
// debits 500, 20, 0, 100.
void addSmallLedger(TestDatabase &db);
