/*
 * Holds the entry form on which deposit and withdrawal windows are built, from numbering a voucher
 * to posting it and printing its receipt. Form_Load prepares the database, the entry rules and the
 * customer list; startVoucher then clears the form, fetches a code and enables saving. Choosing a
 * customer fills in the account and balance. save collects the shared fields, hands them to
 * books::Post and either shows the result or leads the clerk to the refused field. A successful
 * save records the code in m_posted, which the receipt is printed from.
 */
#include "forms/posting/PostingWindow.h"

#include "books/Ledger.h"
#include "books/Lookups.h"
#include "books/Receipt.h"
#include "data/Connection.h"
#include "data/Mdl.h"
#include "data/NextCode.h"
#include "forms/cash/CashRules.h"
#include "forms/entry/EntryRules.h"
#include "forms/entry/FieldOps.h"
#include "forms/posting/CustomerCodes.h"
#include "reports/Reports.h"
#include "toolkit/AccessKeys.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MsgBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace posting {

using books::Kind;

namespace {

// Returns the pointer with its own type, so a widget can be created and named within the
// constructor's initializer list.
template <typename W> W *named(W *widget, const QString &name) {
    widget->setObjectName(name);
    return widget;
}

QPushButton *button(const QString &caption, const QString &name) {
    return named(new QPushButton(caption), name);
}

} // namespace

// The widgets start without a parent; they become children of the window when their layouts are
// added to its main layout below.
PostingWindow::PostingWindow(Kind kind, const Wording &wording, QWidget *parent)
    : QWidget(parent), txtTransactionID(named(new QLineEdit, "txtTransactionID")),
      txtDated(named(new toolkit::DatePicker, "txtDated")),
      cboCustomerNo(named(new toolkit::ComboBox, "cboCustomerNo")),
      lblBalance(named(new QLabel, "lblBalance")),
      txtAccountNo(named(new QLineEdit, "txtAccountNo")),
      txtNarration(named(new QPlainTextEdit, "txtNarration")),
      cmdSave(button(wording.saveCaption, "cmdSave")),
      cmdCancel(button(QStringLiteral("&Cancelar"), "cmdCancel")),
      cmdPrint(button(QStringLiteral("&Imprimir"), "cmdPrint")),
      cmdQuit(button(QStringLiteral("&Sair"), "cmdQuit")), m_kind(kind),
      m_amount(named(new QLineEdit, wording.amountName)),
      m_newVoucher(button(wording.newVoucherCaption, wording.newVoucherName)),
      m_grid(new QGridLayout) {
    setAttribute(Qt::WA_DeleteOnClose);

    lblBalance->setFrameShape(QFrame::Box);
    lblBalance->setMinimumWidth(120);
    txtNarration->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of being typed into the description.
    txtNarration->setTabChangesFocus(true);
    txtNarration->setFixedHeight(60);
    // Saving waits for startVoucher, and printing for a successful save.
    cmdSave->setEnabled(false);
    cmdPrint->setEnabled(false);
    toolkit::keepAccessKey(cmdSave, {cmdQuit});

    m_grid->addWidget(addFieldLabel(0, QStringLiteral("Cod. Transação:")), 0, 0);
    m_grid->addWidget(txtTransactionID, 0, 1);
    // The label's index is its key in lblFieldLabel and part of its object name, not its row: the
    // date has 7 but sits in row 0.
    m_grid->addWidget(addFieldLabel(7, QStringLiteral("Data:")), 0, 2);
    m_grid->addWidget(txtDated, 0, 3);
    m_grid->addWidget(addFieldLabel(1, wording.customerLabel), 1, 0);
    m_grid->addWidget(cboCustomerNo, 1, 1);
    m_grid->addWidget(lblBalance, 1, 2, 1, 2);
    m_grid->addWidget(addFieldLabel(2, wording.accountLabel), 2, 0);
    m_grid->addWidget(txtAccountNo, 2, 1);
    m_grid->addWidget(addFieldLabel(3, QStringLiteral("Descrição:")), 3, 0);
    m_grid->addWidget(txtNarration, 3, 1, 1, 3);
    m_grid->addWidget(addFieldLabel(4, wording.amountLabel), 4, 0);
    m_grid->addWidget(m_amount, 4, 1);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_newVoucher, cmdSave, cmdCancel, cmdPrint, cmdQuit})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addLayout(buttons);
    // The window follows the size its layout asks for, so it grows when a derived window adds rows
    // to the grid, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // cmdSave, cmdCancel and m_newVoucher get no handler in this constructor; derived windows can
    // reach them to connect their own.
    toolkit::on(cboCustomerNo, &toolkit::ComboBox::Click, this,
                [this](auto &&...) { cboCustomerNo_Click(); });
    toolkit::onKeyPress(cboCustomerNo, [this](char16_t &k) { cboCustomerNo_KeyPress(k); });
    toolkit::on(txtAccountNo, &QLineEdit::textChanged, this,
                [this](auto &&...) { txtAccountNo_Change(); });
    toolkit::onKeyPress(txtNarration, [this](char16_t &k) { txtNarration_KeyPress(k); });
    toolkit::on(cmdPrint, &QPushButton::clicked, this, [this](auto &&...) { cmdPrint_Click(); });
    toolkit::on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

