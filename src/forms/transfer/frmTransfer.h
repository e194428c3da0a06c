#pragma once

#include "forms/entry/FieldOps.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace toolkit {
class ComboBox;
class DatePicker;
} // namespace toolkit

// A transfer between two customers' accounts: from, to, amount, description and date; "Salvar"
// posts the withdrawal and the deposit as one transfer (books::Transfer), asking first when the
// first balance would go below zero.
class frmTransfer : public QWidget {
    Q_OBJECT
public:
    explicit frmTransfer(QWidget *parent = nullptr);

    // Lists the customer codes in both lists and dates the transfer today.
    void Form_Load();

private slots:
    void cboFromCustomer_Click();
    void cboToCustomer_Click();
    void txtAmount_KeyPress(char16_t &keyAscii);
    void cmdSave_Click();
    void cmdQuit_Click();

private:
    // The customer's name and balance beside its list, or "" for a code not registered.
    void showCustomer(toolkit::ComboBox *list, QLabel *shown);

    toolkit::ComboBox *cboFromCustomer;
    QLabel *lblFromCustomer;
    toolkit::ComboBox *cboToCustomer;
    QLabel *lblToCustomer;
    QLineEdit *txtAmount;
    QLineEdit *txtNarration;
    toolkit::DatePicker *dtDated;
    QPushButton *cmdSave;
    QPushButton *cmdQuit;
    Mdl::EntryRules m_entryRules;
};
