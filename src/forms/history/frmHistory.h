#pragma once

#include "books/HistoryRows.h"
#include "data/BackgroundRead.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace toolkit {
class DatePicker;
class ListView;
} // namespace toolkit

// "Histórico de alterações": the history rows newest first, filtered by customer, period and
// action, the selected row's values before and after side by side; printable. It changes nothing
// but for "Reconhecer", which records a supervisor's acceptance of another program's change.
class frmHistory : public QWidget {
    Q_OBJECT
public:
    explicit frmHistory(QWidget *parent = nullptr);
    ~frmHistory() override;
    // The window's load handler: lists the whole history, the newest rows at once and the rest
    // as a read of its own brings them in.
    void Form_Load();

private slots:
    void cmdOk_Click();
    void cmdAll_Click();
    void lvwHistory_ItemClick();
    void cmdPrint_Click();
    void cmdAcknowledge_Click();
    void cmdQuit_Click();

private:
    // Lists the rows the filter lets through; false when there are none, and the list keeps
    // what it showed (and goes on being read).
    bool LoadListView(const books::HistoryFilter &filter);
    // Lists the whole history through a background read.
    void StartRead();
    void TakeRows();
    void ListArrived(data::BackgroundRead::Arrived &&arrived);
    void AppendRows(data::RowBlock &&rows);

    QGroupBox *Frame1;
    QLabel *lblCustomer;
    QLineEdit *txtCustomerID;
    QCheckBox *chkDates;
    toolkit::DatePicker *dtFrom;
    toolkit::DatePicker *dtTo;
    QLabel *lblAction;
    QComboBox *cboAction;
    QPushButton *cmdOk;
    QPushButton *cmdAll;
    toolkit::ListView *lvwHistory;
    QLabel *lblValues;
    toolkit::ListView *lvwValues;
    QPushButton *cmdPrint;
    QPushButton *cmdAcknowledge; // another program's change, accepted with a reason
    QPushButton *cmdQuit;

    books::HistoryFilter m_filter;                // of the rows listed
    std::unique_ptr<data::BackgroundRead> m_read; // while the whole history comes in
};
