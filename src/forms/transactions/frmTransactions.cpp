#include "forms/transactions/frmTransactions.h"

frmTransactions::frmTransactions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTransactions"));
    setWindowTitle(QStringLiteral("Transações"));
}

void frmTransactions::Form_Load() {}
