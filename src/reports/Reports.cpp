/*
 * Builds the rows and the layout of each report and opens it in a preview window. Results already
 * computed in memory are copied into a RowBlock and wrapped in a ReportData that is complete from
 * the start; reports over a cursor read their rows from its database, the later ones in the
 * background. Both ways end in the first show(), which makes the Report and then its preview. Data
 * reaches the page by column name, so the names given to the RowBlocks here and the fields of the
 * layouts have to agree. A customer's statement is held by deBank, so it can be shown again
 * without another query.
 */
#include "reports/Reports.h"

#include "books/BalanceCheck.h"
#include "books/CashSession.h"
#include "books/HistoryRows.h"
#include "books/Interest.h"
#include "books/PeriodStatement.h"
#include "books/Receipt.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "reports/AmountInWords.h"
#include "reports/Institution.h"
#include "reports/Layouts.h"
#include "reports/Report.h"
#include "reports/deBank.h"
#include "toolkit/FreeWindow.h"
#include "toolkit/ReportPreview.h"

namespace reports {

namespace {

using LayoutFor = ReportLayout (*)(const Institution &);

// The preview is made only once its report is made (fields found, page 1 laid out): a failure on
// the way shows none. A failure in what is left (the rest of the rows read, the totals summed)
// is told by the preview, which then closes.
void show(ReportLayout layout, std::shared_ptr<ReportData> data, toolkit::Progress &progress) {
    // Today's date is taken here, once for each preview, and handed to the report. The progress is
    // a local of the calling function and ends with it, so the pointer may serve only the work
    // done before this returns.
    auto report = std::make_shared<Report>(std::move(layout), std::move(data), QDate::currentDate(),
                                           &progress);
    // The report is shared because the window is not modal: it is still in use by the preview
    // after this function has returned.
    auto *preview = new toolkit::ReportPreview(std::move(report));
    toolkit::keepAboveFrame(*preview);
    toolkit::keepOnScreen(*preview);
    preview->show();
}

// For rows that already exist as ReportData, as the customer statement's do: only the layout is
// still to be made, for the institution at the connection's location. The pointer is taken by
// value, so the preview shares the rows with whoever else holds them.
void show(LayoutFor layout, const data::Connection &connection, std::shared_ptr<ReportData> data) {
    toolkit::Progress progress;
    show(layout(Institution::load(connection.location())), std::move(data), progress);
}

// A null cursor counts as a closed database and ends in a data::Error before a progress or window
// is made. The layout comes as a function because it needs the institution, which is known only
// from the cursor's connection.
void showOver(const std::shared_ptr<data::Cursor> &cursor, LayoutFor layoutFor) {
    if (!cursor) throw data::Error(QStringLiteral("O banco de dados não está aberto."));
    toolkit::Progress progress;
    ReportLayout layout = layoutFor(Institution::load(cursor->connection()->location()));
    show(std::move(layout),
         ReportData::read(*cursor, boundFields(layout), Report::firstRowsToRead()), progress);
}

// Wraps rows whose values are already formatted. Every column is typed Text, so dates and amounts
// must be turned into their printed form before they are appended. ReportData looks types up by
// column index, hence one type for each column.
std::shared_ptr<ReportData> textData(data::RowBlock rows) {
    std::vector<data::ColumnType> types(size_t(rows.columnCount()), data::ColumnType::Text);
    return std::make_shared<ReportData>(std::move(rows), std::move(types));
}

// An amount as a receipt prints it: "R$ ", grouped thousands, two decimals or as many as it has.
QString figures(data::Money amount) {
    // Works in whole ten-thousandths, so nothing is rounded. In a Brazilian locale 12345600 splits
    // into 1234 and the remainder 5600, which loses two zeros: "R$ 1.234,56". 12345650 keeps three
    // decimals and gives "R$ 1.234,565".
    const QLocale locale;
    const qint64 units = amount.tenThousandths();
    // The sign is taken off in unsigned arithmetic because the lowest qint64 has no positive
    // counterpart: negating it as a signed number would overflow.
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    // The remainder needs its leading zeros back before the trailing ones go: 500 ten-thousandths
    // are 0.05, so "500" becomes "0500" and then "05".
    QString fraction = QString::number(magnitude % data::Money::Scale).rightJustified(4, u'0');
    while (fraction.size() > 2 && fraction.endsWith(u'0'))
        fraction.chop(1);
    return QStringLiteral("R$ ") + (units < 0 ? locale.negativeSign() : QString()) +
           locale.toString(qulonglong(magnitude / data::Money::Scale)) + locale.decimalPoint() +
           fraction;
}

// One side of a history row, a field a line.
QString side(const std::vector<books::FieldChange> &fields, bool after, bool changedOnly) {
    QStringList lines;
    for (const books::FieldChange &f : fields) {
        const QString &value = after ? f.after : f.before;
        // With changedOnly the flag decides, so a field that was emptied still prints its name
        // with nothing after the colon. Without it the value decides, and a side whose values are
        // all empty gives an empty string.
        if ((changedOnly && !f.changed) || (!changedOnly && value.isEmpty())) continue;
        lines << QStringLiteral("%1: %2").arg(f.field, value);
    }
    return lines.join(u'\n');
}

// Who made a change (unknown for another program's) over where it was made.
QString whoAndWhere(const QString &who, const QString &place) {
    return who.isEmpty() ? place : who + u'\n' + place;
}

} // namespace

// Each history entry becomes one row of six texts. Line breaks inside a text stack its parts in
// one cell: the table over the row key, the person over the place, one field on each line.
void ShowHistoryReport(const data::Connection &connection, const data::RowBlock &history,
                       const QString &filter) {
    data::RowBlock rows({QStringLiteral("Code"), QStringLiteral("At"), QStringLiteral("Who"),
                         QStringLiteral("TableName"), QStringLiteral("Before"),
                         QStringLiteral("After")});
    for (int r = 0; r < history.rowCount(); ++r) {
        const books::HistoryRow h = books::historyRow(history, r);
        const auto fields = books::fieldChanges(h.table, h.before, h.after);
        // Values on both sides mean that the row was changed; with one side missing it was added
        // or deleted. A deleted row has no after values, so changedOnly is false and Before lists
        // each field that held something, not just the flagged ones.
        const bool changedOnly = !h.before.isEmpty() && !h.after.isEmpty();
        rows.append({h.code, books::localTime(h.at),
                     whoAndWhere(h.who, books::placeText(h.window, h.action)),
                     QStringLiteral("%1\n%2").arg(h.table, h.rowKey),
                     side(fields, false, changedOnly), side(fields, true, changedOnly)});
    }
    // Counted while the block still has its rows: it is moved into textData below.
    const int count = rows.rowCount();
    ReportLayout layout = rptHistory(Institution::load(connection.location()));
    addNote(layout, SectionKind::ReportHeader,
            QStringLiteral("Filtro: %1. %2 alteração(ões).").arg(filter).arg(count));
    toolkit::Progress progress;
    show(std::move(layout), textData(std::move(rows)), progress);
}

void ShowBalanceCheckReport(const data::Connection &connection, const books::CheckResult &result) {
    data::RowBlock rows({QStringLiteral("CustomerID"), QStringLiteral("What"),
                         QStringLiteral("Row"), QStringLiteral("Stored"),
                         QStringLiteral("Expected")});
    for (const books::Finding &f : result.findings)
        rows.append({f.customerId, f.what, f.row, books::figureText(f.stored),
                     books::figureText(f.expected)});
    // Agreement goes by disagrees() and not by an empty list of findings. The row has text only
    // under What; the other four values are empty strings, so that it still has one value for each
    // column.
    if (!result.disagrees())
        rows.append({QString(), books::kBooksAgree, QString(), QString(), QString()});
    ReportLayout layout = rptBalanceCheck(Institution::load(connection.location()));
    // As a note of the report footer, the chain's head comes after the last finding.
    addNote(layout, SectionKind::ReportFooter,
            books::headText(result.head) + u'\n' + books::anchorsText(result));
    toolkit::Progress progress;
    show(std::move(layout), textData(std::move(rows)), progress);
}

void ShowInterestReport(const data::Connection &connection, const books::InterestListing &listing) {
    const QLocale locale;
    QStringList rates;
    for (const auto &[type, rate] : listing.rates)
        rates << QStringLiteral("%1 %2").arg(type, locale.toString(rate));
    const QString madeAt = locale.toString(listing.madeAt.date(), QLocale::ShortFormat) +
                           listing.madeAt.toString(QStringLiteral(" HH:mm"));
    // An empty run marks a listing that was calculated but not posted. For a posted one, %4 takes
    // the remark on its reversal or an empty string, so the sentence reads well either way. The
    // values go in through a single arg() call, so a percent sign inside a name is not taken for a
    // place marker.
    const QString made =
        listing.run.isEmpty()
            ? QStringLiteral("Calculado por %1 em %2; não lançado.").arg(listing.madeBy, madeAt)
            : QStringLiteral("Lançamento nº %1, por %2 em %3%4.")
                  .arg(listing.run, listing.madeBy, madeAt,
                       listing.reversed ? QStringLiteral("; estornado") : QString());
    const QStringList heading{
        QStringLiteral("Período: %1 a %2")
            .arg(locale.toString(listing.from, QLocale::ShortFormat),
                 locale.toString(listing.to, QLocale::ShortFormat)),
        QStringLiteral("Taxas de juros (% ao ano): %1").arg(rates.join(QStringLiteral("; "))),
        made};
    data::RowBlock rows({QStringLiteral("CustomerID"), QStringLiteral("Name"),
                         QStringLiteral("AccountType"), QStringLiteral("Basis"),
                         QStringLiteral("Days"), QStringLiteral("Interest")});
    // The amounts are appended as text, which a Sum item cannot add up, since it needs a Money
    // field. The total is therefore taken from the listing and passed to the layout as a finished
    // line.
    for (const books::InterestProposal &p : listing.lines)
        rows.append({p.customerId, p.name, p.accountType, books::centsText(p.line.basis),
                     QString::number(p.line.days), books::centsText(p.line.interest)});
    toolkit::Progress progress;
    show(rptInterest(Institution::load(connection.location()), heading,
                     QStringLiteral("Total: %1 para %2 cliente(s)")
                         .arg(books::centsText(listing.total))
                         .arg(listing.lines.size())),
         textData(std::move(rows)), progress);
}

// Like the two below, this only picks the layout for showOver, which throws data::Error when the
// cursor is null.
void ShowCustomersReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptCustomers);
}

void ShowDepositsReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptDeposits);
}

void ShowWithdrawalsReport(const std::shared_ptr<data::Cursor> &dataSource) {
    showOver(dataSource, rptWithdrawals);
}

// A receipt is a report of a single row: each CardLine pairs a caption with a column, and the row
// holds the value printed beside it.
void ShowReceipt(data::Connection &connection, const books::Receipt &receipt) {
    const QLocale locale;
    const bool deposit = receipt.kind == books::Kind::Deposit;
    QString mode = receipt.mode;
    // Only a deposit names a cheque, and "N/A" counts as no cheque just as an empty number does. A
    // deposit with the cheque number 123 gets ", cheque nº 123" after its mode.
    if (deposit && !receipt.checkNo.isEmpty() && receipt.checkNo != QLatin1String("N/A"))
        mode += QStringLiteral(", cheque nº ") + receipt.checkNo;
    const std::vector<CardLine> lines = {
        {QStringLiteral("Data e hora:"), QStringLiteral("At")},
        {QStringLiteral("Transação nº:"), QStringLiteral("TransactionID")},
        {QStringLiteral("Data do lançamento:"), QStringLiteral("Dated")},
        {QStringLiteral("Cliente:"), QStringLiteral("Customer")},
        {QStringLiteral("Conta:"), QStringLiteral("AccountNo")},
        {QStringLiteral("Descrição:"), QStringLiteral("Narration"), 2},
        {QStringLiteral("Valor:"), QStringLiteral("Amount")},
        {QStringLiteral("Por extenso:"), QStringLiteral("Words"), 2},
        {QStringLiteral("Modo:"), QStringLiteral("Mode")},
        {QStringLiteral("Novo saldo:"), QStringLiteral("Balance")},
        {QStringLiteral("Caixa:"), QStringLiteral("Clerk")},
        {QStringLiteral("Verificação:"), QStringLiteral("Verification")},
    };
    // The column names come from the lines, but the values below are matched to them by position
    // alone: a line added or moved in the list needs the same change in the row.
    QStringList columns;
    for (const CardLine &l : lines)
        columns << l.field;
    data::RowBlock rows(columns);
    // A withdrawal prints "SAQUE" in place of its mode. trimmed() drops the space that would be
    // left over when the customer's code or name is empty.
    rows.append(
        {locale.toString(receipt.writtenAt.date(), QLocale::ShortFormat) +
             receipt.writtenAt.toString(QStringLiteral(" HH:mm:ss")),
         receipt.transactionId, locale.toString(receipt.dated, QLocale::ShortFormat),
         QStringLiteral("%1 %2").arg(receipt.customerId, receipt.customerName).trimmed(),
         receipt.accountNo, receipt.narration, figures(receipt.amount),
         amountInWords(receipt.amount), deposit ? mode : QStringLiteral("SAQUE"),
         figures(receipt.balance), receipt.clerk,
         QStringLiteral("%1 (histórico nº %2)").arg(receipt.verification).arg(receipt.chainPlace)});
    toolkit::Progress progress;
    show(rptCard(Institution::load(connection.location()),
                 deposit ? QStringLiteral("rptDepositReceipt")
                         : QStringLiteral("rptWithdrawalReceipt"),
                 deposit ? QStringLiteral("Recibo de depósito") : QStringLiteral("Recibo de saque"),
                 lines, {QStringLiteral("Cliente"), QStringLiteral("Caixa")}),
         textData(std::move(rows)), progress);
}

