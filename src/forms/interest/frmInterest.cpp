/*
 * Lets a clerk preview interest for a period, post it, and look up or reverse earlier runs, while
 * the books functions do the calculating and writing. The constructor builds the controls and
 * Form_Load fills the rates and the list of runs, so Form_Load must come before any handler that
 * uses the database. A calculation or a past run fills the same list and leaves its data in
 * m_listing, which the report prints. The posting button is live only while the list comes from a
 * calculation with something to credit. After a posting the runs are read again and the
 * calculation repeated; a reversal repeats it only if rows are on show.
 */
#include "forms/interest/frmInterest.h"

#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "forms/entry/Placed.h"
#include "reports/Reports.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/ListView.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

using toolkit::twips;

namespace {

// The first and last day of the month before today's.
std::pair<QDate, QDate> lastMonth() {
    // addMonths shortens the day where the month is too short, so the month is right even from the
    // 31st. On 31 March 2024 this gives 29 February; start becomes 1 February, and the end is 1
    // March less one day, 29 February.
    const QDate first = QDate::currentDate().addMonths(-1);
    const QDate start(first.year(), first.month(), 1);
    return {start, start.addMonths(1).addDays(-1)};
}

// The five texts go in through one arg call, so a percent sign inside one of them is not taken for
// a placeholder. The last is empty for a run that stands.
QString runText(const books::InterestRunSummary &run) {
    return QStringLiteral("Nº %1: %2 a %3 — %4%5")
        .arg(run.run, QLocale().toString(run.from, QLocale::ShortFormat),
             QLocale().toString(run.to, QLocale::ShortFormat), books::centsText(run.total),
             run.reversed ? QStringLiteral(" (estornado)") : QString());
}

} // namespace

