/*
 * Runs the balance check and shows its findings in a list under a summary line. Loading the window
 * and the check-again button take the same path, which keeps the result in m_result, refills the
 * list and sets the line. Printing hands over that kept result without checking again.
 */
#include "forms/balance_check/frmBalanceCheck.h"

#include "data/Mdl.h"
#include "forms/balance_check/KeptAnchors.h"
#include "forms/entry/Placed.h"
#include "reports/Reports.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/Handler.h"
#include "toolkit/ListView.h"
#include "toolkit/Twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using toolkit::twips;

frmBalanceCheck::frmBalanceCheck(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmBalanceCheck"));
    setWindowTitle(QStringLiteral("Conferência de saldos"));
    resize(twips(10410), twips(6435));

    lblResult = made<QLabel>(this, "lblResult", QString());
    QFont bold = lblResult->font();
    bold.setBold(true);
    lblResult->setFont(bold);
    lvwFindings = made<toolkit::ListView>(this, "lvwFindings");
    lvwFindings->addColumnHeader(QStringLiteral("Cliente"));
    lvwFindings->addColumnHeader(QStringLiteral("Situação"));
    lvwFindings->addColumnHeader(QStringLiteral("Lançamento"));
    lvwFindings->addColumnHeader(QStringLiteral("Gravado"), Qt::AlignRight);
    lvwFindings->addColumnHeader(QStringLiteral("Esperado"), Qt::AlignRight);
    cmdCheck = made<QPushButton>(this, "cmdCheck", QStringLiteral("&Conferir de novo"));
    cmdPrint = made<QPushButton>(this, "cmdPrint", QStringLiteral("&Imprimir"));
    cmdQuit = made<QPushButton>(this, "cmdQuit", QStringLiteral("&Sair"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdCheck);
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    buttons->addWidget(cmdQuit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblResult);
    layout->addWidget(lvwFindings, 1);
    layout->addLayout(buttons);

    using toolkit::on;
    on(cmdCheck, &QPushButton::clicked, this, [this](auto &&...) { cmdCheck_Click(); });
    on(cmdPrint, &QPushButton::clicked, this, [this](auto &&...) { cmdPrint_Click(); });
    on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

void frmBalanceCheck::Form_Load() {
    cmdCheck_Click();
}

void frmBalanceCheck::cmdCheck_Click() {
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    {
        // The inner block ends the busy object's life with the check, before the list is refilled,
        // and also when the check throws. In that case the old m_result and the old list both
        // stay, still matching each other.
        const toolkit::BusyCursor busy;
        m_result = books::checkBooks(*Mdl::cnDatabase, keptAnchors(Mdl::DatabasePath()));
    }
    lvwFindings->clear();
    for (const books::Finding &f : m_result.findings)
        lvwFindings->addItem(f.customerId, {f.what, f.row, books::figureText(f.stored),
                                            books::figureText(f.expected)});
    // A finding can be listed without disagreeing, so the size of the list is not the figure
    // wanted. Three findings of which one disagrees give "1 ponto(s) não confere(m):"; three of
    // which none does give the text that the books agree, above a list with three lines.
    const auto disagreeing = std::count_if(m_result.findings.begin(), m_result.findings.end(),
                                           [](const books::Finding &f) { return f.disagrees(); });
    lblResult->setText(disagreeing == 0
                           ? books::kBooksAgree
                           : QStringLiteral("%1 ponto(s) não confere(m):").arg(disagreeing));
}

// Relies on a check having run before: that is what opens the connection dereferenced here and
// fills m_result.
void frmBalanceCheck::cmdPrint_Click() {
    reports::ShowBalanceCheckReport(*Mdl::cnDatabase, m_result);
}

void frmBalanceCheck::cmdQuit_Click() {
    close();
}
