/*
 * Lists the ledger, narrows it by customer, account or period, and opens the edit, statement and
 * transfer reversal windows for the selected row. Form_Load starts two background reads; their
 * blocks come back through queued calls, the ledger's by way of ListArrived and LoadListView into
 * the list, the customers' into the three filter boxes. A filter instead runs its query to the end
 * in ReplaceListWith, which then stops a running ledger read and swaps the rows. m_read is set
 * only while the ledger is being read, and m_listed holds the last query that filled the list, if
 * there was one.
 */
#include "forms/transactions/frmTransactions.h"

#include "books/Lookups.h"
#include "books/Transfer.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Money.h"
#include "data/RowBlockModel.h"
#include "forms/entry/Placed.h"
#include "forms/transaction_edit/frmTransaction.h"
#include "forms/transfer/frmReverseTransfer.h"
#include "reports/Reports.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/Colours.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/ListView.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Progress.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

using toolkit::ListView;
using toolkit::twips;

namespace {

const QString kInvalidCustomer =
    QStringLiteral("Invalid customer ID/Name/Account NO. Please Try Again");
const QString kNoRowSelected = QStringLiteral("Selecione uma transação na lista.");
const QString kNoStatementYet =
    QStringLiteral("Nenhum extrato foi impresso ainda. Use \"Print Statement\" primeiro.");

// How a column's stored value becomes text. The two money kinds differ only in the grouping of the
// digits.
enum class Cell { Text, Date, GroupedMoney, PlainMoney };

// One entry ties together the field that is read, the header above it and the formatter, which all
// find each other by position.
struct ListColumn {
    const char *header;
    const char *field;
    Qt::Alignment alignment;
    Cell cell;
};

// The ledger list, in column order; the first column is the item's text.
constexpr ListColumn kColumns[] = {
    {"Customer ID", "CustomerID", Qt::AlignLeft, Cell::Text},
    {"Account No:", "AccountNo", Qt::AlignLeft, Cell::Text},
    {"Narration", "Narration", Qt::AlignHCenter, Cell::Text},
    {"Dated", "Dated", Qt::AlignLeft, Cell::Date},
    {"Debit", "Debit", Qt::AlignRight, Cell::GroupedMoney},
    {"Credit", "Credit", Qt::AlignRight, Cell::GroupedMoney},
    {"Mode Of Payment", "Mode", Qt::AlignLeft, Cell::Text},
    {"Cheque No.", "CheckNO", Qt::AlignLeft, Cell::Text},
    {"Balance", "Balance", Qt::AlignLeft, Cell::PlainMoney},
    {"Code", "Code", Qt::AlignLeft, Cell::Text},
};
// Positions in kColumns, used to pick a value out of the selected row; they must follow a change
// of order there.
constexpr int kCustomerIdColumn = 0;
constexpr int kCodeColumn = 9;
// How many rows a ledger read is asked for at its start, before the rest comes in the background.
// The value is shared by all windows of this class, and a change through setBackgroundThreshold
// applies to reads started afterwards.
int backgroundThreshold = 4096;

QStringList ledgerFields() {
    QStringList fields;
    for (const ListColumn &c : kColumns)
        fields << QString::fromLatin1(c.field);
    return fields;
}

// Builds the function that turns column c of a block into cell text. c counts in the order of
// ledgerFields, and the locale is copied into the function, so the result does not depend on the
// caller's variables.
data::RowBlockModel::CellFormatter formatter(Cell cell, int c, const QLocale &locale) {
    switch (cell) {
    case Cell::Date:
        // Ledger dates repeat row after row: the last one formatted is kept.
        return [c, locale, lastIso = std::string(),
                lastText = QString()](const data::RowBlock &rows, int r) mutable {
            // Compared as raw text, so a repeated date costs neither parsing nor formatting. The
            // kept pair starts out empty, which suits an empty date: an invalid QDate formats to
            // empty text too.
            const std::string_view iso = rows.utf8(r, c);
            if (iso != lastIso) {
                lastIso = iso;
                lastText = locale.toString(
                    QDate::fromString(QLatin1String(iso.data(), qsizetype(iso.size())),
                                      Qt::ISODate),
                    QLocale::ShortFormat);
            }
            return lastText;
        };
    case Cell::GroupedMoney:
    case Cell::PlainMoney:
        return
            [c, locale, grouped = cell == Cell::GroupedMoney](const data::RowBlock &rows, int r) {
                // A null amount gives an empty cell and so stays distinct from a stored zero.
                if (rows.isNull(r, c)) return QString();
                // A value another program stored in the wrong type is shown as it is stored.
                if (!rows.isInteger(r, c)) return rows.text(r, c);
                // Amounts are stored as whole ten-thousandths: 12345000 is 1234.5.
                const auto m = data::Money::fromTenThousandths(rows.integer(r, c));
                return grouped ? m.toGroupedString(locale) : m.toString(locale);
            };
    case Cell::Text:
        break;
    }
    return {}; // as stored
}

// A caption label of the filter frame: light grey, single border.
QLabel *fieldLabel(QWidget *parent, const char *name, const QString &caption, QRect place) {
    auto *l = placed<QLabel>(parent, name, place, caption);
    l->setFrameShape(QFrame::Box);
    toolkit::setBackground(*l, QColor(0xE0, 0xE0, 0xE0));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    l->setFont(f);
    return l;
}

QLabel *dateLabel(QWidget *parent, const char *name, const QString &caption, QRect place) {
    auto *l = placed<QLabel>(parent, name, place, caption);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    l->setFont(f);
    return l;
}

toolkit::ComboBox *combo(QWidget *parent, const char *name, QRect place) {
    auto *c = placed<toolkit::ComboBox>(parent, name, place);
    c->setText(QStringLiteral("Selecionar..."));
    return c;
}

toolkit::DatePicker *datePicker(QWidget *parent, const char *name, QRect place) {
    auto *d = placed<toolkit::DatePicker>(parent, name, place);
    // Both ends start on the same day, so the period means nothing until the user has chosen one.
    d->setValue(QDate(2004, 11, 20));
    return d;
}

} // namespace