void ShowCashBulletin(const data::Connection &connection, const books::cash::Bulletin &bulletin) {
    const QLocale locale;
    const books::cash::Bulletin &b = bulletin;
    // Times arrive as ISO text and are shown in local time, so near midnight the printed date can
    // differ from the stored one.
    const auto when = [&](const QString &utc) {
        const QDateTime at = QDateTime::fromString(utc, Qt::ISODate).toLocalTime();
        return locale.toString(at.date(), QLocale::ShortFormat) +
               at.toString(QStringLiteral(" HH:mm"));
    };
    // The closing time is converted only when there is one: an open session has an empty text
    // there, which would parse to an invalid time.
    const QStringList heading{
        QStringLiteral("Sessão nº %1 — caixa %2").arg(b.session.sessionId, b.session.clerk),
        QStringLiteral("Aberta em %1; %2")
            .arg(when(b.session.openedAt), b.closedAt.isEmpty()
                                               ? QStringLiteral("ainda aberta")
                                               : QStringLiteral("fechada em ") + when(b.closedAt)),
        QStringLiteral("Abertura: %1").arg(figures(b.session.opening))};
    data::RowBlock rows({QStringLiteral("Code"), QStringLiteral("Dated"),
                         QStringLiteral("CustomerID"), QStringLiteral("Narration"),
                         QStringLiteral("Mode"), QStringLiteral("In"), QStringLiteral("Out")});
    // A zero is left blank, so a posting shows a figure only on the side it moved: 50 in and 0 out
    // print "R$ 50,00" under In and nothing under Out.
    const auto amount = [](data::Money m) { return m == data::Money() ? QString() : figures(m); };
    // A mode of "N/A" prints as "SAQUE", the word the receipt also uses for a withdrawal.
    for (const books::cash::BulletinLine &l : b.lines)
        rows.append({QString::number(l.code), locale.toString(l.dated, QLocale::ShortFormat),
                     l.customerId, l.narration,
                     l.mode == QLatin1String("N/A") ? QStringLiteral("SAQUE") : l.mode,
                     amount(l.in), amount(l.out)});
    // The closing lines run from the cash totals through the other modes, which are marked as
    // outside the till, to the cash expected; what was counted comes after that.
    QStringList lines{QStringLiteral("Dinheiro: %1 lançamento(s), entradas %2, saídas %3")
                          .arg(b.expected.cashPostings)
                          .arg(figures(b.expected.cashIn), figures(b.expected.cashOut))};
    for (const books::cash::ModeTotal &m : b.expected.others)
        lines << QStringLiteral("%1: %2 lançamento(s), entradas %3, saídas %4 (fora do caixa)")
                     .arg(m.mode)
                     .arg(m.postings)
                     .arg(figures(m.in), figures(m.out));
    lines << QStringLiteral("Esperado em dinheiro: %1").arg(figures(b.expected.expected));
    // The count is optional. Without one there is nothing to compare, so the difference, the
    // reason and the supervisor are left out and a single line says that the till is still open.
    if (b.counted) {
        lines << QStringLiteral("Contado: %1").arg(figures(*b.counted))
              << QStringLiteral("Diferença: %1")
                     .arg(books::cash::differenceText(
                         b.counted->minus(b.expected.expected).value_or(data::Money())));
        if (!b.reason.isEmpty()) lines << QStringLiteral("Motivo: %1").arg(b.reason);
        if (!b.supervisor.isEmpty())
            lines << QStringLiteral("Confirmada pelo supervisor: %1").arg(b.supervisor);
    } else {
        lines << QStringLiteral("Contado: (caixa ainda aberto)");
    }
    toolkit::Progress progress;
    show(rptCashBulletin(Institution::load(connection.location()), heading, lines,
                         {QStringLiteral("Caixa"), QStringLiteral("Supervisor")}),
         textData(std::move(rows)), progress);
}

