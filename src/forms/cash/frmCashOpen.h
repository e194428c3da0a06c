#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace forms {
class CashCount;
}

// Opens the clerk's cash session: the opening cash counted by note and coin, or its total;
// "Salvar" opens it (books::cash::Open). The database keeps one open session per clerk.
class frmCashOpen : public QWidget {
    Q_OBJECT
public:
    explicit frmCashOpen(QWidget *parent = nullptr);

    // Names the clerk, and the session already open if there is one.
    void Form_Load();

private slots:
    void cmdSave_Click();
    void cmdQuit_Click();

private:
    QLabel *lblClerk;
    forms::CashCount *ctlCount;
    QPushButton *cmdSave;
    QPushButton *cmdQuit;
};
