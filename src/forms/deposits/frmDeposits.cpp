#include "forms/deposits/frmDeposits.h"

frmDeposits::frmDeposits(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDeposits"));
    setWindowTitle(QStringLiteral("Depositos"));
}

void frmDeposits::Form_Load() {}
