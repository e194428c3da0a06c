#include "forms/acctypes/frmAccTypes.h"

frmAccTypes::frmAccTypes(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmAccTypes"));
    setWindowTitle(QStringLiteral("Tipos de Contas"));
}

void frmAccTypes::Form_Load() {}
