/*
 * Adds the payment mode to a posting window and turns the filled-in form into a deposit voucher.
 * The base class gets the window's kind and captions; this code adds three radio buttons, the mode
 * and the cheque number below the common fields. Each radio button goes through chooseMode, so
 * txtMode and txtCheckNo carry the choice, and the save reads those two boxes, not the buttons.
 * Saving checks that the boxes are filled before it builds the voucher.
 */
#include "forms/deposits/frmDeposits.h"

#include "forms/entry/FieldOps.h"
#include "toolkit/Colours.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MsgBox.h"
#include "toolkit/OptionButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

frmDeposits::frmDeposits(QWidget *parent)
    : posting::PostingWindow(books::Kind::Deposit,
                             {QStringLiteral("Cliente No.:"), QStringLiteral("Conta No.:"),
                              QStringLiteral("Qtde Deposito:"),
                              QStringLiteral("txtAmountDeposited"), QStringLiteral("&Deposito"),
                              QStringLiteral("cmdDeposit"), QStringLiteral("&Salvar")},
                             parent),
      optCash(new QRadioButton(QStringLiteral("Dinheiro"))),
      optCheque(new QRadioButton(QStringLiteral("Cheque"))),
      optOthers(new QRadioButton(QStringLiteral("Outros..Especificar"))), txtMode(new QLineEdit),
      txtOther(new QLineEdit), txtCheckNo(new QLineEdit) {
    setObjectName(QStringLiteral("frmDeposits"));
    setWindowTitle(QStringLiteral("Depositos"));
    toolkit::setBackground(*this, Qt::white);

    // LimitTextBoxes, called at the end of this constructor, finds boxes by their object names, so
    // the names have to be set before it.
    optCash->setObjectName(QStringLiteral("optCash"));
    optCheque->setObjectName(QStringLiteral("optCheque"));
    optOthers->setObjectName(QStringLiteral("optOthers"));
    txtMode->setObjectName(QStringLiteral("txtMode"));
    txtOther->setObjectName(QStringLiteral("txtOther"));
    txtCheckNo->setObjectName(QStringLiteral("txtCheckNo"));

    QGridLayout *grid = fieldGrid();
    grid->addWidget(addFieldLabel(5, QStringLiteral("Modo:")), 5, 0);
    // These widgets are made without a parent and get one through the grid's layout. Sharing that
    // parent is what makes Qt treat the three radio buttons as one exclusive group.
    grid->addWidget(optCash, 5, 1);
    grid->addWidget(optCheque, 5, 2);
    grid->addWidget(optOthers, 5, 3);
    grid->addWidget(txtMode, 6, 1, 1, 2);
    grid->addWidget(txtOther, 6, 3);
    // The first argument of addFieldLabel is not the grid row: row 6 has no label, so label 6 sits
    // in row 7.
    grid->addWidget(addFieldLabel(6, QStringLiteral("Cheque No:")), 7, 0);
    grid->addWidget(txtCheckNo, 7, 1);

    setTabOrder({cmdDeposit, cmdCancel, cmdPrint, cmdQuit, cmdSave, txtOther, optOthers,
                 cboCustomerNo, optCheque, optCash, txtCheckNo, txtMode, txtAmountDeposited,
                 txtNarration, txtAccountNo, txtTransactionID, txtDated});
    cmdDeposit->setFocus();

    using toolkit::on;
    on(cmdDeposit, &QPushButton::clicked, this, [this](auto &&...) { cmdDeposit_Click(); });
    toolkit::onKeyPress(
        txtAmountDeposited, [this](char16_t &k) { txtAmountDeposited_KeyPress(k); },
        toolkit::Pasted::Unfiltered);
    toolkit::onOptionClick(optCash, this, [this] { optCash_Click(); });
    toolkit::onOptionClick(optCheque, this, [this] { optCheque_Click(); });
    toolkit::onOptionClick(optOthers, this, [this] { optOthers_Click(); });
    onLostFocus(txtOther, [this] { txtOther_LostFocus(); });
    onLostFocus(txtMode, [this] { txtMode_LostFocus(); });
    toolkit::onKeyPress(txtCheckNo, [this](char16_t &k) { txtCheckNo_KeyPress(k); });
    on(cmdSave, &QPushButton::clicked, this, [this](auto &&...) { cmdSave_Click(); });
    // Neither box is named after its column, so both pairs are spelled out. txtOther takes the
    // limit of Mode because its text is copied into txtMode.
    Mdl::LimitTextBoxes(this, QStringLiteral("tblDeposits"),
                        {{"cboCustomerNo", "CustomerID"}, {"txtOther", "Mode"}});
}

