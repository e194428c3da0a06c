#pragma once

#include "books/HistoryRows.h"

#include <QWidget>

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
// action, the selected row's values before and after side by side; printable. Read-only.
class frmHistory : public QWidget {
    Q_OBJECT
public:
    explicit frmHistory(QWidget *parent = nullptr);
    // The window's load handler: lists the whole history.
    void Form_Load();

private slots:
    void cmdOk_Click();
    void cmdAll_Click();
    void lvwHistory_ItemClick();
    void cmdPrint_Click();
    void cmdQuit_Click();

private:
    // Lists the rows the filter lets through; false when there are none, and the list keeps
    // what it showed.
    bool LoadListView(const books::HistoryFilter &filter);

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
    QPushButton *cmdQuit;

    books::HistoryFilter m_filter; // of the rows listed
};
