#pragma once

#include "books/CashSession.h"
#include "forms/cash/CashRules.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {
class CashCount;
}

// Closes the clerk's cash session with a blind count: the cash is counted by note and coin (or
// its total) and "Conferir" locks the count before the expected cash is shown beside it, with
// the other modes apart and the difference; "Salvar" closes the session (books::cash::Close),
// a difference with its reason, one beyond the limit with a supervisor's name (on a server, the
// supervisor's role, logged in here to confirm).
class frmCashClose : public QWidget {
    Q_OBJECT
public:
    explicit frmCashClose(QWidget *parent = nullptr);

    // Finds the clerk's open session; without one, says so and leaves nothing to do.
    void Form_Load();

private slots:
    void cmdCount_Click();
    void cmdSave_Click();
    void cmdQuit_Click();

private:
    // Counting (the figures hidden) or counted (the count locked, the figures shown).
    void showCounting();
    void showCounted();

    QLabel *lblSession;
    forms::CashCount *ctlCount;
    QPushButton *cmdCount;
    QLabel *lblExpected;
    QLabel *lblOtherModes;
    QLabel *lblDifference;
    QLineEdit *txtReason;
    QLabel *lblSupervisor;
    QLineEdit *txtSupervisor;
    QPushButton *cmdSave;
    QPushButton *cmdQuit;

    forms::CashRules m_rules;
    std::optional<books::cash::Session> m_session;
    std::optional<books::cash::Count> m_counted;
    books::cash::Expected m_expected;
};
