/*
 * Shows one ledger row in editable boxes and writes the changes back through books::Correct.
 * DisplayTransaction reads the row into the boxes and keeps its cursor in m_shown; cmdSave_Click
 * then hands both the boxes and the held row to the correction, so a save needs an earlier display
 * that found a row. Bad amounts and refused values end in refuse, which leaves the window open
 * with the focus on a box. A save that succeeds emits Saved and closes the window, which also
 * destroys it.
 */
#include "forms/transaction_edit/frmTransaction.h"

#include "books/Correction.h"
#include "books/Lookups.h"
#include "books/Refusal.h"
#include "forms/entry/FieldOps.h"
#include "forms/entry/Placed.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/Colours.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using toolkit::twips;

frmTransaction::frmTransaction(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmTransaction"));
    setWindowTitle(QStringLiteral("Transação - Edição"));
    // Qt::Window keeps this a top-level window although it has a parent. With CustomizeWindowHint
    // only the listed hints count, so there is a title and a close button but no minimise or
    // maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(4680), twips(4635));
    // The layout's boxes and labels are sized for an 8-point form font.
    QFont small = font();
    small.setPointSizeF(8.25);
    setFont(small);

    txtCustomerID = placed<QLineEdit>(this, "txtCustomerID", twips(1065, 405, 3375, 285));
    txtAccountNo = placed<QLineEdit>(this, "txtAccountNo", twips(1065, 780, 3375, 285));
    txtNarration = placed<QPlainTextEdit>(this, "txtNarration", twips(1080, 1170, 3375, 645));
    txtNarration->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the narration.
    txtNarration->setTabChangesFocus(true);
    txtCheckNo = placed<QLineEdit>(this, "txtCheckNo", twips(1065, 1905, 3375, 285));
    txtDated = placed<toolkit::DatePicker>(this, "txtDated", twips(1080, 2280, 1335, 375));
    txtDebit = placed<QLineEdit>(this, "txtDebit", twips(1065, 2670, 1695, 285));
    txtCredit = placed<QLineEdit>(this, "txtCredit", twips(1065, 3045, 1695, 285));
    txtBalance = placed<QLineEdit>(this, "txtBalance", twips(1065, 3420, 1695, 285));
    txtMode = placed<QLineEdit>(this, "txtMode", twips(1080, 3810, 1815, 285));
    // Made after txtCustomerID, since a later sibling is stacked above an earlier one: this box
    // starts at 3840 twips, inside the first row's box, which runs from 1065 to 4440.
    txtCode = placed<QLineEdit>(this, "txtCode", twips(3840, 450, 495, 225)); // over the first row
    txtCode->setReadOnly(true); // the save writes the row that was opened, whatever it shows

    // A row's position is also its label's Index and its slot in lblFieldLabel, so this table, the
    // loop bound and the member array must keep the same length. The code has to stay at 9, the
    // index that gets its own placement.
    const struct {
        const char *caption;
        QWidget *field;
    } labels[] = {{"Cod Cliente.:", txtCustomerID},
                  {"No Conta:", txtAccountNo},
                  {"Descrição:", txtNarration},
                  {"No Cheque:", txtCheckNo},
                  {"Data:", txtDated},
                  {"Debito:", txtDebit},
                  {"Credito:", txtCredit},
                  {"Saldo:", txtBalance},
                  {"Modo:", txtMode},
                  {"Code:", txtCode}};
    for (int i = 0; i < 10; ++i) {
        auto *l = new QLabel(QString::fromUtf8(labels[i].caption), this);
        l->setObjectName(QStringLiteral("lblFieldLabel"));
        l->setProperty("Index", i);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const QRect field = labels[i].field->geometry();
        // Left of its box; the code's label sits above its small box, which lies on the first row.
        l->setGeometry(i == 9 ? QRect(field.left() - twips(600), field.top() - twips(255),
                                      twips(1095), twips(225))
                              : QRect(0, field.top(), field.left() - twips(45), field.height()));
        lblFieldLabel[i] = l;
    }

    Label1 = new QLabel(QStringLiteral("DINHEIRO/CHEQUE "), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(twips(3000), twips(3840));
    QFont hint(QStringLiteral("MS Serif"));
    hint.setPointSizeF(6.75);
    Label1->setFont(hint);
    toolkit::setTextColour(*Label1, Qt::blue);
    Label1->adjustSize();

    cmdSave = placed<QPushButton>(this, "cmdSave", twips(960, 4200, 1215, 375),
                                  QStringLiteral("&Salvar"));
    cmdClose = placed<QPushButton>(this, "cmdClose", twips(2280, 4200, 1215, 375),
                                   QStringLiteral("&Fechar"));

    QWidget *order[] = {txtCustomerID, txtAccountNo, txtNarration, txtCheckNo, txtDebit, txtCredit,
                        txtBalance,    txtMode,      cmdSave,      cmdClose,   txtCode,  txtDated};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    toolkit::on(cmdSave, &QPushButton::clicked, this, [this](auto &&...) { cmdSave_Click(); });
    toolkit::on(cmdClose, &QPushButton::clicked, this, [this](auto &&...) { cmdClose_Click(); });
    Mdl::LimitTextBoxes(this, QStringLiteral("tblTransactions"));
}

void frmTransaction::Form_Load() {
    Mdl::OpenDatabase();
    txtCustomerID->setFocus();
}

void frmTransaction::DisplayTransaction(const QString &code) {
    // Text that is not a number converts to 0, so it is looked up as code 0.
    const qint64 key = code.toLongLong();
    Mdl::CursorPtr row = data::Cursor::open(Mdl::cnDatabase, books::ledgerRow(key));
    if (row->recordCount() == 0) return;
    txtCustomerID->setText(row->text(QStringLiteral("CustomerID")));
    txtAccountNo->setText(row->text(QStringLiteral("AccountNo")));
    txtNarration->setPlainText(row->text(QStringLiteral("Narration")));
    txtCheckNo->setText(row->text(QStringLiteral("CheckNO")));
    txtDated->setValue(row->value(QStringLiteral("Dated")).toDate()); // empty when it has none
    txtDebit->setText(row->text(QStringLiteral("Debit")));
    txtMode->setText(row->text(QStringLiteral("Mode")));
    txtCredit->setText(row->text(QStringLiteral("Credit")));
    txtBalance->setText(row->text(QStringLiteral("Balance")));
    txtCode->setText(row->text(QStringLiteral("Code")));
    // Replaced only after the boxes are filled and never on the early return above, so the row
    // held for the save stays the one on show.
    m_shown = std::move(row);
    m_shownCode = key;
}

// The focus is set after the message box has returned, because the message box takes it while
// open. A line edit also has its text selected, so that typing replaces the refused value; the
// date picker just gets the focus.
void frmTransaction::refuse(QWidget *box, const QString &message) {
    toolkit::MsgBox(message, toolkit::MsgIcon::Information, this);
    box->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(box)) line->selectAll();
}

