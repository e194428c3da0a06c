#include "books/BalanceCheck.h"

#include "data/History.h"
#include "data/RowBlock.h"

#include <QLocale>
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

namespace books {

namespace {

using data::Money;

struct Customer {
    QString id;
    qint64 opening = 0;
    qint64 moved = 0; // Σ Debit − Credit of the ledger so far
    int balanceRows = 0;
    qint64 balance = 0;
    int ledgerRows = 0;
};

// A voucher and its ledger row agree on these.
struct Movement {
    std::string customer;
    std::string dated;
    qint64 amount;
    bool deposit;
    bool operator==(const Movement &) const = default;
};

struct MovementHash {
    size_t operator()(const Movement &m) const {
        const size_t h =
            std::hash<std::string>()(m.customer) * 31 + std::hash<std::string>()(m.dated);
        return (h * 31 + std::hash<qint64>()(m.amount)) * 2 + (m.deposit ? 1 : 0);
    }
};

data::RowBlock read(data::Connection &connection, const char *sql) {
    data::RowBlock rows;
    rows.read(connection, QString::fromLatin1(sql), {});
    return rows;
}

std::string textOf(const data::RowBlock &rows, int row, int column) {
    return std::string(rows.utf8(row, column));
}

Finding finding(const QString &customerId, const QString &what, const QString &row = {},
                std::optional<Money> stored = {}, std::optional<Money> expected = {}) {
    return {customerId, what, row, stored, expected};
}

// The history read in slices of Code order, each row's hash against the one the chain gives: the
// previous row's stored hash and the row's own content. A break names its row; a gap in the
// codes before it says which rows went.
void checkHistory(data::Connection &connection, std::vector<Finding> &out) {
    constexpr int kSlice = 20000;
    const QString sql = QStringLiteral("SELECT Hash, %1 FROM tblHistory WHERE Code > ? ORDER BY "
                                       "Code LIMIT %2")
                            .arg(QLatin1String(data::history::kHashedColumns))
                            .arg(kSlice);
    const int code = 1, who = 3, at = 2, table = 6, key = 7;
    QByteArray previous;
    qint64 last = 0;
    for (;;) {
        data::RowBlock rows;
        rows.read(connection, sql, {last});
        for (int r = 0; r < rows.rowCount(); ++r) {
            const qint64 current = rows.integer(r, code);
            const QString name = QString::number(current);
            const QByteArray stored = rows.text(r, 0).toLatin1();
            if (rows.isNull(r, 0)) {
                const QString change =
                    QStringLiteral("%1 de %2 em %3")
                        .arg(rows.text(r, table), rows.text(r, key), rows.text(r, at));
                out.push_back(finding(
                    {}, rows.isNull(r, who)
                            ? QStringLiteral("histórico %1: alteração feita fora do Caixolo "
                                             "(%2), ainda não selada")
                                  .arg(name, change)
                            : QStringLiteral("histórico %1: registro sem selo (%2)")
                                  .arg(name, change)));
            } else if (data::history::chainHash(previous, rows, r, 1) != stored) {
                out.push_back(finding(
                    {}, current == last + 2
                            ? QStringLiteral("histórico %1: o registro %2 antes dele foi excluído")
                                  .arg(name)
                                  .arg(last + 1)
                        : current > last + 2
                            ? QStringLiteral("histórico %1: os registros %2 a %3 antes dele foram "
                                             "excluídos")
                                  .arg(name)
                                  .arg(last + 1)
                                  .arg(current - 1)
                            : QStringLiteral("histórico %1: registro alterado ou fora de ordem")
                                  .arg(name)));
            }
            // An unsealed row chains on as its seal would.
            previous = stored.isEmpty() ? data::history::chainHash(previous, rows, r, 1) : stored;
            last = current;
        }
        if (rows.rowCount() < kSlice) break;
    }
}

} // namespace

QString Finding::toLine() const {
    QString line =
        customerId.isEmpty() ? what : QStringLiteral("cliente %1: %2").arg(customerId, what);
    if (!row.isEmpty()) line += QStringLiteral(" (lançamento %1)").arg(row);
    if (stored && expected)
        line += QStringLiteral(": gravado %1, esperado %2")
                    .arg(stored->toString(QLocale::c()), expected->toString(QLocale::c()));
    return line;
}

QString figureText(const std::optional<data::Money> &figure) {
    return figure ? figure->toString() : QString();
}

std::vector<Finding> checkBooks(data::Connection &connection) {
    std::vector<Customer> customers;
    std::unordered_map<std::string, int> index;
    const data::RowBlock people =
        read(connection, "SELECT CustomerID, OpeningBalance FROM tblCustomers");
    for (int r = 0; r < people.rowCount(); ++r) {
        index.emplace(textOf(people, r, 0), int(customers.size()));
        customers.push_back({people.text(r, 0), people.integer(r, 1)});
    }
    std::vector<Finding> out;
    const data::RowBlock balances = read(connection, "SELECT CustomerID, Balance FROM tblBalances");
    for (int r = 0; r < balances.rowCount(); ++r) {
        const auto it = index.find(textOf(balances, r, 0));
        if (it == index.end()) {
            out.push_back(finding(balances.text(r, 0),
                                  QStringLiteral("linha de saldo de um cliente que não existe")));
            continue;
        }
        Customer &c = customers[size_t(it->second)];
        ++c.balanceRows;
        c.balance = balances.integer(r, 1);
    }

    // Vouchers count up, their ledger rows down: what is left over did not pair.
    std::unordered_map<Movement, int, MovementHash> unpaired;
    for (const auto &[sql, deposit] :
         {std::pair{"SELECT CustomerID, Dated, AmountDeposited FROM tblDeposits", true},
          std::pair{"SELECT CustomerID, Dated, AmountWithdrawn FROM tblWithdrawals", false}}) {
        const data::RowBlock vouchers = read(connection, sql);
        for (int r = 0; r < vouchers.rowCount(); ++r)
            ++unpaired[{textOf(vouchers, r, 0), textOf(vouchers, r, 1), vouchers.integer(r, 2),
                        deposit}];
    }

    std::map<std::string, int> strangers; // ledger rows of customers that do not exist
    const data::RowBlock ledger = read(connection, "SELECT Code, CustomerID, Dated, Debit, Credit, "
                                                   "Balance FROM tblTransactions ORDER BY Code");
    for (int r = 0; r < ledger.rowCount(); ++r) {
        const std::string customer = textOf(ledger, r, 1);
        const qint64 debit = ledger.integer(r, 3), credit = ledger.integer(r, 4);
        const bool deposit = credit == 0;
        --unpaired[{customer, textOf(ledger, r, 2), deposit ? debit : credit, deposit}];
        const auto it = index.find(customer);
        if (it == index.end()) {
            ++strangers[customer];
            continue;
        }
        Customer &c = customers[size_t(it->second)];
        c.moved += debit - credit;
        ++c.ledgerRows;
        const qint64 expected = c.opening + c.moved;
        if (ledger.integer(r, 5) != expected)
            out.push_back(
                finding(c.id, QStringLiteral("saldo do lançamento não segue dos anteriores"),
                        ledger.text(r, 0), Money::fromTenThousandths(ledger.integer(r, 5)),
                        Money::fromTenThousandths(expected)));
    }

    for (const Customer &c : customers) {
        if (c.balanceRows != 1) {
            out.push_back(finding(
                c.id, QStringLiteral("tem %1 linhas de saldo em vez de uma").arg(c.balanceRows)));
            continue;
        }
        const qint64 expected = c.opening + c.moved;
        if (c.balance != expected)
            out.push_back(finding(c.id, QStringLiteral("saldo não é a abertura mais os movimentos"),
                                  {}, Money::fromTenThousandths(c.balance),
                                  Money::fromTenThousandths(expected)));
    }
    for (const auto &[customer, rows] : strangers)
        out.push_back(
            finding(QString::fromStdString(customer),
                    QStringLiteral("%1 lançamento(s) de um cliente que não existe").arg(rows)));
    std::vector<std::pair<Movement, int>> leftOver;
    for (const auto &[m, count] : unpaired)
        if (count != 0) leftOver.emplace_back(m, count);
    std::sort(leftOver.begin(), leftOver.end(), [](const auto &a, const auto &b) {
        return std::tie(a.first.customer, a.first.dated, a.first.amount) <
               std::tie(b.first.customer, b.first.dated, b.first.amount);
    });
    for (const auto &[m, count] : leftOver) {
        const QString kind = m.deposit ? QStringLiteral("depósito") : QStringLiteral("saque");
        const QString amount = Money::fromTenThousandths(m.amount).toString(QLocale::c());
        const QString dated = QString::fromStdString(m.dated);
        out.push_back(finding(
            QString::fromStdString(m.customer),
            count > 0 ? QStringLiteral("%1 de %2 em %3 sem o seu lançamento no extrato (%4)")
                            .arg(kind, amount, dated)
                            .arg(count)
                      : QStringLiteral("lançamento de %1 de %2 em %3 sem o seu comprovante (%4)")
                            .arg(kind, amount, dated)
                            .arg(-count)));
    }
    checkHistory(connection, out);
    return out;
}

} // namespace books
