/*
 * Builds the queries that cursors open on, each made of a table, a condition and the values bound
 * to its placeholders in order. Nothing is run here, and values never enter the SQL text, so a
 * quote in a name cannot change the condition.
 */
#include "books/Lookups.h"

namespace books {

namespace {

const QString kCustomers = QStringLiteral("tblCustomers");
const QString kLedger = QStringLiteral("tblTransactions");

} // namespace

data::Query customer(const QString &code) {
    return {kCustomers, QStringLiteral("CustomerID = ?"), {code}};
}

data::Query customersNamed(const QString &firstName) {
    return {kCustomers, QStringLiteral("FirstName = ?"), {firstName}};
}

data::Query customerOfAccount(const QString &accountNo) {
    return {kCustomers, QStringLiteral("AccountNo = ?"), {accountNo}};
}

data::Query balanceOf(const QString &customerId) {
    return {QStringLiteral("tblBalances"), QStringLiteral("CustomerID = ?"), {customerId}};
}

data::Query ledger() {
    // An empty condition with no values selects the whole table.
    return {kLedger, {}, {}};
}

data::Query ledgerOf(const QString &customerId) {
    return {kLedger, QStringLiteral("CustomerID = ?"), {customerId}};
}

data::Query ledgerOfAccount(const QString &accountNo) {
    return {kLedger, QStringLiteral("AccountNo = ?"), {accountNo}};
}

data::Query ledgerBetween(QDate from, QDate to) {
    // BETWEEN does not swap its bounds: a from later than to matches no row.
    return {kLedger, QStringLiteral("Dated BETWEEN ? AND ?"), {from, to}};
}

data::Query ledgerRow(qint64 code) {
    return {kLedger, QStringLiteral("Code = ?"), {code}};
}

} // namespace books