std::optional<data::Money> frmTransaction::typedAmount(QLineEdit *box, const QString &caption) {
    const auto amount = data::Money::parse(box->text());
    if (!amount) refuse(box, QStringLiteral("Informe um valor válido em %1.").arg(caption));
    return amount;
}

// The amounts are parsed in the order debit, credit, balance and the first bad one ends the save,
// so one message appears at a time and books::Correct has not been called yet.
void frmTransaction::cmdSave_Click() {
    if (!m_shown) {
        toolkit::MsgBox(QStringLiteral("Não há transação a corrigir."),
                        toolkit::MsgIcon::Information, this);
        return;
    }
    const auto debit = typedAmount(txtDebit, QStringLiteral("Debito"));
    if (!debit) return;
    const auto credit = typedAmount(txtCredit, QStringLiteral("Credito"));
    if (!credit) return;
    const auto balance = typedAmount(txtBalance, QStringLiteral("Saldo"));
    if (!balance) return;

    books::Corrected corrected;
    try {
        // Lives only inside the try block, so it is gone before a catch below shows its message.
        const toolkit::BusyCursor busy; // a long account's later balances take a moment
        corrected = books::Correct(*Mdl::cnDatabase, m_shown->held(),
                                   {.customerId = txtCustomerID->text(),
                                    .accountNo = txtAccountNo->text(),
                                    .narration = txtNarration->toPlainText(),
                                    .checkNo = txtCheckNo->text(),
                                    .dated = txtDated->value(),
                                    .debit = *debit,
                                    .credit = *credit,
                                    .balance = *balance,
                                    .mode = txtMode->text()});
    } catch (const books::Refusal &refusal) {
        // m_shown is kept, so the value can be corrected and saved again without reopening the
        // row.
        refuse(boxOf(refusal.field()), refusal.message());
        return;
    } catch (const data::ConflictError &) {
        // Changed by someone else since shown: the row as it is now, so a second save cannot
        // write these values over that change.
        DisplayTransaction(QString::number(m_shownCode));
        // Passed on so that the conflict still reaches the caller; no message is shown here, and
        // the success steps below are skipped.
        throw;
    }
    m_shown->close();
    // The shared ledger cursor is read again so that it includes the correction; it may not be
    // open, hence the test.
    if (Mdl::rsTransactions) Mdl::rsTransactions->requery();
    QString told = QStringLiteral("Correção gravada. O saldo do cliente %1 agora é %2")
                       .arg(corrected.customerId, corrected.balance.toString());
    // Present when a second customer's balance has to be told: with customer 12 now and 9 as the
    // previous one, the text gives the balance of 12 first, then that of 9. Both values go into
    // one arg call, so a "%1" inside a customer code would not be replaced in turn.
    if (corrected.previous)
        told += QStringLiteral("; o do cliente %1, %2")
                    .arg(corrected.previous->first, corrected.previous->second.toString());
    toolkit::MsgBox(told + QLatin1Char('.'), toolkit::MsgIcon::Information, this);
    // frmTransactions answers this by refreshing its list.
    emit Saved();
    close();
}

// Names are compared with regard to case. A column without an entry, such as Narration, falls back
// to the debit box, so refuse gets a control to focus either way.
QWidget *frmTransaction::boxOf(const QString &column) const {
    const std::pair<const char *, QWidget *> boxes[] = {
        {"CustomerID", txtCustomerID}, {"Dated", txtDated},     {"Debit", txtDebit},
        {"Credit", txtCredit},         {"Balance", txtBalance},
    };
    for (const auto &[name, box] : boxes)
        if (column == QLatin1String(name)) return box;
    return txtDebit;
}

void frmTransaction::cmdClose_Click() {
    close();
}
