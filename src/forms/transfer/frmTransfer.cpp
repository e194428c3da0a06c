/*
 * Takes the two customer codes, amount, description and date of a transfer and hands them to
 * books::Transfer. The constructor builds and wires the window; Form_Load must follow it, as it
 * opens the database and loads the rules that the other handlers use. Choosing a code or pressing
 * Enter looks the customer up and shows name and balance. Saving leaves the checking to the books:
 * BelowZero becomes a question and a second attempt, and a Refusal becomes a message with the
 * focus on the field it names.
 */
#include "forms/transfer/frmTransfer.h"

#include "books/CustomerList.h"
#include "books/Transfer.h"
#include "data/Mdl.h"
#include "forms/cash/CashRules.h"
#include "forms/entry/EntryRules.h"
#include "forms/posting/CustomerCodes.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MsgBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hands back the same pointer it was given, with its own type, so a widget can be created and
// named within the constructor's initializer list.
template <typename W> W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

frmTransfer::frmTransfer(QWidget *parent)
    : QWidget(parent), cboFromCustomer(named(new toolkit::ComboBox, "cboFromCustomer")),
      lblFromCustomer(named(new QLabel, "lblFromCustomer")),
      cboToCustomer(named(new toolkit::ComboBox, "cboToCustomer")),
      lblToCustomer(named(new QLabel, "lblToCustomer")),
      txtAmount(named(new QLineEdit, "txtAmount")),
      txtNarration(named(new QLineEdit, "txtNarration")),
      dtDated(named(new toolkit::DatePicker, "dtDated")),
      cmdSave(named(new QPushButton(QStringLiteral("&Salvar")), "cmdSave")),
      cmdQuit(named(new QPushButton(QStringLiteral("Sai&r")), "cmdQuit")) {
    setObjectName(QStringLiteral("frmTransfer"));
    setWindowTitle(QStringLiteral("Transferência"));
    setAttribute(Qt::WA_DeleteOnClose);
    for (QLabel *shown : {lblFromCustomer, lblToCustomer}) {
        // The frame and minimum width keep the place of the name and balance visible while the
        // label is still empty.
        shown->setFrameShape(QFrame::Box);
        shown->setMinimumWidth(260);
    }

    auto *grid = new QGridLayout;
    // Puts the caption in column 0, the field in column 1 and an optional label in column 2. The
    // description is placed by hand below because its field spans columns 1 and 2.
    const auto row = [&](int at, const char *caption, QWidget *field, QWidget *beside = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption)), at, 0, Qt::AlignRight);
        grid->addWidget(field, at, 1);
        if (beside) grid->addWidget(beside, at, 2);
    };
    row(0, "De (cliente):", cboFromCustomer, lblFromCustomer);
    row(1, "Para (cliente):", cboToCustomer, lblToCustomer);
    row(2, "Valor:", txtAmount);
    grid->addWidget(new QLabel(QStringLiteral("Descrição:")), 3, 0, Qt::AlignRight);
    grid->addWidget(txtNarration, 3, 1, 1, 2);
    row(4, "Data:", dtDated);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdQuit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // Holds the window at the size its contents ask for, so it widens when a long name and balance
    // need more room than the label's minimum.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *order[] = {cboFromCustomer, cboToCustomer, txtAmount, txtNarration,
                        dtDated,         cmdSave,       cmdQuit};
    // Starts at 1 because each step links a widget to the one before it: the seven widgets give
    // six links, from cboFromCustomer to cboToCustomer first and from cmdSave to cmdQuit last.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    using toolkit::on;
    on(cboFromCustomer, &toolkit::ComboBox::Click, this,
       [this](auto &&...) { cboFromCustomer_Click(); });
    on(cboToCustomer, &toolkit::ComboBox::Click, this,
       [this](auto &&...) { cboToCustomer_Click(); });
    // 13 is the Enter key: a code typed by hand gets the same look-up as one chosen from the list.
    toolkit::onKeyPress(cboFromCustomer, [this](char16_t &k) {
        if (k == 13) cboFromCustomer_Click();
    });
    toolkit::onKeyPress(cboToCustomer, [this](char16_t &k) {
        if (k == 13) cboToCustomer_Click();
    });
    toolkit::onKeyPress(
        txtAmount, [this](char16_t &k) { txtAmount_KeyPress(k); }, toolkit::Pasted::Unfiltered);
    // The key is changed through the reference, one character for one character, so "ç" goes in as
    // "Ç".
    toolkit::onKeyPress(txtNarration, [](char16_t &k) { k = QChar(k).toUpper().unicode(); });
    on(cmdSave, &QPushButton::clicked, this, [this](auto &&...) { cmdSave_Click(); });
    on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

