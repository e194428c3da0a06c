/*
 * Takes a clerk's opening cash and turns it into a cash session through books::cash. Form_Load
 * names the clerk and tells whether a session is already open; saving reads the typed count, opens
 * the session, then locks the count so that only leaving remains. A refusal from either step is
 * shown and leads back to the box it concerns, with the window still ready for another try.
 */
#include "forms/cash/frmCashOpen.h"

#include "books/CashSession.h"
#include "data/Mdl.h"
#include "forms/cash/CashCount.h"
#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmCashOpen::frmCashOpen(QWidget *parent)
    : QWidget(parent), lblClerk(new QLabel), ctlCount(new forms::CashCount),
      cmdSave(new QPushButton(QStringLiteral("&Salvar"))),
      cmdQuit(new QPushButton(QStringLiteral("Sai&r"))) {
    setObjectName(QStringLiteral("frmCashOpen"));
    setWindowTitle(QStringLiteral("Abrir caixa"));
    // close() also destroys the window, so a pointer to it must not be used after quitting.
    setAttribute(Qt::WA_DeleteOnClose);
    lblClerk->setObjectName(QStringLiteral("lblClerk"));
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdQuit->setObjectName(QStringLiteral("cmdQuit"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdQuit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblClerk);
    layout->addWidget(new QLabel(QStringLiteral("Dinheiro na abertura (peças de cada cédula e "
                                                "moeda, ou o total):")));
    layout->addWidget(ctlCount);
    layout->addLayout(buttons);
    // The window follows the layout's size hint: the clerk cannot resize it, and a longer lblClerk
    // text can widen it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(ctlCount, cmdSave);
    setTabOrder(cmdSave, cmdQuit);
    using toolkit::on;
    on(cmdSave, &QPushButton::clicked, this, [this](auto &&...) { cmdSave_Click(); });
    on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

void frmCashOpen::Form_Load() {
    // The connection is shared through Mdl, so one that is already open is reused.
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    data::Connection &connection = *Mdl::cnDatabase;
    const QString clerk = books::cash::clerkOf(connection);
    const auto open = books::cash::openSession(connection, clerk);
    lblClerk->setText(
        open ? QStringLiteral("Caixa: %1 — sessão nº %2 já aberta").arg(clerk, open->sessionId)
             : QStringLiteral("Caixa: %1").arg(clerk));
    ctlCount->setFocus();
}

void frmCashOpen::cmdSave_Click() {
    try {
        const books::cash::Count count = books::cash::readCount(ctlCount->typed());
        // Both calls can refuse. The locking below comes after them, so a refused count stays
        // editable.
        const books::cash::Session s = books::cash::Open(*Mdl::cnDatabase, count);
        lblClerk->setText(
            QStringLiteral("Caixa: %1 — sessão nº %2 aberta").arg(s.clerk, s.sessionId));
        ctlCount->setLocked(true);
        cmdSave->setEnabled(false);
        toolkit::MsgBox(QStringLiteral("Caixa aberto: sessão nº %1, com R$ %2 na abertura.")
                            .arg(s.sessionId, s.opening.toString()));
        cmdQuit->setFocus();
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        ctlCount->boxOf(refusal.field())->setFocus();
    }
}

void frmCashOpen::cmdQuit_Click() {
    close();
}
