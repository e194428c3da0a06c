#pragma once

#include "books/BalanceCheck.h"

#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;

namespace toolkit {
class ListView;
}

// "Conferência de saldos": the findings of the balance check, the figures side by side, or a
// line saying the books agree; printable. It changes nothing.
class frmBalanceCheck : public QWidget {
    Q_OBJECT
public:
    explicit frmBalanceCheck(QWidget *parent = nullptr);
    // The window's load handler: runs the check.
    void Form_Load();

private slots:
    void cmdCheck_Click();
    void cmdPrint_Click();
    void cmdQuit_Click();

private:
    QLabel *lblResult;
    toolkit::ListView *lvwFindings;
    QPushButton *cmdCheck;
    QPushButton *cmdPrint;
    QPushButton *cmdQuit;

    books::CheckResult m_result;
};
