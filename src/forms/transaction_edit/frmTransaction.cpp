#include "forms/transaction_edit/frmTransaction.h"

frmTransaction::frmTransaction(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTransaction"));
    setWindowTitle(QStringLiteral("Transação - Edição"));
}

void frmTransaction::Form_Load() {}
