/*
 * Takes the clerk through closing a cash session in two states. While counting, the figures are
 * blank and saving is off; once readCount() accepts the count, the grid is locked and the expected
 * cash, the other modes and the difference appear. Form_Load() must come first, as it finds the
 * session and the rules the later steps use. Saving sends the count and the expected figure shown
 * to books::cash::Close(), and a refusal of the count itself leads back to counting.
 */
#include "forms/cash/frmCashClose.h"

#include "data/Mdl.h"
#include "forms/cash/CashCount.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MsgBox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <typename W> W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QString money(data::Money amount) {
    return QStringLiteral("R$ ") + amount.toString();
}

} // namespace

frmCashClose::frmCashClose(QWidget *parent)
    : QWidget(parent), lblSession(named(new QLabel, "lblSession")), ctlCount(new forms::CashCount),
      cmdCount(named(new QPushButton(QStringLiteral("&Conferir")), "cmdCount")),
      lblExpected(named(new QLabel, "lblExpected")),
      lblOtherModes(named(new QLabel, "lblOtherModes")),
      lblDifference(named(new QLabel, "lblDifference")),
      txtReason(named(new QLineEdit, "txtReason")),
      lblSupervisor(named(new QLabel, "lblSupervisor")),
      txtSupervisor(named(new QLineEdit, "txtSupervisor")),
      cmdSave(named(new QPushButton(QStringLiteral("&Salvar")), "cmdSave")),
      cmdQuit(named(new QPushButton(QStringLiteral("Sai&r")), "cmdQuit")) {
    setObjectName(QStringLiteral("frmCashClose"));
    setWindowTitle(QStringLiteral("Fechar caixa"));
    // close() also deletes the window, so it has to be created with new and no plain pointer to it
    // may be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    txtReason->setMaxLength(200);
    txtSupervisor->setMaxLength(200);
    lblOtherModes->setWordWrap(true);
    auto *figures = new QFormLayout;
    figures->addRow(QStringLiteral("Esperado em dinheiro:"), lblExpected);
    figures->addRow(QStringLiteral("Outros modos:"), lblOtherModes);
    figures->addRow(QStringLiteral("Diferença:"), lblDifference);
    figures->addRow(QStringLiteral("Motivo:"), txtReason);
    figures->addRow(lblSupervisor, txtSupervisor);
    auto *countRow = new QHBoxLayout;
    countRow->addStretch();
    countRow->addWidget(cmdCount);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdQuit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblSession);
    layout->addWidget(new QLabel(QStringLiteral("Dinheiro contado (peças de cada cédula e moeda, "
                                                "ou o total):")));
    layout->addWidget(ctlCount);
    layout->addLayout(countRow);
    layout->addLayout(figures);
    layout->addLayout(buttons);
    // Ties the window to the size its contents ask for: it grows when the figures and the lines of
    // the other modes appear, and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QWidget *order[] = {ctlCount, cmdCount, txtReason, txtSupervisor, cmdSave, cmdQuit};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    toolkit::onKeyPress(txtReason, [](char16_t &k) { k = QChar(k).toUpper().unicode(); });
    using toolkit::on;
    on(cmdCount, &QPushButton::clicked, this, [this](auto &&...) { cmdCount_Click(); });
    on(cmdSave, &QPushButton::clicked, this, [this](auto &&...) { cmdSave_Click(); });
    on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
    // Sets the locks before Form_Load() looks for a session, so saving is already off if none is
    // found.
    showCounting();
}

void frmCashClose::Form_Load() {
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    data::Connection &connection = *Mdl::cnDatabase;
    // Read once per load, so the limit that showCounted() tests is the same one that
    // cmdSave_Click() passes on.
    m_rules = forms::cashRules();
    const QString clerk = books::cash::clerkOf(connection);
    m_session = books::cash::openSession(connection, clerk);
    // With the count locked and its button off, showCounted() is not reached, and so m_session has
    // a value wherever it is dereferenced there.
    if (!m_session) {
        lblSession->setText(QStringLiteral("Caixa: %1 — nenhuma sessão aberta").arg(clerk));
        ctlCount->setLocked(true);
        cmdCount->setEnabled(false);
        toolkit::MsgBox(QStringLiteral("Não há caixa aberto para %1.").arg(clerk));
        cmdQuit->setFocus();
        return;
    }
    lblSession->setText(QStringLiteral("Caixa: %1 — sessão nº %2 de %3")
                            .arg(clerk, m_session->sessionId,
                                 QLocale().toString(m_session->dated, QLocale::ShortFormat)));
    ctlCount->setFocus();
}

void frmCashClose::showCounting() {
    // An empty m_counted marks the counting state; cmdSave_Click() does nothing while it is empty.
    m_counted.reset();
    ctlCount->setLocked(false);
    cmdCount->setEnabled(true);
    for (QLabel *figure : {lblExpected, lblOtherModes, lblDifference, lblSupervisor})
        figure->clear();
    // Reason and supervisor belong to a difference that will be worked out again, so they are
    // dropped. The pieces typed in the grid stay, ready to be corrected.
    for (QLineEdit *box : {txtReason, txtSupervisor}) {
        box->clear();
        box->setEnabled(false);
    }
    cmdSave->setEnabled(false);
}

