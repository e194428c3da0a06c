#pragma once

#include "data/BackgroundRead.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class frmTransaction;

namespace toolkit {
class ComboBox;
class DatePicker;
class ListView;
} // namespace toolkit

// The customer code a statement is run for: the list's "Customer ID" text read as a number
// (leading blanks skipped, reading stops where the number ends, no number gives 0) and written
// back as plain decimal text.
QString statementCustomerCode(const QString &text);

// The ledger browser: the whole ledger or one customer's rows or a date range, sortable by any
// column; opens the correction of one row and prints statements.
class frmTransactions : public QWidget {
    Q_OBJECT
public:
    explicit frmTransactions(QWidget *parent = nullptr);
    ~frmTransactions() override;
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();

    // How many ledger rows the load lists before it reads the rest in the background: 4096
    // unless changed.
    static void setBackgroundThreshold(int rows);

private slots:
    void Option1_Click();
    void Option2_Click();
    void cboCustomerID_Click();
    void cboFirst_Click();
    void cboAccNo_Click();
    void cmdOk_Click();
    void cmdRefresh_Click();
    void lvwTransactions_ColumnClick(int column);
    void lvwTransactions_DblClick();
    void cmdEdit_Click();
    void cmdPrint_Click();
    void cmdPrintAll_Click();
    void cmdReverseTransfer_Click();
    void cmdQuit_Click();

private:
    // The rows from the cursor's current one to its end, read in one pass; a read that runs
    // long shows its progress, and no window takes input until it ends.
    data::RowBlock ReadLedger(const Mdl::CursorPtr &cursor);
    // Appends one list row per row read from the cursor.
    void LoadListView(data::RowBlock &&rows);
    // Lists the first rows of the whole ledger now and goes on reading the rest in the
    // background, on a connection of its own; the window shows how far it has come.
    void StartLedgerRead();
    // Lists what the background read has handed over since last asked.
    void TakeLedgerRows();
    // Waits for the background read to end, listing its rows as they come.
    void FinishLedgerRead();
    // Lists what arrived; ends the read when it is over, and says so when it failed.
    void ListArrived(data::BackgroundRead::Arrived &&arrived);
    void StopLedgerRead();
    // One customer looked up by the clicked combo's text, then that customer's ledger rows
    // looked up by the text of ledgerCombo.
    void FilterByCustomer(const data::Query &customerQuery, toolkit::ComboBox *ledgerCombo,
                          data::Query (*ledgerQuery)(const QString &),
                          const QString &noLedgerMessage);
    // Clears the list and lists the query's rows; false when it holds none, and the list keeps
    // what it showed.
    bool ReplaceListWith(const data::Query &query);
    // Lists again what the list shows, as the books hold it now.
    void ReloadList();
    // A read of the table's columns on a thread of its own; taker hears of what arrives.
    std::unique_ptr<data::BackgroundRead> StartRead(const QString &table,
                                                    const QStringList &columns, int firstRows,
                                                    void (frmTransactions::*taker)());
    // The three customer lists, read in the background at load.
    void StartCustomerRead();
    void TakeCustomerRows();
    void FillCustomerLists(data::BackgroundRead::Arrived &&arrived);

    QGroupBox *Frame1;
    QGroupBox *Frame2;
    QGroupBox *Frame3;
    QRadioButton *Option1;
    QRadioButton *Option2;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *dtToj;
    toolkit::ComboBox *cboCustomerID;
    toolkit::ComboBox *cboFirst;
    toolkit::ComboBox *cboAccNo;
    toolkit::DatePicker *dtFrom;
    toolkit::DatePicker *dtTo;
    QPushButton *cmdOk;
    QPushButton *cmdRefresh;
    QPushButton *cmdQuit;
    toolkit::ListView *lvwTransactions;
    QPushButton *cmdEdit;
    QPushButton *cmdPrint;
    QPushButton *cmdPrintAll;
    QPushButton *cmdReverseTransfer;
    QProgressBar *prgLedger; // how far the background read has come

    std::unique_ptr<data::BackgroundRead> m_read;      // the rest of the ledger, while it is read
    std::unique_ptr<data::BackgroundRead> m_customers; // the customer lists, while they are read

    QPointer<frmTransaction> m_edit; // the open correction window
    // The look-up the list shows; none for the whole ledger read at load.
    std::optional<data::Query> m_listed;
};