void frmTransfer::Form_Load() {
    // showCustomer and cmdSave_Click dereference this connection without testing it, so it has to
    // be open before the user can reach them.
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    m_entryRules = forms::entryRules();
    posting::listCustomerCodes(cboFromCustomer);
    posting::listCustomerCodes(cboToCustomer);
    dtDated->setValue(QDate::currentDate());
    cboFromCustomer->setFocus();
}

// Reads the customer from the database at each call, so calling it again after a save brings the
// new balance. An unknown code clears the label before the message, so the previous customer's
// name does not stay beside the wrong code.
void frmTransfer::showCustomer(toolkit::ComboBox *list, QLabel *shown) {
    const auto customer = books::customerShown(*Mdl::cnDatabase, list->text());
    if (!customer) {
        shown->clear();
        toolkit::MsgBox(QStringLiteral("Código Cliente Inválido"));
        return;
    }
    // Both texts go into a single arg call, which fills the places together, so a name that
    // contains "%2" is not filled in itself. A customer without a balance shows "(nenhum)" rather
    // than a zero.
    shown->setText(QStringLiteral("%1 — saldo %2")
                       .arg(customer->name, customer->balance ? customer->balance->toString()
                                                              : QStringLiteral("(nenhum)")));
}

void frmTransfer::cboFromCustomer_Click() {
    showCustomer(cboFromCustomer, lblFromCustomer);
}

void frmTransfer::cboToCustomer_Click() {
    showCustomer(cboToCustomer, lblToCustomer);
}

void frmTransfer::txtAmount_KeyPress(char16_t &keyAscii) {
    Mdl::FilterAmountKey(*txtAmount, keyAscii, m_entryRules);
}

// The texts go to the books as typed, without a check here. The first attempt is made without
// agreement to a negative balance, and the fields are emptied after a successful transfer only, so
// a refused or declined one can be corrected and sent again.
void frmTransfer::cmdSave_Click() {
    books::TransferOrder order;
    order.fromCustomerId = cboFromCustomer->text();
    order.toCustomerId = cboToCustomer->text();
    order.amount = txtAmount->text();
    order.narration = txtNarration->text();
    order.dated = dtDated->value();
    if (forms::cashRules().sessionRequired) order.drawer = books::Drawer::Required;
    data::Connection &connection = *Mdl::cnDatabase;
    try {
        books::Transferred done;
        try {
            done = books::Transfer(connection, order);
        } catch (const books::BelowZero &belowZero) {
            if (!toolkit::AskYesNo(belowZero.message(), this)) {
                txtAmount->setFocus();
                return;
            }
            // The same order is sent again with just the agreement added. A Refusal from this
            // second call still reaches the outer catch.
            order.belowZeroAgreed = true;
            done = books::Transfer(connection, order);
        }
        // Looked up again while both lists still hold their codes, so the labels show the balances
        // after the transfer when the message appears.
        showCustomer(cboFromCustomer, lblFromCustomer);
        showCustomer(cboToCustomer, lblToCustomer);
        txtAmount->clear();
        txtNarration->clear();
        toolkit::MsgBox(QStringLiteral("Transferência nº %1 gravada: saque %2 de %3 (saldo %4), "
                                       "depósito %5 para %6 (saldo %7).")
                            .arg(done.transferId, done.withdrawalId, order.fromCustomerId.trimmed(),
                                 done.fromBalance.toString(), done.depositId,
                                 order.toCustomerId.trimmed(), done.toBalance.toString()));
        cboFromCustomer->setFocus();
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        const QString &field = refusal.field();
        // A field name not listed here falls to txtAmount. The cast gives the date picker and the
        // line edits a common pointer type, which the conditional operator needs.
        QWidget *focus = field == QLatin1String("FromCustomerID") ? cboFromCustomer
                         : field == QLatin1String("ToCustomerID") ? cboToCustomer
                         : field == QLatin1String("Dated")
                             ? static_cast<QWidget *>(dtDated)
                             : (field == QLatin1String("Narration") ? txtNarration : txtAmount);
        focus->setFocus();
    }
}

void frmTransfer::cmdQuit_Click() {
    close();
}