QLabel *PostingWindow::addFieldLabel(int index, const QString &caption) {
    auto *label = named(new QLabel(caption), QStringLiteral("lblFieldLabel_%1").arg(index));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFieldLabel[index] = label;
    return label;
}

void PostingWindow::setTabOrder(const std::vector<QWidget *> &order) {
    // Links each control to the one before it: three controls make two links, and a list of one or
    // none makes no link. The call is qualified because this method hides QWidget's own.
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Watches the whole application's focus, with this window as context, so the connection ends when
// the window is destroyed.
void PostingWindow::onLostFocus(QWidget *control, std::function<void()> handler) {
    connect(qApp, &QApplication::focusChanged, this,
            [this, control, handler](QWidget *old, QWidget *now) {
                // now is null when the focus leaves the application, and it is no descendant of
                // this window when another window is chosen. The handler runs in neither case, so
                // switching away does not set off a field's check.
                if (old == control && now && isAncestorOf(now)) toolkit::runHandler(handler);
            });
}

void PostingWindow::Form_Load() {
    Mdl::OpenDatabase();
    // Read once per load; filterAmountKey applies this copy to each key from then on.
    m_entryRules = forms::entryRules();
    listCustomerCodes(cboCustomerNo);
    txtDated->setValue(QDate::currentDate());
}

void PostingWindow::startVoucher() {
    Mdl::blnNewRecord = -1;
    Mdl::ClearFields(this);
    GenerateNewTransactCode();
    cmdSave->setEnabled(true);
    cmdPrint->setEnabled(false);
    // Comes last because a change to txtAccountNo during the clearing would move the focus to the
    // description through txtAccountNo_Change.
    cboCustomerNo->setFocus();
}

void PostingWindow::GenerateNewTransactCode() {
    // After the last voucher stored now: postings are written past the cursor, here and by
    // other programs.
    const auto code = data::nextCode(*Mdl::cnDatabase,
                                     m_kind == Kind::Deposit ? QStringLiteral("tblDeposits")
                                                             : QStringLiteral("tblWithdrawals"),
                                     QStringLiteral("TransactionID"), 1000);
    // Without a next code the field is left as it is and stays open for the clerk to type one.
    if (!code) {
        toolkit::MsgBox(QStringLiteral("Não há um próximo código de transação: o último já é o "
                                       "maior possível. Informe um código livre."));
        return;
    }
    txtTransactionID->setText(QString::number(*code));
}

void PostingWindow::cboCustomerNo_Click() {
    lookUpCustomer();
}

void PostingWindow::cboCustomerNo_KeyPress(char16_t &keyAscii) {
    // 13 is the Enter key, so a typed code is looked up just like one picked from the list.
    if (keyAscii == 13) lookUpCustomer();
}

void PostingWindow::lookUpCustomer() {
    const QString code = cboCustomerNo->text();
    const auto customer = Mdl::OpenQuery(books::customer(code));
    // Both ends true at once means that the query returned no row.
    if (customer->bof() && customer->eof()) {
        toolkit::MsgBox(QStringLiteral("Código Cliente Inválido"));
        txtAccountNo->clear();
        return;
    }
    txtAccountNo->setText(customer->text(QStringLiteral("AccountNo")));
    // Setting the account moves the focus only if its text changes. This call covers a customer
    // whose account number was already in the box.
    txtNarration->setFocus();
    customer->close();
    const auto balance = Mdl::OpenQuery(books::balanceOf(code));
    if (balance->bof() && balance->eof()) return;
    lblBalance->setText(balance->text(QStringLiteral("Balance")));
    balance->close();
}

void PostingWindow::filterAmountKey(char16_t &keyAscii) const {
    Mdl::FilterAmountKey(*m_amount, keyAscii, m_entryRules);
}

void PostingWindow::txtAccountNo_Change() {
    txtNarration->setFocus();
}

void PostingWindow::txtNarration_KeyPress(char16_t &keyAscii) {
    // The key is passed by reference, so the capital letter replaces the one typed: "ç" arrives as
    // "Ç".
    keyAscii = QChar(keyAscii).toUpper().unicode();
    if (keyAscii == 13) m_amount->setFocus();
}

void PostingWindow::cmdPrint_Click() {
    data::Connection &connection = *Mdl::cnDatabase;
    // Uses the code kept by the last save, so editing the code field afterwards does not change
    // which receipt is printed.
    reports::ShowReceipt(connection, books::receiptOf(connection, m_kind, m_posted));
}

void PostingWindow::cmdQuit_Click() {
    close();
}

bool PostingWindow::allFilled(const std::vector<Required> &checks) {
    // Stops at the first empty text, so the order of the checks decides which message the clerk
    // sees.
    for (const Required &check : checks) {
        if (check.text.isEmpty()) {
            toolkit::MsgBox(check.message);
            check.focus->setFocus();
            return false;
        }
    }
    return true;
}

void PostingWindow::save(books::Voucher voucher) {
    // The shared fields overwrite whatever the caller put in them; the other members pass through
    // as given.
    voucher.kind = m_kind;
    voucher.transactionId = txtTransactionID->text();
    voucher.customerId = cboCustomerNo->text();
    voucher.narration = txtNarration->toPlainText();
    voucher.amount = m_amount->text();
    voucher.dated = txtDated->value();
    // The cash rule is asked for at every save. Where no session is required, the drawer setting
    // stays as the caller left it.
    if (forms::cashRules().sessionRequired) voucher.drawer = books::Drawer::Required;
    try {
        const books::Posted posted = books::Post(*Mdl::cnDatabase, voucher);
        // May fire txtAccountNo_Change and pull the focus to the description, so the focus is set
        // further down.
        txtAccountNo->setText(posted.accountNo);
        lblBalance->setText(posted.balance.toString());
        m_posted = books::wholeCode(voucher.transactionId.trimmed()).value_or(QString());
        // The focus leaves before cmdSave is disabled, since Qt would otherwise move it from the
        // disabled button to the next control in the tab order. Disabling keeps the same voucher
        // from being saved twice.
        m_newVoucher->setFocus();
        cmdSave->setEnabled(false);
        cmdPrint->setEnabled(true);
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        // A code already in use is replaced by a fresh one. Nothing is posted again by itself:
        // cmdSave is still enabled, and the clerk has to press it.
        if (dynamic_cast<const books::CodeTaken *>(&refusal)) GenerateNewTransactCode();
        const QString &field = refusal.field();
        // A refusal about any other field leads to the amount. The cast gives the differing widget
        // pointers a common type.
        QWidget *focus = field == QLatin1String("TransactionID") ? txtTransactionID
                         : field == QLatin1String("CustomerID")  ? cboCustomerNo
                         : field == QLatin1String("Dated")       ? static_cast<QWidget *>(txtDated)
                                                                 : m_amount;
        focus->setFocus();
    }
}

} // namespace posting