// Reduces a customer code to a plain number by reading its leading numeric part, as in " 007.50",
// which gives whole "007" and fraction "50" and returns "7.5". Reading stops at the first
// character that does not fit, so "12A" gives "12" and "1,5" gives "1". Text without leading
// digits, empty text included, gives "0".
QString statementCustomerCode(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) ++i;
    // Moves i past the digits it takes, so the second call goes on right after the point. Only the
    // ASCII digits count; isDigit would accept those of other scripts as well.
    const auto digits = [&] {
        QString out;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            out += text[i];
        return out;
    };
    QString whole = digits();
    QString fraction;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        fraction = digits();
    }
    while (whole.startsWith(u'0'))
        whole.remove(0, 1);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    // Zeros are already stripped, so nothing left means the value is zero; returning here also
    // drops the sign, and "-0.00" becomes "0".
    if (whole.isEmpty() && fraction.isEmpty()) return QStringLiteral("0");
    // A value below one gets its leading zero back: "-.5" becomes "-0.5".
    QString out = whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty()) out += u'.' + fraction;
    return negative ? u'-' + out : out;
}

frmTransactions::frmTransactions(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmTransactions"));
    setWindowTitle(QStringLiteral("Transações"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(twips(10410), twips(6435));
    toolkit::setBackground(*this, Qt::white);

    Frame1 = placed<QGroupBox>(this, "Frame1", twips(120, 120, 10215, 1455), QString());
    Label3 =
        fieldLabel(Frame1, "Label3", QStringLiteral("Cód. Cliente"), twips(120, 720, 1455, 255));
    cboCustomerID = combo(Frame1, "cboCustomerID", twips(120, 960, 1455, 315));
    Label4 = fieldLabel(Frame1, "Label4", QStringLiteral("Nome"), twips(1680, 720, 2175, 255));
    cboFirst = combo(Frame1, "cboFirst", twips(1680, 960, 2175, 315));
    Label5 =
        fieldLabel(Frame1, "Label5", QStringLiteral("No da Conta"), twips(3960, 720, 1815, 255));
    cboAccNo = combo(Frame1, "cboAccNo", twips(3960, 960, 1815, 315));
    Frame2 =
        placed<QGroupBox>(Frame1, "Frame2", twips(5880, 120, 3375, 1215), QStringLiteral("Data"));
    Label1 = dateLabel(Frame2, "Label1", QStringLiteral("De:"), twips(120, 240, 735, 255));
    dtToj = dateLabel(Frame2, "dtToj", QStringLiteral("Até:"), twips(1800, 240, 615, 255));
    dtFrom = datePicker(Frame2, "dtFrom", twips(120, 480, 1575, 255));
    dtTo = datePicker(Frame2, "dtTo", twips(1800, 480, 1455, 255));
    cmdOk = placed<QPushButton>(Frame2, "cmdOk", twips(1320, 840, 855, 315),
                                QStringLiteral("Processar"));
    cmdRefresh = placed<QPushButton>(Frame1, "cmdRefresh", twips(9360, 240, 735, 375),
                                     QStringLiteral("&Atualiza"));

    // Over the filter frame's corner but not inside it: disabling the filters leaves these usable.
    Frame3 = placed<QGroupBox>(this, "Frame3", twips(120, 120, 5775, 615),
                               QStringLiteral("Selecione o modo de Exibição"));
    Frame3->setAutoFillBackground(true);
    Option1 = placed<QRadioButton>(Frame3, "Option1", twips(360, 240, 1695, 255),
                                   QStringLiteral("Personalizado"));
    Option2 = placed<QRadioButton>(Frame3, "Option2", twips(2400, 240, 1215, 255),
                                   QStringLiteral("Ver Todos"));
    // A child of the window although it lies over Frame1, so it can still be pressed while the
    // filters are disabled.
    cmdQuit =
        placed<QPushButton>(this, "cmdQuit", twips(9480, 840, 735, 375), QStringLiteral("&Sair"));

    lvwTransactions = placed<ListView>(this, "lvwTransactions", twips(120, 1680, 10215, 4335));
    // The headers follow kColumns, the same order in which the fields are read and the formatters
    // are built.
    for (const ListColumn &c : kColumns)
        lvwTransactions->addColumnHeader(QString::fromLatin1(c.header), c.alignment);

    cmdEdit =
        placed<QPushButton>(this, "cmdEdit", twips(120, 6120, 1575, 255), QStringLiteral("Editar"));
    cmdPrint = placed<QPushButton>(this, "cmdPrint", twips(1800, 6120, 1815, 255),
                                   QStringLiteral("Print Statement"));
    cmdPrintAll = placed<QPushButton>(this, "cmdPrintAll", twips(3720, 6120, 1815, 255),
                                      QStringLiteral("Imprimir Todos"));
    cmdReverseTransfer =
        placed<QPushButton>(this, "cmdReverseTransfer", twips(5640, 6120, 2055, 255),
                            QStringLiteral("Estornar transferência"));
    prgLedger = placed<QProgressBar>(this, "prgLedger", twips(7800, 6120, 2535, 255));
    prgLedger->setFormat(QStringLiteral("Lendo as transações... %p%"));
    prgLedger->hide();

    QWidget *order[] = {lvwTransactions, cmdRefresh, cmdOk,    dtTo,        dtFrom,
                        cboCustomerID,   cboFirst,   cboAccNo, Option1,     Option2,
                        cmdQuit,         cmdEdit,    cmdPrint, cmdPrintAll, cmdReverseTransfer};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    using toolkit::on;
    on(Option1, &QRadioButton::clicked, this, [this](auto &&...) { Option1_Click(); });
    on(Option2, &QRadioButton::clicked, this, [this](auto &&...) { Option2_Click(); });
    on(cboCustomerID, &toolkit::ComboBox::Click, this,
       [this](auto &&...) { cboCustomerID_Click(); });
    on(cboFirst, &toolkit::ComboBox::Click, this, [this](auto &&...) { cboFirst_Click(); });
    on(cboAccNo, &toolkit::ComboBox::Click, this, [this](auto &&...) { cboAccNo_Click(); });
    on(cmdOk, &QPushButton::clicked, this, [this](auto &&...) { cmdOk_Click(); });
    on(cmdRefresh, &QPushButton::clicked, this, [this](auto &&...) { cmdRefresh_Click(); });
    on(lvwTransactions, &ListView::ColumnClick, this,
       [this](int column) { lvwTransactions_ColumnClick(column); });
    on(lvwTransactions, &ListView::DblClick, this,
       [this](auto &&...) { lvwTransactions_DblClick(); });
    on(cmdEdit, &QPushButton::clicked, this, [this](auto &&...) { cmdEdit_Click(); });
    on(cmdPrint, &QPushButton::clicked, this, [this](auto &&...) { cmdPrint_Click(); });
    on(cmdPrintAll, &QPushButton::clicked, this, [this](auto &&...) { cmdPrintAll_Click(); });
    on(cmdReverseTransfer, &QPushButton::clicked, this,
       [this](auto &&...) { cmdReverseTransfer_Click(); });
    on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

void frmTransactions::Form_Load() {
    // A fixed border without minimise and maximise buttons, centred on its owner, whatever
    // parent the window was given.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // rect() is relative to the window itself, so the difference is the new top left corner. For
    // an owner of 1000 by 800 at (100, 50) and a window of 600 by 400, (599, 449) less (299, 199)
    // gives (300, 250). Without a parent the window is not moved.
    if (const QWidget *owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());

    // Has to come before the two reads, which both use Mdl::cnDatabase.
    Mdl::OpenDatabase();
    StartLedgerRead();
    StartCustomerRead();
    // The filters stay off until Option1_Click, which first makes sure that the customer lists are
    // complete.
    Frame1->setEnabled(false);
    lvwTransactions->setFocus();
}

frmTransactions::~frmTransactions() {
    // Before the window goes: the reads tell it of new rows.
    m_customers.reset();
    // Hides the progress bar as well, which is possible here because child widgets are destroyed
    // only after this body has run.
    StopLedgerRead();
}

void frmTransactions::setBackgroundThreshold(int rows) {
    backgroundThreshold = rows;
}

std::unique_ptr<data::BackgroundRead> frmTransactions::StartRead(const QString &table,
                                                                 const QStringList &columns,
                                                                 int firstRows,
                                                                 void (frmTransactions::*taker)()) {
    // The callback only posts a call, so the taker runs later from this window's event loop and
    // never inside the reader. By then the read may have been dropped, which is why both takers
    // test their pointer first.
    return std::make_unique<data::BackgroundRead>(
        *Mdl::cnDatabase, table, columns, firstRows,
        [this, taker] { QMetaObject::invokeMethod(this, taker, Qt::QueuedConnection); });
}

// m_read is set before the first rows are listed, because ListArrived resets it when those rows
// are already the whole table.
void frmTransactions::StartLedgerRead() {
    m_read = StartRead(QStringLiteral("tblTransactions"), ledgerFields(), backgroundThreshold,
                       &frmTransactions::TakeLedgerRows);
    // The first screenful is listed before the window shows.
    ListArrived(m_read->first());
    // Still set means that more rows are to come; a ledger that ended with its first rows never
    // shows the bar.
    if (m_read) prgLedger->show();
}

// The field order is that of the lists in FillCustomerLists, which takes column 0, 1 and 2. No
// first rows are asked for, so the window does not wait for the customers.
void frmTransactions::StartCustomerRead() {
    m_customers = StartRead(
        QStringLiteral("tblCustomers"),
        {QStringLiteral("CustomerID"), QStringLiteral("FirstName"), QStringLiteral("AccountNo")}, 0,
        &frmTransactions::TakeCustomerRows);
}

void frmTransactions::TakeCustomerRows() {
    // Called by the event loop and not through toolkit::on, while FillCustomerLists throws when
    // the read has failed, and an exception must not pass through Qt's event loop.
    toolkit::runHandler([this] {
        if (m_customers) FillCustomerLists(m_customers->take());
    });
}

// Called with what take() has ready and, from Option1_Click, with what wait() returns. On the last
// delivery it drops the read and moves the shared customer cursor past its end.
void frmTransactions::FillCustomerLists(data::BackgroundRead::Arrived &&arrived) {
    toolkit::ComboBox *const lists[] = {cboCustomerID, cboFirst, cboAccNo};
    for (data::RowBlock &rows : arrived.blocks) {
        // One model holds the block for all three boxes; they share its ownership and differ only
        // in the column they show.
        const auto customers = std::make_shared<data::RowBlockModel>(
            std::make_shared<data::RowBlock>(std::move(rows)));
        for (int c = 0; c < int(std::size(lists)); ++c)
            lists[c]->setItems(customers, c);
    }
    if (!arrived.finished) return;
    // Dropped before the error is thrown, so m_customers no longer counts as a running read after
    // a failure.
    m_customers.reset();
    if (!arrived.error.isEmpty()) throw data::DatabaseError(arrived.error);
    // As the loader that walks the cursor leaves it; its count is not paid before the window
    // shows.
    Mdl::rsCustomers->moveLast();
    Mdl::rsCustomers->moveNext();
}

// Wrapped in runHandler for the same reason as TakeCustomerRows: ListArrived throws when the read
// ended in an error.
void frmTransactions::TakeLedgerRows() {
    toolkit::runHandler([this] {
        if (m_read) ListArrived(m_read->take());
    });
}

// Blocks until the rest of the ledger is listed. The loop ends because ListArrived resets m_read
// on the last delivery, before it throws if there was an error. It does nothing when no read is
// running, as after a filter.
void frmTransactions::FinishLedgerRead() {
    if (!m_read) return;
    const toolkit::BusyCursor busy;
    while (m_read) {
        ListArrived(m_read->wait());
        // Painted at once, since an ordinary update would wait for the event loop, which does not
        // run during this loop.
        prgLedger->repaint();
    }
}

// Takes each delivery of the ledger read, whether from first(), take() or wait(). Rows are listed
// before the end is looked at, because the last delivery can carry rows too.
void frmTransactions::ListArrived(data::BackgroundRead::Arrived &&arrived) {
    for (data::RowBlock &rows : arrived.blocks)
        LoadListView(std::move(rows));
    if (arrived.finished) {
        // Stopped before the error is looked at, so that the bar is hidden and m_read is empty on
        // both ways out.
        StopLedgerRead();
        if (arrived.error.isEmpty()) return;
        lvwTransactions->clear(); // never a part of the ledger as if it were the whole
        throw data::DatabaseError(arrived.error);
    }
    // The range takes an int, so a larger expected count is cut to the greatest int. A count of 0
    // gives the range 0 to 0, which Qt shows as a busy bar without a percentage.
    prgLedger->setRange(
        0, int(std::min<qint64>(arrived.rowsExpected, std::numeric_limits<int>::max())));
    // With 8192 rows expected, 2048 read show as 25%. The expected count is the upper limit, so
    // 9000 read stay at 100% and do not fall outside the range, where QProgressBar would ignore
    // them.
    prgLedger->setValue(int(std::min(arrived.rowsRead, arrived.rowsExpected)));
}

void frmTransactions::StopLedgerRead() {
    m_read.reset();
    prgLedger->hide();
}

// Reads a cursor to its end while the caller waits. The columns come in the order of ledgerFields,
// which LoadListView relies on.
data::RowBlock frmTransactions::ReadLedger(const Mdl::CursorPtr &cursor) {
    const toolkit::BusyCursor busy;
    toolkit::Progress progress(this);
    bool staged = false;
    data::RowBlock rows;
    cursor->readToEnd(ledgerFields(), rows, [&](int done, int total) {
        // The total is known only from the first call, so the stage is opened there, and just
        // once.
        if (!staged) progress.stage(QStringLiteral("Lendo as transações..."), total);
        staged = true;
        progress.advance(done);
    });
    return rows;
}

// Appends one block to the list without clearing it, so the background read can call it again and
// again. The formatters are made anew for each block, because a date formatter keeps state of its
// own.
void frmTransactions::LoadListView(data::RowBlock &&rows) {
    std::vector<data::RowBlockModel::CellFormatter> cells;
    const QLocale locale;
    // The size before each push is the index of the column being added, which matches its place in
    // the block.
    for (const ListColumn &c : kColumns)
        cells.push_back(formatter(c.cell, int(cells.size()), locale));
    lvwTransactions->appendRows(
        std::make_unique<data::RowBlockModel>(std::move(rows), std::move(cells)));
}

// Reads the new rows in full before the list is touched. When there are none it returns false and
// leaves the old rows, a running ledger read and m_listed as they were, so the caller can report
// it over an unchanged list.
bool frmTransactions::ReplaceListWith(const data::Query &query) {
    const Mdl::CursorPtr cursor = Mdl::OpenQuery(query);
    data::RowBlock rows = ReadLedger(cursor);
    cursor->close();
    if (rows.rowCount() == 0) return false;
    // Must come before the clearing, or rows of the unfiltered ledger would still arrive and be
    // appended below the new ones.
    StopLedgerRead();
    lvwTransactions->clear();
    LoadListView(std::move(rows));
    // Set last, and only on success. ReloadList passes *m_listed itself as the query, so m_listed
    // must not be emptied earlier in this method.
    m_listed = query;
    return true;
}

// Shows the same selection again from fresh data, used after a transfer was reversed. With a
// remembered query that query runs again; otherwise the whole table is read in the background as
// at the start.
void frmTransactions::ReloadList() {
    if (m_listed) {
        // An empty result clears the list here, unlike in the filters, since the rows on show no
        // longer exist under that query.
        if (!ReplaceListWith(*m_listed)) lvwTransactions->clear();
        return;
    }
    StopLedgerRead();
    lvwTransactions->clear();
    StartLedgerRead();
}

// Waits for the rest of the customer read, if it is still running; FillCustomerLists ends the loop
// by resetting m_customers. If that read failed, its error leaves this handler before the filters
// are enabled.
void frmTransactions::Option1_Click() {
    // The customer lists are whole before they can be opened.
    while (m_customers)
        FillCustomerLists(m_customers->wait());
    Frame1->setEnabled(true);
}

void frmTransactions::Option2_Click() {
    Frame1->setEnabled(false);
    // books::ledger() goes through ReplaceListWith and is remembered like a filter, so a later
    // ReloadList repeats it and does not start a background read.
    if (!ReplaceListWith(books::ledger())) toolkit::MsgBox(QStringLiteral("Database Empty.."));
}

// Finds the customer first, copies that row into all three boxes so that they agree, and then
// lists the ledger by the text of ledgerCombo. An unknown customer leaves the boxes and the list
// alone; a known one without ledger rows changes the boxes but keeps the old list.
void frmTransactions::FilterByCustomer(const data::Query &customerQuery,
                                       toolkit::ComboBox *ledgerCombo,
                                       data::Query (*ledgerQuery)(const QString &),
                                       const QString &noLedgerMessage) {
    const Mdl::CursorPtr customer = Mdl::OpenQuery(customerQuery);
    if (customer->recordCount() == 0) {
        toolkit::MsgBox(kInvalidCustomer);
        return;
    }
    cboAccNo->setText(customer->text(QStringLiteral("AccountNo")));
    cboCustomerID->setText(customer->text(QStringLiteral("CustomerID")));
    cboFirst->setText(customer->text(QStringLiteral("FirstName")));
    customer->close();

    // ledgerCombo is read only now, after the boxes were filled. Choosing a first name whose row
    // has CustomerID 17 puts 17 into cboCustomerID, and ledgerQuery gets that 17; read earlier, it
    // would be the previous customer's.
    if (!ReplaceListWith(ledgerQuery(ledgerCombo->text()))) toolkit::MsgBox(noLedgerMessage);
}

void frmTransactions::cboCustomerID_Click() {
    FilterByCustomer(books::customer(cboCustomerID->text()), cboCustomerID, &books::ledgerOf,
                     QStringLiteral("No Transactions bearing this customer ID. Please Try Again"));
}

// The ledger is searched by customer ID and not by name. If several customers share the name, only
// the one whose row was read is listed.
void frmTransactions::cboFirst_Click() {
    FilterByCustomer(
        books::customersNamed(cboFirst->text()), cboCustomerID, &books::ledgerOf,
        QStringLiteral("No Transactions bearing this customers' first name. Please Try Again"));
}

// Here the ledger is searched by account number, and one message serves both an unknown account
// and an account without transactions.
void frmTransactions::cboAccNo_Click() {
    FilterByCustomer(books::customerOfAccount(cboAccNo->text()), cboAccNo, &books::ledgerOfAccount,
                     kInvalidCustomer);
}

void frmTransactions::cmdOk_Click() {
    if (!ReplaceListWith(books::ledgerBetween(dtFrom->value(), dtTo->value())))
        toolkit::MsgBox(QStringLiteral(
            "No Transactions Were carried out between these Dates. Please Try Again"));
}

void frmTransactions::cmdRefresh_Click() {
    lvwTransactions->refresh();
}

void frmTransactions::lvwTransactions_ColumnClick(int column) {
    FinishLedgerRead(); // the whole ledger is sorted, never a part of it
    ListView *list = lvwTransactions;
    // Columns are reported from 1 and sort keys count from 0, so a click on "Dated", column 4,
    // means key 3. The isSorted test matters for the first click: a key that already matches on an
    // unsorted list must start ascending and not be reversed.
    if (column - 1 == list->sortKey() && list->isSorted()) {
        // Swaps the two orders, whose values are 0 and 1.
        list->setSortOrder(ListView::SortOrder(1 - list->sortOrder()));
    } else {
        list->setSortOrder(ListView::Ascending);
        list->setSortKey(column - 1);
    }
    list->setSorted(true);
}

void frmTransactions::lvwTransactions_DblClick() {
    cmdEdit_Click();
}

void frmTransactions::cmdEdit_Click() {
    if (lvwTransactions->selectedIndex() < 0) {
        toolkit::MsgBox(kNoRowSelected);
        return;
    }
    // One edit window serves the list: while it is open, another choice is shown in it, and
    // Form_Load runs only when the window is made.
    if (!m_edit) {
        // Held by the unique_ptr until it is loaded and connected, so an exception from Form_Load
        // deletes it and leaves m_edit empty.
        auto edit = std::make_unique<frmTransaction>(this);
        edit->Form_Load();
        connect(edit.get(), &frmTransaction::Saved, lvwTransactions, &ListView::refresh);
        m_edit = edit.release();
    }
    // Refills an open window too, replacing what was typed there but not saved.
    m_edit->DisplayTransaction(lvwTransactions->selectedText(kCodeColumn));
    m_edit->show();
    m_edit->raise();
    m_edit->activateWindow();
}

void frmTransactions::cmdPrint_Click() {
    if (lvwTransactions->selectedIndex() < 0) {
        toolkit::MsgBox(kNoRowSelected);
        return;
    }
    // The list shows the code as stored, while the statement is asked for with its plain number,
    // so "007" is passed as "7".
    reports::ShowStatement(*Mdl::cnDatabase,
                           statementCustomerCode(lvwTransactions->selectedText(kCustomerIdColumn)));
}

// Needs no selected row, as it shows the last statement again; a false result means there is none.
void frmTransactions::cmdPrintAll_Click() {
    if (!reports::ShowLastStatement(*Mdl::cnDatabase)) toolkit::MsgBox(kNoStatementYet);
}

// Goes from the selected row to its transfer, then to that transfer's details, and opens the
// reversal window only when both steps succeed. Nothing is reversed here; that window reports it
// through Reversed, and the list is then loaded again.
void frmTransactions::cmdReverseTransfer_Click() {
    if (lvwTransactions->selectedIndex() < 0) {
        toolkit::MsgBox(kNoRowSelected);
        return;
    }
    data::Connection &connection = *Mdl::cnDatabase;
    const auto transfer = books::transferOfLedgerRow(
        connection, lvwTransactions->selectedText(kCodeColumn).toLongLong());
    if (!transfer) {
        toolkit::MsgBox(QStringLiteral("O lançamento escolhido não é de uma transferência."));
        return;
    }
    // Declared outside the try block because the window below needs it. Only a Refusal is turned
    // into a message here; other errors leave the handler.
    std::optional<books::TransferShown> shown;
    try {
        shown = books::reversibleTransfer(connection, *transfer);
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        return;
    }
    // Owned by this window as its parent, so it cannot outlive the list it reloads.
    auto *reversal = new frmReverseTransfer(*shown, this);
    toolkit::on(reversal, &frmReverseTransfer::Reversed, this,
                [this](auto &&...) { ReloadList(); });
    reversal->show();
}

void frmTransactions::cmdQuit_Click() {
    close();
}
