#include "books/BalanceCheck.h"

#include "books/VoucherAudit.h"
#include "data/BackgroundRead.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/RowBlock.h"
#include "data/Schema.h"

#include <QLocale>
#include <algorithm>
#include <map>
#include <string>
#include <thread>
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

// The history's chain of hashes, checked while the books are read: a read-only connection of
// its own reads the sealed rows in the order they were sealed on one thread, and each block it
// hands over is hashed on several. A row's hash is checked against the previous row's stored
// hash and its own content, so a break names its row; a gap in the places before it says which
// rows went (a write rolled back leaves none: a place is given as its transaction commits).
class ChainCheck {
public:
    // issued: the place of the last row sealed when the check began.
    ChainCheck(const QString &path, qint64 issued)
        : m_issued(issued), m_thread([this, path] {
              try {
                  run(path);
              } catch (const std::exception &e) {
                  m_error = QString::fromUtf8(e.what());
              }
          }) {}
    ~ChainCheck() {
        if (m_thread.joinable()) m_thread.join();
    }
    ChainCheck(const ChainCheck &) = delete;
    ChainCheck &operator=(const ChainCheck &) = delete;

    // Waits for the end of the check, then names the rows not sealed yet. Throws
    // data::DatabaseError when the history could not be read.
    std::vector<Finding> findings(data::Connection &connection) {
        m_thread.join();
        if (!m_error.isEmpty()) throw data::DatabaseError(m_error);
        // The last rows leave no break behind them: the places given out tell of them.
        if (m_link.place + 1 == m_issued)
            m_findings.push_back(finding(
                {}, QStringLiteral("histórico: o registro selado nº %1, o último, foi excluído")
                        .arg(m_issued)));
        else if (m_link.place < m_issued)
            m_findings.push_back(
                finding({}, QStringLiteral("histórico: os registros selados nº %1 a %2, os "
                                           "últimos, foram excluídos")
                                .arg(m_link.place + 1)
                                .arg(m_issued)));
        // Read after the sealed ones, so that a row sealed in between is not named.
        data::RowBlock unsealed;
        unsealed.read(connection,
                      QStringLiteral("SELECT NULL, %1 FROM tblHistory WHERE Sealed IS NULL ORDER "
                                     "BY Code")
                          .arg(QLatin1String(data::history::kHashedColumns)),
                      {});
        for (int r = 0; r < unsealed.rowCount(); ++r)
            m_findings.push_back(unsealedFinding(unsealed, r));
        return std::move(m_findings);
    }

private:
    // Where the chain stands before a row: the previous row's hash and place.
    struct Link {
        QByteArray hash;
        qint64 place = 0;
    };
    static constexpr int kHash = 0, kCode = 1, kAt = 2, kWindow = 4, kTable = 6, kKey = 7;

    void run(const QString &path) {
        QStringList columns{QStringLiteral("Hash")};
        for (const QString &c : QString::fromLatin1(data::history::kHashedColumns).split(u','))
            columns << c.trimmed();
        data::BackgroundRead read(
            path, QStringLiteral("tblHistory"), columns, 4096, [] {},
            data::BackgroundRead::Order::OldestFirst, QStringLiteral("Sealed"));
        for (data::BackgroundRead::Arrived arrived = read.first();; arrived = read.wait()) {
            for (const data::RowBlock &block : arrived.blocks)
                checkBlock(block);
            if (!arrived.error.isEmpty()) throw data::DatabaseError(arrived.error);
            if (arrived.finished) return;
        }
    }

    // A block without unsealed rows is split between threads, each part starting from the
    // stored hash of the row before it; one with unsealed rows is checked in order, as each
    // such row chains on with the hash its seal would give it.
    void checkBlock(const data::RowBlock &rows) {
        const int n = rows.rowCount();
        bool sealed = true;
        for (int r = 0; r < n && sealed; ++r)
            sealed = !rows.isNull(r, kHash);
        const int parts = sealed ? std::clamp(int(std::thread::hardware_concurrency()), 1, 8) : 1;
        std::vector<std::vector<Finding>> found(static_cast<size_t>(parts));
        std::vector<Link> ends(static_cast<size_t>(parts));
        std::vector<std::thread> threads;
        for (int p = 0; p < parts; ++p) {
            const int from = int(qint64(n) * p / parts), to = int(qint64(n) * (p + 1) / parts);
            ends[size_t(p)] = from == 0 ? m_link : linkAt(rows, from - 1);
            threads.emplace_back(
                [&rows, from, to, &link = ends[size_t(p)], &out = found[size_t(p)]] {
                    for (int r = from; r < to; ++r)
                        link = checkRow(rows, r, link, out);
                });
        }
        for (std::thread &t : threads)
            t.join();
        for (std::vector<Finding> &part : found)
            m_findings.insert(m_findings.end(), part.begin(), part.end());
        m_link = ends.back();
    }

