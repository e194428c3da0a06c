#pragma once

#include "books/Transfer.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace toolkit {
class DatePicker;
}

// The reversal of one transfer, over the ledger browser: the transfer shown, the reversal's date
// (today unless changed); "Estornar" posts the opposite transfer (books::ReverseTransfer), asking
// first when a balance would go below zero.
class frmReverseTransfer : public QWidget {
    Q_OBJECT
public:
    frmReverseTransfer(const books::TransferShown &transfer, QWidget *parent);

signals:
    // The reversal was written.
    void Reversed();

private slots:
    void cmdReverse_Click();
    void cmdCancel_Click();

private:
    books::TransferShown m_transfer;
    QLabel *lblTransfer;
    toolkit::DatePicker *dtDated;
    QPushButton *cmdReverse;
    QPushButton *cmdCancel;
};