frmInterest::frmInterest(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmInterest"));
    setWindowTitle(QStringLiteral("Lançar Juros"));
    // close() also deletes the window, so no pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips(10455), twips(7455));

    auto *lblFrom = made<QLabel>(this, "lblFrom", QStringLiteral("De:"));
    dtpFrom = made<toolkit::DatePicker>(this, "dtpFrom");
    auto *lblTo = made<QLabel>(this, "lblTo", QStringLiteral("Até:"));
    dtpTo = made<toolkit::DatePicker>(this, "dtpTo");
    auto *lblPosted = made<QLabel>(this, "lblPosted", QStringLiteral("Data do lançamento:"));
    dtpPosted = made<toolkit::DatePicker>(this, "dtpPosted");
    cmdCalculate = made<QPushButton>(this, "cmdCalculate", QStringLiteral("&Calcular"));

    lvwAccTypes = made<toolkit::ListView>(this, "lvwAccTypes");
    lvwAccTypes->addColumnHeader(QStringLiteral("Tipo de Conta"));
    lvwAccTypes->addColumnHeader(QStringLiteral("Taxa Juros (% ao ano)"), Qt::AlignRight);
    lblRule = made<QLabel>(
        this, "lblRule",
        QStringLiteral("A taxa do tipo de conta é anual, em porcentagem. Juros simples sobre o "
                       "saldo de cada dia do período (a abertura mais os movimentos até esse "
                       "dia), à taxa anual dividida por 365 dias, ou 366 num ano bissexto; saldo "
                       "negativo não rende; uma conta aberta no período rende desde a abertura. "
                       "Os juros de cada cliente são arredondados uma vez, ao centavo."));
    lblRule->setWordWrap(true);
    lblRule->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    lvwInterest = made<toolkit::ListView>(this, "lvwInterest");
    struct ColumnHeader {
        const char *text;
        Qt::Alignment alignment;
        int width; // twips
    };
    // The order here must match the texts given to addItem in showListing and cmdCalculate_Click:
    // the customer code is the item itself and the other seven follow as its columns.
    const ColumnHeader columns[] = {
        {"Cód. Cliente", Qt::AlignLeft, 1095}, {"Nome", Qt::AlignLeft, 2175},
        {"Conta No.", Qt::AlignLeft, 1095},    {"Tipo", Qt::AlignLeft, 1095},
        {"Saldo Médio", Qt::AlignRight, 1275}, {"Dias", Qt::AlignRight, 540},
        {"Juros", Qt::AlignRight, 1095},       {"Situação", Qt::AlignLeft, 2775}};
    for (const ColumnHeader &c : columns) {
        lvwInterest->addColumnHeader(QString::fromUtf8(c.text), c.alignment);
        // The width goes to the header just added, whose index is the count less one, so this must
        // follow addColumnHeader within the same pass.
        lvwInterest->setColumnWidth(lvwInterest->columnHeaderCount() - 1, twips(c.width));
    }
    // "Situação" takes whatever width is left, so the window can be widened without a gap at the
    // right.
    lvwInterest->header()->setStretchLastSection(true);
    lblTotal = made<QLabel>(this, "lblTotal", QString());
    cmdReport = made<QPushButton>(this, "cmdReport", QStringLiteral("&Relatório"));
    // There is no listing to print or post until a calculation or a past run supplies one.
    cmdReport->setEnabled(false);
    cmdPost = made<QPushButton>(this, "cmdPost", QStringLiteral("&Lançar"));
    cmdPost->setEnabled(false);

    auto *lblRuns = made<QLabel>(this, "lblRuns", QStringLiteral("Lançamentos feitos:"));
    cboRuns = made<QComboBox>(this, "cboRuns");
    cmdShowRun = made<QPushButton>(this, "cmdShowRun", QStringLiteral("&Ver"));
    cmdReverse = made<QPushButton>(this, "cmdReverse", QStringLiteral("&Estornar"));
    cmdClose = made<QPushButton>(this, "cmdClose", QStringLiteral("&Fechar"));

    auto *period = new QHBoxLayout;
    // The element type is spelled out because labels and date pickers are different pointer types,
    // from which a plain braced list could not deduce one.
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblFrom, dtpFrom, lblTo, dtpTo, lblPosted, dtpPosted})
        period->addWidget(w);
    period->addStretch();
    period->addWidget(cmdCalculate);
    auto *rates = new QHBoxLayout;
    rates->addWidget(lvwAccTypes, 4);
    rates->addWidget(lblRule, 5);
    // The buttons of the run and of the runs made in two columns at the right.
    auto *runs = new QGridLayout;
    runs->addWidget(lblTotal, 0, 0, 1, 3);
    runs->addWidget(cmdReport, 0, 4);
    runs->addWidget(cmdPost, 0, 5);
    runs->addWidget(lblRuns, 1, 0);
    runs->addWidget(cboRuns, 1, 1);
    runs->addWidget(cmdShowRun, 1, 2);
    runs->addWidget(cmdReverse, 1, 4);
    runs->addWidget(cmdClose, 1, 5);
    // Column 3 holds no widget. It takes the spare width and so pushes the buttons in columns 4
    // and 5 to the right edge.
    runs->setColumnStretch(3, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(rates);
    layout->addWidget(lvwInterest, 1);
    layout->addLayout(runs);

    const auto [from, to] = lastMonth();
    dtpFrom->setValue(from);
    dtpTo->setValue(to);
    dtpPosted->setValue(QDate::currentDate());

    using toolkit::on;
    // The lambdas take any arguments because clicked passes a checked flag that the handlers have
    // no use for.
    on(cmdCalculate, &QPushButton::clicked, this, [this](auto &&...) { cmdCalculate_Click(); });
    on(cmdPost, &QPushButton::clicked, this, [this](auto &&...) { cmdPost_Click(); });
    on(cmdReverse, &QPushButton::clicked, this, [this](auto &&...) { cmdReverse_Click(); });
    on(cmdShowRun, &QPushButton::clicked, this, [this](auto &&...) { cmdShowRun_Click(); });
    on(cmdReport, &QPushButton::clicked, this, [this](auto &&...) { cmdReport_Click(); });
    // Only a run not yet reversed can be reversed. The index is -1 when the combo is emptied, and
    // it also changes while listRuns refills the combo, hence the range check against m_runs
    // before the element is read.
    connect(cboRuns, &QComboBox::currentIndexChanged, cmdReverse, [this](int at) {
        cmdReverse->setEnabled(at >= 0 && at < int(m_runs.size()) && !m_runs[size_t(at)].reversed);
    });
    on(cmdClose, &QPushButton::clicked, this, [this](auto &&...) { close(); });
    // A changed period must be calculated again before it is posted.
    for (toolkit::DatePicker *d : {dtpFrom, dtpTo})
        connect(d, &QDateEdit::dateChanged, cmdPost, [this] { cmdPost->setEnabled(false); });
}