void frmCashClose::showCounted() {
    ctlCount->setLocked(true);
    cmdCount->setEnabled(false);
    const books::cash::Expected &e = m_expected;
    lblExpected->setText(
        QStringLiteral("%1 (abertura %2 + entradas %3 − saídas %4)")
            .arg(money(e.expected), money(m_session->opening), money(e.cashIn), money(e.cashOut)));
    QStringList others;
    for (const books::cash::ModeTotal &m : e.others)
        others << QStringLiteral("%1: %2 lançamento(s), entradas %3, saídas %4")
                      .arg(m.mode)
                      .arg(m.postings)
                      .arg(money(m.in), money(m.out));
    lblOtherModes->setText(others.isEmpty() ? QStringLiteral("nenhum") : others.join(u'\n'));
    const data::Money difference = m_counted->total.minus(e.expected).value_or(data::Money());
    lblDifference->setText(
        QStringLiteral("contado %1: %2")
            .arg(money(m_counted->total), books::cash::differenceText(difference)));
    // With the default limit of 50 and 500 expected, a count of 520 differs by 20 and opens only
    // the reason box; 570 differs by 70 and opens the supervisor box too. A count of exactly 500
    // opens neither, and the focus goes straight to the save button.
    const bool needsSupervisor = books::cash::needsSupervisor(difference, m_rules.differenceLimit);
    txtReason->setEnabled(difference != data::Money());
    txtSupervisor->setEnabled(needsSupervisor);
    lblSupervisor->setText(needsSupervisor ? QStringLiteral("Supervisor (passa do limite de %1):")
                                                 .arg(money(m_rules.differenceLimit))
                                           : QString());
    cmdSave->setEnabled(true);
    (difference != data::Money() ? static_cast<QWidget *>(txtReason) : cmdSave)->setFocus();
}

// A refused count leaves the window in the counting state, with the focus in the box the refusal
// names. readCount() throws before m_counted is assigned, so no half-read count is kept.
void frmCashClose::cmdCount_Click() {
    try {
        m_counted = books::cash::readCount(ctlCount->typed());
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        ctlCount->boxOf(refusal.field())->setFocus();
        return;
    }
    // Read only after the count has been accepted, and shown only once the grid is locked, so the
    // clerk cannot fit the count to the expected cash.
    m_expected = books::cash::expectedOf(*Mdl::cnDatabase, *m_session);
    showCounted();
}

void frmCashClose::cmdSave_Click() {
    if (!m_session || !m_counted) return;
    books::cash::Closing closing;
    closing.sessionId = m_session->sessionId;
    closing.counted = *m_counted;
    // The figure the clerk saw on screen goes along, not a new reading.
    closing.shownExpected = m_expected.expected;
    closing.reason = txtReason->text();
    closing.supervisor = txtSupervisor->text();
    closing.limit = m_rules.differenceLimit;
    // On a server the supervisor logs in here, as their own role, to confirm.
    std::shared_ptr<data::Connection> supervisor;
    // The box is enabled only for a difference that needs a supervisor. An empty name opens no
    // connection, and Close() then gets a null pointer and the name as typed.
    if (txtSupervisor->isEnabled() && !closing.supervisor.trimmed().isEmpty())
        supervisor = Mdl::cnDatabase->openAs(closing.supervisor.trimmed());
    // The closing holds a plain pointer; the shared_ptr above lives to the end of this method and
    // so keeps the connection alive throughout Close().
    closing.supervisorConnection = supervisor.get();
    try {
        const books::cash::Closed closed = books::cash::Close(*Mdl::cnDatabase, closing);
        // The session is closed now, so the controls are shut before the message appears.
        // Resetting m_session afterwards makes any further call of this method return at its first
        // test.
        cmdSave->setEnabled(false);
        txtReason->setEnabled(false);
        txtSupervisor->setEnabled(false);
        toolkit::MsgBox(QStringLiteral("Caixa fechado: sessão nº %1, esperado %2, contado %3, "
                                       "diferença: %4.")
                            .arg(closing.sessionId, money(closed.expected),
                                 money(closing.counted.total),
                                 books::cash::differenceText(closed.difference)));
        m_session.reset();
        cmdQuit->setFocus();
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        const QString &field = refusal.field();
        // Only a refused count goes back to counting, which hides the figures again and calls for
        // a new "Conferir". For other refusals the count and the typed texts stay, and the focus
        // moves to the supervisor box or, for any other field, to the reason box.
        if (field == QLatin1String("Counted")) {
            showCounting();
            ctlCount->setFocus();
        } else {
            (field == QLatin1String("Supervisor") ? txtSupervisor : txtReason)->setFocus();
        }
    }
}

void frmCashClose::cmdQuit_Click() {
    close();
}