// Unlike the other reports made from memory, this one keeps its values typed: amounts as
// ten-thousandths and dates as ISO text, under columns declared Money and Date, so that ReportData
// formats them when they are printed.
void ShowPeriodStatement(data::Connection &connection, const books::PeriodStatement &statement) {
    using T = data::ColumnType;
    const books::PeriodStatement &s = statement;
    data::RowBlock rows(
        {QStringLiteral("CustomerID"), QStringLiteral("AccountNo"), QStringLiteral("AccountType"),
         QStringLiteral("Address"), QStringLiteral("FirstName"), QStringLiteral("LastName"),
         QStringLiteral("PostalCode"), QStringLiteral("Location"), QStringLiteral("OpeningBalance"),
         QStringLiteral("Narration"), QStringLiteral("Dated"), QStringLiteral("Debit"),
         QStringLiteral("Credit"), QStringLiteral("Mode"), QStringLiteral("CheckNo"),
         QStringLiteral("Balance")});
    // The customer's nine values fill the first nine of the sixteen columns and are repeated on
    // every row, because groups are found by comparing rows and a group's fields are read from its
    // first row.
    const QVariantList customer = {s.customerId, s.accountNo, s.accountType,
                                   s.address,    s.firstName, s.lastName,
                                   s.postalCode, s.location,  s.openingBalance.tenThousandths()};
    // The five nulls are the date, debit, credit, mode and cheque of the opening row: they print
    // as empty text where zeros would look like amounts. The carried balance lands in the last
    // column.
    rows.append(customer + QVariantList{QStringLiteral("SALDO ANTERIOR"), QVariant(), QVariant(),
                                        QVariant(), QVariant(), QVariant(),
                                        s.carried.tenThousandths()});
    for (const books::PeriodStatement::Line &l : s.lines)
        rows.append(customer + QVariantList{l.narration, l.dated.toString(Qt::ISODate),
                                            l.debit.tenThousandths(), l.credit.tenThousandths(),
                                            l.mode, l.checkNo, l.balance.tenThousandths()});
    // The types stand in the order of the columns above; a column added there needs its type at
    // the same place here.
    auto data = std::make_shared<ReportData>(
        std::move(rows),
        std::vector<T>{T::Code, T::Text, T::Text, T::Text, T::Text, T::Text, T::Text, T::Text,
                       T::Money, T::Text, T::Date, T::Money, T::Money, T::Text, T::Text, T::Money});
    // Every row has the same customer, so this makes one group that holds the opening row and all
    // the postings.
    data->groupBy({QStringLiteral("CustomerID")});
    const QLocale locale;
    // The ordinary statement's layout serves here too. Only this copy gets the other caption and
    // the note with the period.
    ReportLayout layout = rptStatement(Institution::load(connection.location()));
    layout.caption = QStringLiteral("Extrato por período");
    addNote(layout, SectionKind::ReportHeader,
            QStringLiteral("Período: %1 a %2")
                .arg(locale.toString(s.from, QLocale::ShortFormat),
                     locale.toString(s.to, QLocale::ShortFormat)));
    toolkit::Progress progress;
    show(std::move(layout), std::move(data), progress);
}

void ShowStatement(data::Connection &connection, const QString &customerId) {
    deBank &environment = deBank::instance();
    // An open statement is closed before the command runs for the new customer. Afterwards deBank
    // holds the new rows, which ShowLastStatement depends on.
    if (environment.isStatementOpen()) environment.closeStatement();
    environment.cmdStatement_Grouping(connection, customerId);
    show(rptStatement, connection, environment.rscmdStatement_Grouping());
}

bool ShowLastStatement(const data::Connection &connection) {
    const deBank &environment = deBank::instance();
    if (!environment.isStatementOpen()) return false;
    // No query is run: the preview is made from the rows deBank still holds, and the connection
    // only tells which institution to name.
    show(rptStatement, connection, environment.rscmdStatement_Grouping());
    return true;
}

} // namespace reports
