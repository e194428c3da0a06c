#include "forms/customers/frmCustomers.h"

frmCustomers::frmCustomers(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCustomers"));
    setWindowTitle(QStringLiteral("Clientes"));
}

void frmCustomers::Form_Load() {}
