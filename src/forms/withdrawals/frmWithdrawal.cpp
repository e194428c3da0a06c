#include "forms/withdrawals/frmWithdrawal.h"

frmWithdrawal::frmWithdrawal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWithdrawal"));
    setWindowTitle(QStringLiteral("Saques"));
}

void frmWithdrawal::Form_Load() {}