    static Link linkAt(const data::RowBlock &rows, int r) {
        return {rows.text(r, kHash).toLatin1(), rows.key(r)};
    }

    // A row without its seal, another program's or one whose seal was taken off.
    static Finding unsealedFinding(const data::RowBlock &rows, int r) {
        const QString name = rows.text(r, kCode);
        const QString change =
            QStringLiteral("%1 de %2 em %3")
                .arg(rows.text(r, kTable), rows.text(r, kKey), rows.text(r, kAt));
        return finding(
            {}, rows.text(r, kWindow) == QLatin1String(data::schema::kOutsideWindow)
                    ? QStringLiteral("histórico %1: alteração feita fora do Caixolo "
                                     "(%2), ainda não selada")
                          .arg(name, change)
                    : QStringLiteral("histórico %1: registro sem selo (%2)").arg(name, change));
    }

    // Checks one row; returns the link the next row starts from.
    static Link checkRow(const data::RowBlock &rows, int r, const Link &before,
                         std::vector<Finding> &out) {
        const qint64 place = rows.key(r);
        const QString name = rows.text(r, kCode);
        if (place == before.place + 2)
            out.push_back(
                finding({}, QStringLiteral("histórico %1: o registro selado nº %2, antes dele, foi "
                                           "excluído")
                                .arg(name)
                                .arg(before.place + 1)));
        else if (place > before.place + 2)
            out.push_back(finding({}, QStringLiteral("histórico %1: os registros selados nº %2 a "
                                                     "%3, antes dele, foram excluídos")
                                          .arg(name)
                                          .arg(before.place + 1)
                                          .arg(place - 1)));
        const QByteArray hash = data::history::chainHash(before.hash, rows, r, kCode);
        if (rows.isNull(r, kHash)) {
            out.push_back(unsealedFinding(rows, r));
            return {hash, place};
        }
        const Link link = linkAt(rows, r);
        // After a gap the hash cannot agree: the gap is the finding.
        if (place == before.place + 1 && hash != link.hash)
            out.push_back(finding(
                {}, QStringLiteral("histórico %1: registro alterado ou fora de ordem").arg(name)));
        return link;
    }

    const qint64 m_issued;
    Link m_link;
    std::vector<Finding> m_findings;
    QString m_error;
    std::thread m_thread; // last: starts once the rest is made
};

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
    // Inside a write transaction (an import checking what it copies) the history is not sealed
    // yet, nor seen by another connection: it is left out.
    const bool withHistory = !connection.inWriteTransaction();
    // The program's own writes are sealed first, so that none is named as unsealed.
    if (withHistory) data::history::awaitSeals();
    std::optional<ChainCheck> chain;
    if (withHistory) chain.emplace(connection.location(), data::history::lastSealed(connection));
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

    std::map<std::string, int> strangers; // ledger rows of customers that do not exist
    const data::RowBlock ledger = read(connection, "SELECT Code, CustomerID, Dated, Debit, Credit, "
                                                   "Balance FROM tblTransactions ORDER BY Code");
    for (int r = 0; r < ledger.rowCount(); ++r) {
        const std::string customer = textOf(ledger, r, 1);
        const qint64 debit = ledger.integer(r, 3), credit = ledger.integer(r, 4);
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
    for (Finding &f : auditVouchers(connection))
        out.push_back(std::move(f));
    // The program clears what it writes there before each commit: a row left in the file was
    // written by another program, whose changes then read as the program's.
    if (!withHistory) return out;
    if (!data::Connection::isServer(connection.location()) &&
        read(connection, "SELECT count(*) FROM tblHistoryContext").integer(0, 0) != 0)
        out.push_back(finding({}, QStringLiteral("histórico: tblHistoryContext tem um registro "
                                                 "gravado por outro programa; as alterações "
                                                 "ainda não seladas podem não ser do Caixolo")));
    for (Finding &f : chain->findings(connection))
        out.push_back(std::move(f));
    return out;
}

} // namespace books
