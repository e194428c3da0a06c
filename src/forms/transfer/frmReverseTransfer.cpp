/*
 * Describes one transfer, asks for a date and posts the opposite transfer through
 * books::ReverseTransfer. The constructor keeps its own copy of the transfer, so the later click
 * does not depend on the caller's object. When the books throw BelowZero, the user is asked, and a
 * yes repeats the call with the agreement set. Success emits Reversed and closes the window; a
 * refusal shows its message and leads back to the date or closes.
 */
#include "forms/transfer/frmReverseTransfer.h"

#include "data/Mdl.h"
#include "forms/cash/CashRules.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

frmReverseTransfer::frmReverseTransfer(const books::TransferShown &transfer, QWidget *parent)
    : QWidget(parent, Qt::Dialog), m_transfer(transfer), lblTransfer(new QLabel),
      dtDated(new toolkit::DatePicker), cmdReverse(new QPushButton(QStringLiteral("&Estornar"))),
      cmdCancel(new QPushButton(QStringLiteral("&Cancelar"))) {
    setObjectName(QStringLiteral("frmReverseTransfer"));
    setWindowTitle(QStringLiteral("Estornar transferência"));
    // Closing also deletes the window, so whoever opened it must not use a plain pointer to it
    // after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    lblTransfer->setObjectName(QStringLiteral("lblTransfer"));
    dtDated->setObjectName(QStringLiteral("dtDated"));
    cmdReverse->setObjectName(QStringLiteral("cmdReverse"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    const QLocale locale;
    lblTransfer->setText(
        QStringLiteral("Transferência nº %1 de %2: %3 do cliente %4 para o cliente %5.\nO estorno "
                       "lança a transferência no sentido contrário.")
            .arg(transfer.transferId, locale.toString(transfer.dated, QLocale::ShortFormat),
                 transfer.amount.toString(), transfer.fromCustomerId, transfer.toCustomerId));
    dtDated->setValue(QDate::currentDate());

    auto *date = new QHBoxLayout;
    date->addWidget(new QLabel(QStringLiteral("Data do estorno:")));
    date->addWidget(dtDated);
    date->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdReverse);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTransfer);
    layout->addLayout(date);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Set after the layouts have adopted the widgets, because Qt links the tab order of widgets
    // that belong to the same window.
    setTabOrder(dtDated, cmdReverse);
    setTabOrder(cmdReverse, cmdCancel);

    using toolkit::on;
    on(cmdReverse, &QPushButton::clicked, this, [this](auto &&...) { cmdReverse_Click(); });
    on(cmdCancel, &QPushButton::clicked, this, [this](auto &&...) { cmdCancel_Click(); });
    dtDated->setFocus();
}

void frmReverseTransfer::cmdReverse_Click() {
    // The new transfer takes the date from the picker, not the date of the transfer being
    // reversed.
    books::Reversal reversal{dtDated->value()};
    if (forms::cashRules().sessionRequired) reversal.drawer = books::Drawer::Required;
    // Needs a database that is already open: this window does not open one itself.
    data::Connection &connection = *Mdl::cnDatabase;
    const QString &id = m_transfer.transferId;
    try {
        books::Transferred back;
        try {
            back = books::ReverseTransfer(connection, id, reversal);
        } catch (const books::BelowZero &belowZero) {
            if (!toolkit::AskYesNo(belowZero.message(), this)) {
                dtDated->setFocus();
                return;
            }
            // The second call runs inside the inner handler, so a Refusal it throws goes to the
            // outer catch and is reported like one from the first call.
            reversal.belowZeroAgreed = true;
            back = books::ReverseTransfer(connection, id, reversal);
        }
        toolkit::MsgBox(QStringLiteral("Transferência nº %1 estornada pela transferência nº %2.")
                            .arg(id, back.transferId));
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        // Only the date can be mended here; a transfer reversed meanwhile is left as it is.
        if (refusal.field() == QLatin1String("TransferID"))
            close();
        else
            dtDated->setFocus();
        return;
    }
    // Reached after a written reversal and nowhere else, since a declined question and a refusal
    // both return earlier.
    emit Reversed();
    close();
}

void frmReverseTransfer::cmdCancel_Click() {
    close();
}
