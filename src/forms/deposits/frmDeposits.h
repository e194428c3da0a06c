/*
 * Declares the deposit window, a PostingWindow extended with a payment mode and a cheque number,
 * whose slots carry a voucher from its start to its save.
 */
#pragma once

#include "forms/posting/PostingWindow.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class frmDeposits : public posting::PostingWindow {
    Q_OBJECT
public:
    explicit frmDeposits(QWidget *parent = nullptr);

private slots:
    void cmdDeposit_Click();
    void txtAmountDeposited_KeyPress(char16_t &keyAscii);
    void optCash_Click();
    void optCheque_Click();
    void optOthers_Click();
    void txtOther_LostFocus();
    void txtMode_LostFocus();
    void txtCheckNo_KeyPress(char16_t &keyAscii);
    void cmdSave_Click();

private:
    // Mode text, cheque number and its lock, for the option chosen.
    void chooseMode(const QString &mode, const QString &checkNo, bool checkNoLocked);

    // These two point to widgets obtained from the base, which is complete before member
    // initialisers run; the controls below them are created by this class's constructor.
    QLineEdit *txtAmountDeposited = amountBox();
    QPushButton *cmdDeposit = newVoucherButton();
    QRadioButton *optCash;
    QRadioButton *optCheque;
    QRadioButton *optOthers;
    QLineEdit *txtMode;
    QLineEdit *txtOther;
    QLineEdit *txtCheckNo;
};