void frmInterest::Form_Load() {
    // The connection must be open before the rates and the runs are read, since both dereference
    // Mdl::cnDatabase.
    Mdl::OpenDatabase();
    data::RowBlock types;
    types.read(*Mdl::cnDatabase,
               QStringLiteral("SELECT AccountName, InterestRate FROM tblAccTypes ORDER BY "
                              "AccountName"),
               {});
    lvwAccTypes->clear();
    // A type without a rate shows an empty cell, which keeps it apart from a rate of zero.
    for (int r = 0; r < types.rowCount(); ++r)
        lvwAccTypes->addItem(
            types.text(r, 0),
            {types.isNull(r, 1) ? QString() : QLocale().toString(types.real(r, 1))});
    listRuns();
}

void frmInterest::listRuns() {
    // The combo's index is used as the index into m_runs, so both must hold the same runs in the
    // same order. m_runs is replaced first because clearing and filling the combo fires the
    // handler that reads it.
    m_runs = books::interestRuns(*Mdl::cnDatabase);
    cboRuns->clear();
    for (const auto &run : m_runs)
        cboRuns->addItem(runText(run));
    cmdShowRun->setEnabled(!m_runs.empty());
    // The first entry is the current one after the refill, so the button follows the state of
    // m_runs.front(). The empty test must come first, as front() needs an element.
    cmdReverse->setEnabled(!m_runs.empty() && !m_runs.front().reversed);
}

// Leaves cmdPost alone; the caller must disable it, because the rows shown here are those of a run
// already made. "Situação" stays empty for them.
void frmInterest::showListing(books::InterestListing listing) {
    lvwInterest->clear();
    for (const books::InterestProposal &p : listing.lines)
        lvwInterest->addItem(p.customerId,
                             {p.name, p.accountNo, p.accountType, books::centsText(p.line.basis),
                              QString::number(p.line.days), books::centsText(p.line.interest),
                              QString()});
    lblTotal->setText(QStringLiteral("Lançamento nº %1: %2 para %3 cliente(s)")
                          .arg(listing.run, books::centsText(listing.total))
                          .arg(listing.lines.size()));
    // Moved only after the rows and the total have been read from it, as its contents cannot be
    // relied on afterwards.
    m_listing = std::move(listing);
    cmdReport->setEnabled(true);
}

void frmInterest::cmdCalculate_Click() {
    // The old result is dropped before the new one is computed. If the calculation throws, the
    // window is left with an empty list and both buttons off, not with figures of another period.
    cmdPost->setEnabled(false);
    cmdReport->setEnabled(false);
    m_listing.reset();
    lvwInterest->clear();
    lblTotal->clear();
    const auto proposals =
        books::computeInterest(*Mdl::cnDatabase, dtpFrom->value(), dtpTo->value());
    data::Money total;
    int credited = 0;
    for (const books::InterestProposal &p : proposals) {
        // A non-empty alreadyCredited marks a customer who already has interest for the period.
        // The row is still listed, with that text in "Situação", but is kept out of the total.
        const bool refused = !p.alreadyCredited.isEmpty();
        lvwInterest->addItem(
            p.customerId,
            {p.name, p.accountNo, p.accountType, books::centsText(p.line.basis),
             QString::number(p.line.days), books::centsText(p.line.interest),
             refused ? QStringLiteral("já creditado de %1").arg(p.alreadyCredited) : QString()});
        // Only rows that would be credited are counted. With 10,00, a refused 5,00 and 0,00, three
        // rows are listed, but the total is 10,00 for 1 customer.
        if (refused || p.line.interest == data::Money()) continue;
        total = total.plus(p.line.interest).value_or(total);
        ++credited;
    }
    lblTotal->setText(
        QStringLiteral("Total: %1 para %2 cliente(s)").arg(books::centsText(total)).arg(credited));
    // Kept for the question cmdPost_Click asks, so the clerk confirms the same figures that
    // lblTotal shows.
    m_listed = {total, credited};
    m_listing =
        books::calculatedListing(*Mdl::cnDatabase, dtpFrom->value(), dtpTo->value(), proposals);
    cmdReport->setEnabled(true);
    // A period with nothing left to credit can still be printed but not posted.
    cmdPost->setEnabled(credited > 0);
}

