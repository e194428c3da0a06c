/*
 * Declares the withdrawal form, a posting window that adds its own handlers for the amount,
 * voucher and save controls.
 */
#pragma once

#include "forms/posting/PostingWindow.h"

class QLineEdit;
class QPushButton;

class frmWithdrawal : public posting::PostingWindow {
    Q_OBJECT
public:
    explicit frmWithdrawal(QWidget *parent = nullptr);

private slots:
    void cmdWithdraw_Click();
    void txtAmountWithdrawn_KeyPress(char16_t &keyAscii);
    void cmdSave_Click();

private:
    /* Base classes are constructed before members, so amountBox() can already be called here. */
    QLineEdit *txtAmountWithdrawn = amountBox();
    QPushButton *cmdWithdraw = newVoucherButton();
};
