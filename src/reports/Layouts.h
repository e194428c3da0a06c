#pragma once

#include "reports/Institution.h"
#include "reports/ReportLayout.h"

// The printed reports.
namespace reports {

// One page per customer row of tblCustomers.
ReportLayout rptCustomers(const Institution &institution);
// One line per deposit voucher of tblDeposits; the narration grows to fit.
ReportLayout rptDeposits(const Institution &institution);
// One line per withdrawal voucher of tblWithdrawals; the narration is cut to its box.
ReportLayout rptWithdrawals(const Institution &institution);
// The grouped statement: one group per customer with its ledger rows and their totals.
ReportLayout rptStatement(const Institution &institution);
// One line per history row, newest first: number, when, who and where, table and key, the
// values before and after; the texts grow to fit.
ReportLayout rptHistory(const Institution &institution);
// One line per finding of the balance check: customer, what, ledger row, stored and expected.
ReportLayout rptBalanceCheck(const Institution &institution);

// One line per customer of an interest run: code, name, type, average balance, days and
// interest; the run's period, rates and maker in the heading lines above, its total below.
ReportLayout rptInterest(const Institution &institution, const QStringList &heading,
                         const QString &total);
// One line per posting of a cash session: ledger row, date, customer, description, mode, cash in
// and out; the session in the heading lines above, its figures below and, under them, a line
// to sign for each signature's caption.
ReportLayout rptCashBulletin(const Institution &institution, const QStringList &heading,
                             const QStringList &figures, const QStringList &signatures);
// One line of a card: its caption and the field it prints, in a box of that many lines.
struct CardLine {
    QString caption;
    QString field;
    int lines = 1;
};
// One card a row: the title, then each line's caption and field, and under them a line to sign
// for each signature's caption (a receipt, a cash bulletin's figures).
ReportLayout rptCard(const Institution &institution, const QString &name, const QString &title,
                     const std::vector<CardLine> &lines, const QStringList &signatures);

// Puts a line of text across the report in its header (before the first row) or its footer
// (after the last): what a list was made from, or what it ends with.
void addNote(ReportLayout &layout, SectionKind where, const QString &note);

} // namespace reports
