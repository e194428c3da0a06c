/*
 * Shows the change history in one list and the selected row's field values in another. The whole
 * history comes through a background read, whose first rows are listed at once and whose later
 * ones arrive through TakeRows and ListArrived; a filtered list is read in one go and ends that
 * background read. m_read exists only while the whole history is coming in, and m_filter always
 * describes the listed rows, so that printing can repeat the same query. Form_Load has to run
 * after construction, as it opens the database if needed and starts the first read.
 */
#include "forms/history/frmHistory.h"

#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/RowBlockModel.h"
#include "data/Schema.h"
#include "forms/entry/Placed.h"
#include "reports/Reports.h"
#include "toolkit/BusyCursor.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/ListView.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using toolkit::ListView;
using toolkit::twips;

namespace {

namespace column = books::historyColumn;

// The list's columns: books::historyListColumns, in that order.
const char *const kHeaders[] = {"Nº",   "Quando", "Quem",  "Janela",
                                "Ação", "Tabela", "Chave", "Cliente"};
// AppendRows makes one cell formatter per header and uses its index as the block's column, so a
// column added to the list needs its header here too.
static_assert(std::size(kHeaders) == column::CustomerID + 1);

// Why a supervisor accepts another program's change; no value when cancelled.
std::optional<QString> askReason(QWidget *parent) {
    // OK with nothing typed returns an empty string, which still counts as an answer; a dialog
    // left any other way returns no value.
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgReason"));
    dialog.setWindowTitle(QStringLiteral("Caixolo"));
    dialog.setLabelText(QStringLiteral("Por que esta alteração feita fora do Caixolo é "
                                       "reconhecida?"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

} // namespace

frmHistory::frmHistory(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("Histórico de alterações"));
    // Closing deletes the window, so it has to be created with new, and a pointer to it must not
    // be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(twips(10410), twips(8400));

    Frame1 = made<QGroupBox>(this, "Frame1", QStringLiteral("Filtros"));
    lblCustomer = made<QLabel>(Frame1, "lblCustomer", QStringLiteral("Cód. Cliente"));
    txtCustomerID = made<QLineEdit>(Frame1, "txtCustomerID");
    chkDates = made<QCheckBox>(Frame1, "chkDates", QStringLiteral("Período (de / até)"));
    dtFrom = made<toolkit::DatePicker>(Frame1, "dtFrom");
    dtTo = made<toolkit::DatePicker>(Frame1, "dtTo");
    // The last month is only a proposal: the dates count once chkDates is ticked.
    dtFrom->setValue(QDate::currentDate().addMonths(-1));
    dtTo->setValue(QDate::currentDate());
    lblAction = made<QLabel>(Frame1, "lblAction", QStringLiteral("Janela e ação"));
    cboAction = made<QComboBox>(Frame1, "cboAction");
    cmdOk = made<QPushButton>(Frame1, "cmdOk", QStringLiteral("&Processar"));
    cmdAll = made<QPushButton>(Frame1, "cmdAll", QStringLiteral("&Ver Todos"));
    auto *filters = new QGridLayout(Frame1);
    filters->addWidget(lblCustomer, 0, 0);
    filters->addWidget(txtCustomerID, 1, 0);
    filters->addWidget(chkDates, 0, 1, 1, 2);
    filters->addWidget(dtFrom, 1, 1);
    filters->addWidget(dtTo, 1, 2);
    filters->addWidget(lblAction, 0, 3);
    filters->addWidget(cboAction, 1, 3);
    filters->addWidget(cmdOk, 1, 4);
    filters->addWidget(cmdAll, 1, 5);
    filters->setColumnStretch(3, 1);

    lvwHistory = made<ListView>(this, "lvwHistory");
    for (const char *header : kHeaders)
        lvwHistory->addColumnHeader(QString::fromUtf8(header));
    lblValues =
        made<QLabel>(this, "lblValues", QStringLiteral("Valores antes e depois da alteração"));
    lvwValues = made<ListView>(this, "lvwValues");
    lvwValues->addColumnHeader(QStringLiteral("Campo"));
    lvwValues->addColumnHeader(QStringLiteral("Antes"));
    lvwValues->addColumnHeader(QStringLiteral("Depois"));
    lvwValues->addColumnHeader(QStringLiteral("Alterado"));
    cmdPrint = made<QPushButton>(this, "cmdPrint", QStringLiteral("&Imprimir"));
    cmdAcknowledge = made<QPushButton>(this, "cmdAcknowledge", QStringLiteral("&Reconhecer"));
    cmdAcknowledge->setEnabled(false);
    cmdQuit = made<QPushButton>(this, "cmdQuit", QStringLiteral("&Sair"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdAcknowledge);
    buttons->addStretch();
    buttons->addWidget(cmdQuit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(lvwHistory, 3);
    layout->addWidget(lblValues);
    layout->addWidget(lvwValues, 2);
    layout->addLayout(buttons);

    using toolkit::on;
    on(cmdOk, &QPushButton::clicked, this, [this](auto &&...) { cmdOk_Click(); });
    on(cmdAll, &QPushButton::clicked, this, [this](auto &&...) { cmdAll_Click(); });
    // Follows the current row, so moving with the keyboard counts as well as a click. The
    // connection belongs to the selection model the list has now; another one set later would have
    // to be connected again.
    on(lvwHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
       [this](auto &&...) { lvwHistory_ItemClick(); });
    on(cmdPrint, &QPushButton::clicked, this, [this](auto &&...) { cmdPrint_Click(); });
    on(cmdAcknowledge, &QPushButton::clicked, this, [this](auto &&...) { cmdAcknowledge_Click(); });
    on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

frmHistory::~frmHistory() {
    m_read.reset(); // before the window goes: the read tells it of new rows
}

void frmHistory::Form_Load() {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Centres the window on its owner: with the owner's centre at (800, 500) and a size of 600 by
    // 400, rect().center() is (299, 199) and the window moves to (501, 301).
    if (const QWidget *owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    // Has to come before StartRead and the list of actions, which both dereference the connection.
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    StartRead();
    // This entry carries no data, which cmdOk_Click takes as no action filter. It must stay first,
    // because cmdAll_Click selects index 0. Entries are added without clearing the box, so the
    // handler is meant to run once per window.
    cboAction->addItem(QStringLiteral("(todas)"));
    for (const auto &[window, action] : books::recordedActions(*Mdl::cnDatabase))
        cboAction->addItem(books::placeText(window, action), QStringList{window, action});
    lvwHistory->setFocus();
}

void frmHistory::StartRead() {
    constexpr int kFirstRows = 4096; // a screenful and more, read before the window shows
    // An empty filter stands for the whole history, so that a later print covers the same rows.
    m_filter = {};
    lvwHistory->clear();
    lvwValues->clear();
    // The callback only queues TakeRows, so the lists are touched from the window's own event
    // loop, whichever thread reports new rows. An earlier read still held is destroyed when the
    // new one is assigned.
    m_read = std::make_unique<data::BackgroundRead>(
        *Mdl::cnDatabase, QStringLiteral("tblHistory"), books::historyListColumns(), kFirstRows,
        [this] { QMetaObject::invokeMethod(this, &frmHistory::TakeRows, Qt::QueuedConnection); },
        data::BackgroundRead::Order::NewestFirst);
    ListArrived(m_read->first());
}

void frmHistory::TakeRows() {
    // ListArrived can throw, and this call comes from the event queue rather than from a control's
    // handler.
    toolkit::runHandler([this] {
        // A call queued earlier may run after the read has finished or a filtered list has
        // replaced it; then there is nothing to take.
        if (m_read) ListArrived(m_read->take());
    });
}

// Appends what has come and, on the last delivery, ends the read. A failed read may already have
// listed rows, so the list is emptied before the error is thrown.
void frmHistory::ListArrived(data::BackgroundRead::Arrived &&arrived) {
    for (data::RowBlock &rows : arrived.blocks)
        AppendRows(std::move(rows));
    if (!arrived.finished) return;
    m_read.reset();
    if (arrived.error.isEmpty()) return;
    lvwHistory->clear(); // never a part of the history as if it were the whole
    throw data::DatabaseError(arrived.error);
}

void frmHistory::AppendRows(data::RowBlock &&rows) {
    std::vector<data::RowBlockModel::CellFormatter> cells;
    // The formatters outlive this loop, so each one keeps its own copy of the column index. The
    // time column alone is converted, to local time; the others show the block's text as it is.
    for (int c = 0; c < int(std::size(kHeaders)); ++c) {
        if (c == column::At)
            cells.push_back([c](const data::RowBlock &block, int r) {
                return books::localTime(block.text(r, c));
            });
        else
            cells.push_back([c](const data::RowBlock &block, int r) { return block.text(r, c); });
    }
    lvwHistory->appendRows(
        std::make_unique<data::RowBlockModel>(std::move(rows), std::move(cells)));
}

// Reads before it touches anything, so a filter without matches leaves the list, m_filter and the
// running read as they were.
bool frmHistory::LoadListView(const books::HistoryFilter &filter) {
    const toolkit::BusyCursor busy;
    data::RowBlock rows = books::readHistory(*Mdl::cnDatabase, filter);
    if (rows.rowCount() == 0) return false;
    // Ended before the list is cleared, or rows of the whole history would be added to the
    // filtered ones.
    m_read.reset();
    m_filter = filter;
    lvwHistory->clear();
    lvwValues->clear();
    AppendRows(std::move(rows));
    return true;
}

void frmHistory::cmdOk_Click() {
    books::HistoryFilter filter;
    filter.customerId = txtCustomerID->text().trimmed();
    if (chkDates->isChecked()) {
        filter.from = dtFrom->value();
        filter.to = dtTo->value();
        // Equal dates pass and give a period of one day; only a start later than the end is
        // refused.
        if (filter.from > filter.to) {
            toolkit::MsgBox(QStringLiteral("A data inicial é posterior à final."),
                            toolkit::MsgIcon::Warning);
            return;
        }
    }
    // The entry's data holds the window and action as recorded, while its text is made for
    // display, so the filter uses the data.
    if (const QStringList pair = cboAction->currentData().toStringList(); pair.size() == 2) {
        filter.byAction = true;
        filter.window = pair[0];
        filter.action = pair[1];
    }
    // The busy cursor lives inside LoadListView and is gone by the time this message opens.
    if (!LoadListView(filter))
        toolkit::MsgBox(QStringLiteral("Nenhuma alteração registrada com esses filtros."));
}

void frmHistory::cmdAll_Click() {
    txtCustomerID->clear();
    chkDates->setChecked(false);
    cboAction->setCurrentIndex(0);
    StartRead();
}

void frmHistory::lvwHistory_ItemClick() {
    lvwValues->clear();
    // Runs before the early return so that the button is also switched off when no row is
    // selected. Only rows recorded under the outside window name can be acknowledged.
    cmdAcknowledge->setEnabled(lvwHistory->selectedIndex() >= 0 &&
                               lvwHistory->selectedText(column::WindowName) ==
                                   QLatin1String(data::schema::kOutsideWindow));
    if (lvwHistory->selectedIndex() < 0) return;
    const qint64 code = lvwHistory->selectedText(column::Code).toLongLong();
    for (const books::FieldChange &f : books::fieldChanges(*Mdl::cnDatabase, code))
        lvwValues->addItem(f.field,
                           {f.before, f.after, f.changed ? QStringLiteral("sim") : QString()});
}

void frmHistory::cmdPrint_Click() {
    if (lvwHistory->count() == 0) {
        toolkit::MsgBox(QStringLiteral("Nenhuma alteração a imprimir."));
        return;
    }
    const toolkit::BusyCursor busy;
    // The rows are read again by m_filter and not taken from the list, so the report doesn't
    // depend on how far the background read has come.
    reports::ShowHistoryReport(*Mdl::cnDatabase,
                               books::readHistory(*Mdl::cnDatabase, m_filter, true),
                               books::filterText(m_filter));
}

void frmHistory::cmdAcknowledge_Click() {
    if (lvwHistory->selectedIndex() < 0) return;
    // Taken before the dialog opens: its event loop lets more rows arrive meanwhile, and the
    // reason must go to the change that was selected at the click.
    const qint64 code = lvwHistory->selectedText(column::Code).toLongLong();
    const std::optional<QString> reason = askReason(this);
    if (!reason) return;
    books::acknowledgeChange(*Mdl::cnDatabase, code, *reason);
    toolkit::MsgBox(QStringLiteral("Alteração nº %1 reconhecida.").arg(code));
}

void frmHistory::cmdQuit_Click() {
    close();
}
