/*
 * Prints a customer's statement between two dates. Form_Load offers the customer codes and sets
 * the period to the current month so far. Picking a code or pressing Enter shows the customer's
 * name as a check for the clerk, but printing does not depend on it: cmdPrint_Click passes on the
 * code and dates as they stand, and a refusal sends the focus back to the field to correct.
 */
#include "forms/statement/frmStatementPeriod.h"

#include "books/CustomerList.h"
#include "books/PeriodStatement.h"
#include "books/Refusal.h"
#include "data/Mdl.h"
#include "forms/posting/CustomerCodes.h"
#include "reports/Reports.h"
#include "toolkit/ComboBox.h"
#include "toolkit/DatePicker.h"
#include "toolkit/Handler.h"
#include "toolkit/KeyPress.h"
#include "toolkit/MsgBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <typename W> W *named(W *widget, const char *name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// The widgets are created without a parent and pass to the window when the grid and the button row
// join its main layout.
frmStatementPeriod::frmStatementPeriod(QWidget *parent)
    : QWidget(parent), cboCustomerNo(named(new toolkit::ComboBox, "cboCustomerNo")),
      lblCustomerName(named(new QLabel, "lblCustomerName")),
      dtFrom(named(new toolkit::DatePicker, "dtFrom")),
      dtTo(named(new toolkit::DatePicker, "dtTo")),
      cmdPrint(named(new QPushButton(QStringLiteral("&Imprimir")), "cmdPrint")),
      cmdQuit(named(new QPushButton(QStringLiteral("&Sair")), "cmdQuit")) {
    setObjectName(QStringLiteral("frmStatementPeriod"));
    setWindowTitle(QStringLiteral("Extrato por período"));
    setAttribute(Qt::WA_DeleteOnClose);
    lblCustomerName->setMinimumWidth(220);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Cliente No.:")), 0, 0, Qt::AlignRight);
    grid->addWidget(cboCustomerNo, 0, 1);
    grid->addWidget(lblCustomerName, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("De:")), 1, 0, Qt::AlignRight);
    grid->addWidget(dtFrom, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Até:")), 1, 2, Qt::AlignRight);
    grid->addWidget(dtTo, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdQuit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Each call links one pair, so the chain runs through the customer, both dates and the two
    // buttons in the order they are used.
    QWidget::setTabOrder(cboCustomerNo, dtFrom);
    QWidget::setTabOrder(dtFrom, dtTo);
    QWidget::setTabOrder(dtTo, cmdPrint);
    QWidget::setTabOrder(cmdPrint, cmdQuit);

    toolkit::on(cboCustomerNo, &toolkit::ComboBox::Click, this,
                [this](auto &&...) { cboCustomerNo_Click(); });
    toolkit::onKeyPress(cboCustomerNo, [this](char16_t &k) {
        // 13 is the Enter key; it gives a typed code the same look-up as a click in the list.
        if (k == 13) lookUpCustomer();
    });
    toolkit::on(cmdPrint, &QPushButton::clicked, this, [this](auto &&...) { cmdPrint_Click(); });
    toolkit::on(cmdQuit, &QPushButton::clicked, this, [this](auto &&...) { cmdQuit_Click(); });
}

void frmStatementPeriod::Form_Load() {
    // A connection that is already open is kept. It must exist before the codes are listed or a
    // customer is looked up.
    if (!Mdl::cnDatabase) Mdl::OpenDatabase();
    posting::listCustomerCodes(cboCustomerNo);
    const QDate today = QDate::currentDate();
    // Opened on 17 May, the window proposes 1 May to 17 May; on the first of a month both dates
    // are the same.
    dtFrom->setValue(QDate(today.year(), today.month(), 1));
    dtTo->setValue(today);
    cboCustomerNo->setFocus();
}

void frmStatementPeriod::cboCustomerNo_Click() {
    lookUpCustomer();
}

void frmStatementPeriod::lookUpCustomer() {
    const auto customer = books::customerShown(*Mdl::cnDatabase, cboCustomerNo->text());
    // The name is emptied for an unknown code before the message appears, so the previous
    // customer's name does not stay beside it.
    lblCustomerName->setText(customer ? customer->name : QString());
    if (!customer) toolkit::MsgBox(QStringLiteral("Código Cliente Inválido"));
}

void frmStatementPeriod::cmdPrint_Click() {
    data::Connection &connection = *Mdl::cnDatabase;
    try {
        // The statement is built as an argument, before the report is called, so a refusal while
        // building it means that no report is shown.
        reports::ShowPeriodStatement(connection,
                                     books::periodStatement(connection, cboCustomerNo->text(),
                                                            dtFrom->value(), dtTo->value()));
    } catch (const books::Refusal &refusal) {
        toolkit::MsgBox(refusal.message());
        // A refusal that does not concern the customer is taken to the end date, whichever field
        // it names.
        if (refusal.field() == QLatin1String("CustomerID"))
            cboCustomerNo->setFocus();
        else
            dtTo->setFocus();
    }
}

void frmStatementPeriod::cmdQuit_Click() {
    close();
}