void frmDeposits::cmdDeposit_Click() {
    startVoucher();
}

void frmDeposits::txtAmountDeposited_KeyPress(char16_t &keyAscii) {
    filterAmountKey(keyAscii);
    // Tested after the filter, which takes the key by reference and may have changed it.
    if (keyAscii == 13) optCash->setFocus();
}

// Sets the mode, the cheque number and its lock together, so that they always match the chosen
// button. The save refuses an empty cheque number, hence the "N/A" for other modes: cash gives
// "DINHEIRO" and a locked "N/A", while a cheque leaves the box empty and open until the clerk
// types the number.
void frmDeposits::chooseMode(const QString &mode, const QString &checkNo, bool checkNoLocked) {
    txtMode->setText(mode);
    txtCheckNo->setText(checkNo);
    txtCheckNo->setReadOnly(checkNoLocked);
}

void frmDeposits::optCash_Click() {
    chooseMode(QStringLiteral("DINHEIRO"), QStringLiteral("N/A"), true);
}

void frmDeposits::optCheque_Click() {
    chooseMode(QStringLiteral("CHEQUE"), QString(), false);
    txtCheckNo->setFocus();
}

// The mode stays empty until the clerk has typed it in txtOther and left that box, so old text is
// cleared before the focus moves there.
void frmDeposits::optOthers_Click() {
    chooseMode(QString(), QStringLiteral("N/A"), true);
    txtOther->clear();
    txtOther->setFocus();
}

// The save never reads txtOther itself; this copy is how a typed mode reaches the voucher.
void frmDeposits::txtOther_LostFocus() {
    txtMode->setText(txtOther->text());
}

// Only a reminder: the focus is not brought back, and it is the check in cmdSave_Click that stops
// a deposit without a mode.
void frmDeposits::txtMode_LostFocus() {
    if (txtMode->text().isEmpty()) toolkit::MsgBox(QStringLiteral("Selecione o modo da transação"));
}

void frmDeposits::txtCheckNo_KeyPress(char16_t &keyAscii) {
    if (keyAscii == 13) cmdSave->setFocus();
}

void frmDeposits::cmdSave_Click() {
    if (!allFilled({
            {txtTransactionID->text(), QStringLiteral("Informe o Código da Transação."),
             txtTransactionID},
            {cboCustomerNo->text(), QStringLiteral("Informe o código do Cliente."), cboCustomerNo},
            {txtAccountNo->text(), QStringLiteral("Informe o No da Conta."), txtAccountNo},
            {txtNarration->toPlainText(), QStringLiteral("Informe a descrição."), txtNarration},
            {txtAmountDeposited->text(), QStringLiteral("Informe o valor do depósito."),
             txtAmountDeposited},
            {txtMode->text(), QStringLiteral("Selecione o modo da transação."), txtMode},
            {txtCheckNo->text(), QStringLiteral("Informe o No do cheque."), txtCheckNo},
        }))
        return;
    // Only the two values this window adds are put in the voucher here; the other boxes checked
    // above are not copied.
    books::Voucher voucher;
    voucher.mode = txtMode->text();
    voucher.checkNo = txtCheckNo->text();
    save(voucher);
}
