#include "forms/balance_check/frmBalanceCheck.h"

#include "data/Mdl.h"
#include "forms/transactions/Placed.h"
#include "reports/Reports.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/Handler.h"
#include "toolkit/ListView.h"
#include "toolkit/Twips.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

using toolkit::twips;

frmBalanceCheck::frmBalanceCheck(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmBalanceCheck"));
    setWindowTitle(QStringLiteral("Conferência de saldos"));
    setFixedSize(twips(10410), twips(6435));

    lblResult = placed<QLabel>(this, "lblResult", twips(120, 120, 10170, 375), QString());
    QFont bold = lblResult->font();
    bold.setBold(true);
    lblResult->setFont(bold);
    lvwFindings = placed<toolkit::ListView>(this, "lvwFindings", twips(120, 600, 10170, 5280));
    lvwFindings->addColumnHeader(QStringLiteral("Cliente"));
    lvwFindings->addColumnHeader(QStringLiteral("Situação"));
    lvwFindings->addColumnHeader(QStringLiteral("Lançamento"));
    lvwFindings->addColumnHeader(QStringLiteral("Gravado"), Qt::AlignRight);
    lvwFindings->addColumnHeader(QStringLiteral("Esperado"), Qt::AlignRight);
    cmdCheck = placed<QPushButton>(this, "cmdCheck", twips(120, 6000, 1815, 315),
                                   QStringLiteral("&Conferir de novo"));
    cmdPrint = placed<QPushButton>(this, "cmdPrint", twips(2040, 6000, 1575, 315),
                                   QStringLiteral("&Imprimir"));
    cmdQuit =
        placed<QPushButton>(this, "cmdQuit", twips(9360, 6000, 930, 315), QStringLiteral("&Sair"));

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
        const toolkit::BusyCursor busy;
        m_result = books::checkBooks(*Mdl::cnDatabase, {});
    }
    lvwFindings->clear();
    for (const books::Finding &f : m_result.findings)
        lvwFindings->addItem(f.customerId, {f.what, f.row, books::figureText(f.stored),
                                            books::figureText(f.expected)});
    const auto disagreeing = std::count_if(m_result.findings.begin(), m_result.findings.end(),
                                           [](const books::Finding &f) { return f.disagrees(); });
    lblResult->setText(disagreeing == 0
                           ? books::kBooksAgree
                           : QStringLiteral("%1 ponto(s) não confere(m):").arg(disagreeing));
}

void frmBalanceCheck::cmdPrint_Click() {
    reports::ShowBalanceCheckReport(m_result);
}

void frmBalanceCheck::cmdQuit_Click() {
    close();
}
