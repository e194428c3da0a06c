/*
 * Sets up the withdrawal variant of posting::PostingWindow, which supplies the shared work of
 * starting a voucher, filtering the amount and saving. The constructor passes the base its kind,
 * captions and object names, then connects the buttons and keys to handlers here. Saving first
 * requires five filled fields and then calls the base's save.
 */
#include "forms/withdrawals/frmWithdrawal.h"

#include "forms/entry/FieldOps.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// The texts are matched by position and mix captions with object names, so their order must follow
// the base's structure.
frmWithdrawal::frmWithdrawal(QWidget *parent)
    : posting::PostingWindow(books::Kind::Withdrawal,
                             {QStringLiteral("No Cliente:"), QStringLiteral("No Conta.:"),
                              QStringLiteral("Qtde Saque:"), QStringLiteral("txtAmountWithdrawn"),
                              QStringLiteral("Sa&que"), QStringLiteral("cmdWithdraw"),
                              QStringLiteral("S&alvar")},
                             parent) {
    setObjectName(QStringLiteral("frmWithdrawal"));
    setWindowTitle(QStringLiteral("Saques"));
    // A label does not normally paint a background of its own; without this the Base colour set
    // next would not show.
    lblBalance->setAutoFillBackground(true);
    lblBalance->setBackgroundRole(QPalette::Base);
    lblBalance->setForegroundRole(QPalette::Text);

    setTabOrder({txtTransactionID, txtAccountNo, txtNarration, txtAmountWithdrawn, cboCustomerNo,
                 cmdSave, cmdQuit, cmdPrint, cmdCancel, cmdWithdraw, txtDated});
    txtTransactionID->setFocus();

    toolkit::on(cmdWithdraw, &QPushButton::clicked, this,
                [this](auto &&...) { cmdWithdraw_Click(); });
    toolkit::onKeyPress(
        txtAmountWithdrawn, [this](char16_t &k) { txtAmountWithdrawn_KeyPress(k); },
        toolkit::Pasted::Unfiltered);
    toolkit::on(cmdSave, &QPushButton::clicked, this, [this](auto &&...) { cmdSave_Click(); });
    // The pair ties cboCustomerNo to the CustomerID column, whose name differs from the control's.
    Mdl::LimitTextBoxes(this, QStringLiteral("tblWithdrawals"), {{"cboCustomerNo", "CustomerID"}});
}

void frmWithdrawal::cmdWithdraw_Click() {
    startVoucher();
}

// The key is passed on by reference, so a change made by the base's filter reaches the key
// handler.
void frmWithdrawal::txtAmountWithdrawn_KeyPress(char16_t &keyAscii) {
    filterAmountKey(keyAscii);
}

// Each entry holds a text, the message for when it is missing and the control it belongs to. When
// allFilled returns false, nothing is saved.
void frmWithdrawal::cmdSave_Click() {
    if (!allFilled({
            {txtTransactionID->text(), QStringLiteral("Por favor , Informe o Cod. da Transação."),
             txtTransactionID},
            {cboCustomerNo->text(), QStringLiteral("Por favor , Informe o Cod do Cliente."),
             cboCustomerNo},
            {txtAccountNo->text(), QStringLiteral("Por favor , Informe o No da conta."),
             txtAccountNo},
            {txtNarration->toPlainText(), QStringLiteral("Por favor , Informe a descrição."),
             txtNarration},
            {txtAmountWithdrawn->text(), QStringLiteral("Por favor , Informe o valor do saque."),
             txtAmountWithdrawn},
        }))
        return;
    save({});
}
