#pragma once

#include "data/Cursor.h"

#include <QDate>
#include <QString>

// The rows the windows look up, each as the query a cursor opens on; what the clerk typed or
// picked is always a bound parameter, compared as text unless said otherwise.
namespace books {

// The customer of that code.
data::Query customer(const QString &code);
// The customers of that first name.
data::Query customersNamed(const QString &firstName);
// The customer of that account number.
data::Query customerOfAccount(const QString &accountNo);
// The customer's balance row.
data::Query balanceOf(const QString &customerId);

// Every ledger row.
data::Query ledger();
// The ledger rows of the customer's code.
data::Query ledgerOf(const QString &customerId);
// The ledger rows of the account number.
data::Query ledgerOfAccount(const QString &accountNo);
// The ledger rows dated from one day to another, both included.
data::Query ledgerBetween(QDate from, QDate to);
// The ledger row of that code (a number).
data::Query ledgerRow(qint64 code);

} // namespace books
