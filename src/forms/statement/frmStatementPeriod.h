#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace toolkit {
class ComboBox;
class DatePicker;
} // namespace toolkit

// "Extrato por período": a customer and a period; "Imprimir" shows the customer's statement of
// that period, its first line the balance carried into it.
class frmStatementPeriod : public QWidget {
    Q_OBJECT
public:
    explicit frmStatementPeriod(QWidget *parent = nullptr);

    // Lists the customer codes; the period is the month so far.
    void Form_Load();

private slots:
    void cboCustomerNo_Click();
    void cmdPrint_Click();
    void cmdQuit_Click();

private:
    void lookUpCustomer();

    toolkit::ComboBox *cboCustomerNo;
    QLabel *lblCustomerName;
    toolkit::DatePicker *dtFrom;
    toolkit::DatePicker *dtTo;
    QPushButton *cmdPrint;
    QPushButton *cmdQuit;
};