void frmInterest::cmdPost_Click() {
    // The figures asked about are those of the last calculation. Changing either period date
    // disables this button, so they belong to the dates now in the window; the posting date may
    // change freely, as it is read only here and in the call below.
    if (!toolkit::AskYesNo(QStringLiteral("Lançar juros de %1 para %2 cliente(s), com data de "
                                          "%3?")
                               .arg(books::centsText(m_listed.first))
                               .arg(m_listed.second)
                               .arg(QLocale().toString(dtpPosted->value(), QLocale::ShortFormat)),
                           this))
        return;
    // Only the dates are passed, not the listed rows, so the message below takes its count, total
    // and refusals from what this call returns and not from m_listed.
    const books::InterestPosted posted =
        books::postInterest(*Mdl::cnDatabase, dtpFrom->value(), dtpTo->value(), dtpPosted->value());
    cmdPost->setEnabled(false);
    QString text = posted.count == 0
                       ? QStringLiteral("Nenhum juro foi lançado.")
                       : QStringLiteral("Juros lançados (nº %1): %2 para %3 cliente(s).")
                             .arg(posted.run, books::centsText(posted.total))
                             .arg(posted.count);
    // Refused customers are named even when nothing was posted, which then explains the zero
    // count.
    if (!posted.refused.isEmpty())
        text += QStringLiteral(" Não creditados, por já terem juros nesse período: %1.")
                    .arg(posted.refused.join(QStringLiteral(", ")));
    toolkit::MsgBox(text);
    listRuns();
    cmdCalculate_Click(); // the list as the books stand now
}

// The date in dtpPosted is handed over as the date of the reversal too.
void frmInterest::cmdReverse_Click() {
    const int at = cboRuns->currentIndex();
    // The index is -1 when there are no runs, and converting that to size_t would give a huge
    // subscript.
    if (at < 0 || at >= int(m_runs.size())) return;
    const books::InterestPosted back =
        books::reverseInterest(*Mdl::cnDatabase, m_runs[size_t(at)].run, dtpPosted->value());
    toolkit::MsgBox(QStringLiteral("Juros nº %1 estornados: %2 de %3 cliente(s).")
                        .arg(back.run, books::centsText(back.total))
                        .arg(back.count));
    listRuns();
    // The reversal can change who is still to be credited, so a list on show is calculated again
    // for the period in the window. This also replaces a past run's list. An empty list is left
    // empty.
    if (lvwInterest->count() > 0) cmdCalculate_Click();
}

void frmInterest::cmdShowRun_Click() {
    const int at = cboRuns->currentIndex();
    if (at < 0 || at >= int(m_runs.size())) return;
    // The list is about to show a past run, so posting has to wait for a new calculation.
    cmdPost->setEnabled(false);
    showListing(books::pastListing(*Mdl::cnDatabase, m_runs[size_t(at)].run));
}

void frmInterest::cmdReport_Click() {
    // Prints the listing held in memory, the one on screen, without calculating again. With none
    // held, nothing happens.
    if (m_listing) reports::ShowInterestReport(*Mdl::cnDatabase, *m_listing);
}
