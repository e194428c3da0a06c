#include "books/BalanceCheck.h"

#include "books/CashSessionCheck.h"
#include "books/HistoryRows.h"
#include "books/TransferCheck.h"
#include "books/VoucherAudit.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/RowBlock.h"
#include "data/Schema.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace books {

namespace {

using data::Money;

bool onServer(data::Connection &connection) {
    return connection.dialect().sealsAfterCommit();
}

// The rows of a query a page at a time, in the order of a whole-number key (read as the block's
// key), so that a check holds one page of a table of any size. `select` is "<key>, <columns> FROM
// <table>"; `where` narrows it further.
template <class Each>
void forEachPage(data::Connection &connection, const QString &key, const QString &select,
                 Each &&each, int pageRows = 65536) {
    const QString sql = QStringLiteral("SELECT %1 WHERE %2 > ? ORDER BY %2 LIMIT %3")
                            .arg(select, key)
                            .arg(pageRows);
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        data::RowBlock rows;
        rows.read(connection, sql, {after}, true);
        const int n = rows.rowCount();
        if (n == 0) return;
        after = rows.key(n - 1);
        each(rows); // may take the rows
        if (n < pageRows) return;
    }
}

std::string textOf(const data::RowBlock &rows, int row, int column) {
    return std::string(rows.utf8(row, column));
}

Finding finding(const QString &customerId, const QString &what, const QString &row = {},
                std::optional<Money> stored = {}, std::optional<Money> expected = {}) {
    return {customerId, what, row, stored, expected};
}

Finding inHistory(const QString &what, Finding::Weight weight = Finding::Weight::History) {
    Finding f = finding({}, what);
    f.weight = weight;
    return f;
}

QString amountText(qint64 tenThousandths) {
    return books::amountText(Money::fromTenThousandths(tenThousandths));
}

// ---- The figures ---------------------------------------------------------------------------

struct Customer {
    std::string_view id; // the index's own copy of the code
    qint64 opening = 0;
    qint64 moved = 0; // Σ Debit − Credit of the ledger so far
    int balanceRows = 0;
    qint64 balance = 0;
    qint64 lastRunning = 0; // the running balance of the customer's last ledger row so far
    bool broken = false;    // a break in the running balances was named

    QString code() const { return QString::fromUtf8(id.data(), qsizetype(id.size())); }
};

class Books {
public:
    explicit Books(data::Connection &connection) : m_connection(connection) {}

    std::vector<Finding> check() {
        readCustomers();
        readBalances();
        readLedger();
        std::vector<Finding> running = std::move(m_out);
        m_out.clear();
        for (const Customer &c : m_customers)
            checkCustomer(c);
        // The running balances' breaks after the balances they explain.
        m_out.insert(m_out.end(), running.begin(), running.end());
        for (const auto &[customer, rows] : m_strangerRows)
            m_out.push_back(
                finding(QString::fromStdString(customer),
                        QStringLiteral("%1 lançamento(s) de um cliente que não existe").arg(rows)));
        checkOtherCustomerCodes();
        return std::move(m_out);
    }

private:
    // Rows of the other tables that carry a customer code (vouchers, interest runs, ...) whose
    // customer does not exist; the ledger's and the balances' are named as they are read.
    void checkOtherCustomerCodes() {
        for (const QString &table : data::schema::customerCodeTables()) {
            if (table == QLatin1String("tblCustomers") || table == QLatin1String("tblBalances") ||
                table == QLatin1String("tblTransactions"))
                continue;
            const auto row = m_connection.readRow(
                QStringLiteral("SELECT count(*), min(CustomerID) FROM %1 t WHERE NOT EXISTS "
                               "(SELECT 1 FROM tblCustomers c WHERE c.CustomerID = t.CustomerID)")
                    .arg(table));
            if (const qint64 rows = row->at(0).toLongLong(); rows > 0)
                m_out.push_back(
                    finding(row->at(1).toString(),
                            QStringLiteral("%1 registro(s) de %2 de um cliente que não existe")
                                .arg(rows)
                                .arg(table)));
        }
    }

    Customer *customer(const std::string &id) {
        const auto it = m_index.find(id);
        return it == m_index.end() ? nullptr : &m_customers[size_t(it->second)];
    }
    void readCustomers() {
        forEachPage(m_connection, QStringLiteral("rowid"),
                    QStringLiteral("rowid, CustomerID, OpeningBalance FROM tblCustomers"),
                    [&](const data::RowBlock &rows) {
                        for (int r = 0; r < rows.rowCount(); ++r) {
                            const auto at =
                                m_index.emplace(textOf(rows, r, 0), int(m_customers.size()));
                            Customer c;
                            c.id = at.first->first;
                            c.opening = rows.integer(r, 1);
                            c.lastRunning = c.opening;
                            m_customers.push_back(std::move(c));
                        }
                    });
    }

    void readBalances() {
        forEachPage(m_connection, QStringLiteral("rowid"),
                    QStringLiteral("rowid, CustomerID, Balance FROM tblBalances"),
                    [&](const data::RowBlock &rows) {
                        for (int r = 0; r < rows.rowCount(); ++r) {
                            Customer *c = customer(textOf(rows, r, 0));
                            if (!c) {
                                m_out.push_back(finding(
                                    rows.text(r, 0),
                                    QStringLiteral("linha de saldo de um cliente que não existe")));
                                continue;
                            }
                            ++c->balanceRows;
                            c->balance = rows.integer(r, 1);
                        }
                    });
    }

    void readLedger() {
        forEachPage(
            m_connection, QStringLiteral("Code"),
            QStringLiteral("Code, CustomerID, Debit, Credit, Balance FROM tblTransactions"),
            [&](const data::RowBlock &rows) {
                for (int r = 0; r < rows.rowCount(); ++r) {
                    const std::string id = textOf(rows, r, 0);
                    const qint64 debit = rows.integer(r, 1), credit = rows.integer(r, 2);
                    Customer *c = customer(id);
                    if (!c) {
                        ++m_strangerRows[id];
                        continue;
                    }
                    c->moved += debit - credit;
                    const qint64 running = rows.integer(r, 3);
                    const qint64 expected = c->lastRunning + debit - credit;
                    // The first break is the finding; the rows after it follow from the stored
                    // figure, so that one changed row is one finding.
                    if (running != expected && !c->broken) {
                        c->broken = true;
                        m_out.push_back(finding(
                            c->code(),
                            QStringLiteral("saldo do lançamento (Balance) não segue do anterior "
                                           "(%1 + débito %2 − crédito %3)")
                                .arg(amountText(c->lastRunning), amountText(debit),
                                     amountText(credit)),
                            QString::number(rows.key(r)), Money::fromTenThousandths(running),
                            Money::fromTenThousandths(expected)));
                    }
                    c->lastRunning = running;
                }
            });
    }

    void checkCustomer(const Customer &c) {
        if (c.balanceRows != 1) {
            m_out.push_back(
                finding(c.code(),
                        QStringLiteral("tem %1 linhas de saldo em vez de uma").arg(c.balanceRows)));
            return;
        }
        const qint64 expected = c.opening + c.moved;
        if (c.balance != expected)
            m_out.push_back(
                finding(c.code(), QStringLiteral("saldo não é a abertura mais os movimentos"), {},
                        Money::fromTenThousandths(c.balance), Money::fromTenThousandths(expected)));
    }

    data::Connection &m_connection;
    std::vector<Customer> m_customers;
    std::unordered_map<std::string, int> m_index;
    std::map<std::string, int> m_strangerRows; // ledger rows of customers that do not exist
    std::vector<Finding> m_out;
};

// ---- The history's chain -------------------------------------------------------------------

// A history row's change as the findings name it: "tblBalances de 2004002 em <local time>".
QString changeText(const data::RowBlock &rows, int r, int table, int key, int at) {
    return QStringLiteral("%1 de %2 em %3")
        .arg(rows.text(r, table), rows.text(r, key), localTime(rows.text(r, at)));
}

// The chain of hashes read in the order its rows were sealed, a page at a time; each page is
// hashed on several threads while the next one is read. A row's hash is checked against the
// previous row's stored hash and its own content, so that a break names its row.
class ChainCheck {
public:
    // byPlaces: name the places missing between sealed rows (a server, whose codes have gaps
    // of their own); a file names the codes missing instead.
    ChainCheck(data::Connection &connection, const std::vector<ChainHead> &anchors, bool byPlaces)
        : m_connection(connection), m_byPlaces(byPlaces), m_anchors(anchors) {
        std::sort(m_anchors.begin(), m_anchors.end(),
                  [](const ChainHead &a, const ChainHead &b) { return a.place < b.place; });
    }

    std::vector<Finding> run() {
        QString select = QStringLiteral("Sealed, Hash, ") +
                         QLatin1String(data::history::kHashedColumns) +
                         QStringLiteral(" FROM tblHistory");
        forEachPage(
            m_connection, QStringLiteral("Sealed"), select,
            [&](data::RowBlock &rows) { checkBlock(std::move(rows)); }, 8192);
        awaitBlock();
        checkSeal();
        checkAnchorsPast();
        return std::move(m_findings);
    }

    ChainHead head() const { return {m_link.place, m_link.hash, QDate::currentDate()}; }
    // The anchors the chain does not agree with.
    int broken() const { return m_broken; }

private:
    struct Link {
        QByteArray hash;
        qint64 place = 0;
    };
    static constexpr int kHash = 0, kCode = 1, kAt = 2, kTable = 6, kKey = 7;

    // A page being hashed, and what its parts found.
    struct Hashing {
        data::RowBlock rows;
        std::vector<std::vector<Finding>> found;
        std::vector<Link> ends;
        std::vector<std::thread> threads;
        ~Hashing() {
            for (std::thread &t : threads)
                t.join();
        }
    };

    // A page without unsealed rows is split between threads, each part starting from the
    // stored hash of the row before it; one with unsealed rows is checked in order, as each
    // such row chains on with the hash its seal would give it. The page before is awaited
    // first, whose end this one starts from.
    void checkBlock(data::RowBlock &&page) {
        awaitBlock();
        auto hashing = std::make_unique<Hashing>();
        hashing->rows = std::move(page);
        const data::RowBlock &rows = hashing->rows;
        const int n = rows.rowCount();
        bool sealed = true;
        for (int r = 0; r < n && sealed; ++r)
            sealed = !rows.isNull(r, kHash);
        const int parts = sealed ? std::clamp(int(std::thread::hardware_concurrency()), 1, 8) : 1;
        hashing->found.resize(size_t(parts));
        hashing->ends.resize(size_t(parts));
        for (int p = 0; p < parts; ++p) {
            const int from = int(qint64(n) * p / parts), to = int(qint64(n) * (p + 1) / parts);
            Link &link = hashing->ends[size_t(p)];
            link = from == 0 ? m_link : linkAt(rows, from - 1);
            hashing->threads.emplace_back(
                [this, &rows, from, to, &link, &out = hashing->found[size_t(p)]] {
                    for (int r = from; r < to; ++r)
                        link = checkRow(rows, r, link, out);
                });
        }
        m_hashing = std::move(hashing);
    }

    // The page being hashed, done: its findings, and the link the next page starts from.
    void awaitBlock() {
        if (!m_hashing) return;
        for (std::thread &t : m_hashing->threads)
            t.join();
        m_hashing->threads.clear();
        for (std::vector<Finding> &part : m_hashing->found)
            m_findings.insert(m_findings.end(), part.begin(), part.end());
        m_link = m_hashing->ends.back();
        checkAnchors(m_hashing->rows);
        m_hashing.reset();
    }

    static Link linkAt(const data::RowBlock &rows, int r) {
        return {rows.text(r, kHash).toLatin1(), rows.key(r)};
    }

    // Checks one row; returns the link the next row starts from.
    Link checkRow(const data::RowBlock &rows, int r, const Link &before,
                  std::vector<Finding> &out) const {
        const qint64 place = rows.key(r);
        const QString name = rows.text(r, kCode);
        if (m_byPlaces && place == before.place + 2)
            out.push_back(inHistory(QStringLiteral("histórico %1: o registro selado nº %2, antes "
                                                   "dele, foi excluído")
                                        .arg(name)
                                        .arg(before.place + 1)));
        else if (m_byPlaces && place > before.place + 2)
            out.push_back(inHistory(QStringLiteral("histórico %1: os registros selados nº %2 a "
                                                   "%3, antes dele, foram excluídos")
                                        .arg(name)
                                        .arg(before.place + 1)
                                        .arg(place - 1)));
        const QByteArray hash = data::history::chainHash(before.hash, rows, r, kCode);
        if (rows.isNull(r, kHash)) {
            out.push_back(inHistory(QStringLiteral("histórico %1: registro sem selo (%2)")
                                        .arg(name, changeText(rows, r, kTable, kKey, kAt))));
            return {hash, place};
        }
        const Link link = linkAt(rows, r);
        // After a gap the hash cannot agree: the gap is the finding.
        if (place == before.place + 1 && hash != link.hash)
            out.push_back(inHistory(
                QStringLiteral("histórico %1: registro alterado ou fora de ordem").arg(name)));
        return link;
    }

    // The anchors whose places are in the page.
    void checkAnchors(const data::RowBlock &rows) {
        const int n = rows.rowCount();
        for (const ChainHead &a : m_anchors) {
            if (n == 0 || a.place < rows.key(0) || a.place > rows.key(n - 1)) continue;
            int lo = 0, hi = n; // the first row at or past the anchor's place
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (rows.key(mid) < a.place)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (rows.key(lo) != a.place || rows.text(lo, kHash).toLatin1() != a.hash)
                anchorBroken(a);
        }
    }

    void anchorBroken(const ChainHead &a) {
        ++m_broken;
        m_findings.push_back(inHistory(
            QStringLiteral("histórico reescrito antes da âncora de %1: o registro selado nº %2 "
                           "não tem o hash que a âncora guardou")
                .arg(QLocale().toString(a.dated, QLocale::ShortFormat))
                .arg(a.place)));
    }

    // Anchors past the chain's end: the history was cut off after them.
    void checkAnchorsPast() {
        for (const ChainHead &a : m_anchors)
            if (a.place > m_link.place) {
                ++m_broken;
                m_findings.push_back(inHistory(
                    QStringLiteral("histórico cortado: a âncora de %1 guarda o registro selado "
                                   "nº %2, e o histórico termina no nº %3")
                        .arg(QLocale().toString(a.dated, QLocale::ShortFormat))
                        .arg(a.place)
                        .arg(m_link.place)));
            }
    }

    // The seal row keeps the place and hash of the last row sealed.
    void checkSeal() {
        const auto seal = m_connection.readRow(
            QStringLiteral("SELECT Sealed, Hash, (SELECT count(*) FROM tblHistorySeal) FROM "
                           "tblHistorySeal"));
        if (!seal) {
            if (m_link.place > 0)
                m_findings.push_back(
                    inHistory(QStringLiteral("histórico: tblHistorySeal está vazio, ao lado de %1 "
                                             "registros selados")
                                  .arg(m_link.place)));
            return;
        }
        const qint64 issued = (*seal)[0].toLongLong();
        const QByteArray hash = (*seal)[1].toString().toLatin1();
        if (m_byPlaces && issued == m_link.place + 1)
            m_findings.push_back(inHistory(
                QStringLiteral("histórico: o registro selado nº %1, o último, foi excluído")
                    .arg(issued)));
        else if (m_byPlaces && issued > m_link.place)
            m_findings.push_back(inHistory(QStringLiteral("histórico: os registros selados nº %1 "
                                                          "a %2, os últimos, foram excluídos")
                                               .arg(m_link.place + 1)
                                               .arg(issued)));
        else if (issued < m_link.place)
            m_findings.push_back(
                inHistory(QStringLiteral("histórico: tblHistorySeal foi alterado: guarda o nº "
                                         "%1, e o último registro selado é o nº %2")
                              .arg(issued)
                              .arg(m_link.place)));
        // A break in the chain already tells why the last hash is another.
        else if (issued == m_link.place && hash != m_link.hash && m_findings.empty())
            m_findings.push_back(inHistory(
                QStringLiteral("histórico: tblHistorySeal foi alterado: o seu hash não é o do "
                               "último registro selado, o nº %1")
                    .arg(issued)));
    }

    data::Connection &m_connection;
    const bool m_byPlaces;
    std::vector<ChainHead> m_anchors;
    Link m_link;
    int m_broken = 0;
    std::vector<Finding> m_findings;
    std::unique_ptr<Hashing> m_hashing; // the page hashed while the next is read
};

// ---- The history's rows --------------------------------------------------------------------

// The codes a file gave out to history rows that are not there: deleted rows, the last ones
// too (sqlite_sequence keeps the last code given).
void findDeletedCodes(data::Connection &connection, std::vector<Finding> &out) {
    const auto given = connection.readRow(
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'tblHistory'"));
    const qint64 last = given ? (*given)[0].toLongLong() : 0;
    // As many distinct codes as were given, from 1 to the last: none is missing.
    const auto codes =
        connection.readRow(QStringLiteral("SELECT count(*), min(Code), max(Code) FROM tblHistory"));
    if ((*codes)[0].toLongLong() == last &&
        (last == 0 || ((*codes)[1].toLongLong() == 1 && (*codes)[2].toLongLong() == last)))
        return;
    data::RowBlock gaps;
    // Each code followed by a missing one, and where the next present one is.
    gaps.read(
        connection,
        QStringLiteral("SELECT 0, 1, (SELECT min(Code) FROM tblHistory) WHERE NOT EXISTS "
                       "(SELECT 1 FROM tblHistory WHERE Code = 1) AND ? > 0 UNION ALL "
                       "SELECT h.Code, h.Code + 1, (SELECT min(n.Code) FROM tblHistory n "
                       "WHERE n.Code > h.Code) FROM tblHistory h WHERE h.Code < ? AND NOT "
                       "EXISTS (SELECT 1 FROM tblHistory WHERE Code = h.Code + 1) LIMIT 1000"),
        {last, last});
    for (int r = 0; r < gaps.rowCount(); ++r) {
        const qint64 from = gaps.integer(r, 1);
        const bool end = gaps.isNull(r, 2);
        const qint64 to = end ? last : gaps.integer(r, 2) - 1;
        if (to < from) continue;
        const QString codes =
            from == to
                ? QStringLiteral("o registro nº %1 foi excluído").arg(from)
                : QStringLiteral("os registros nº %1 a %2 foram excluídos").arg(from).arg(to);
        out.push_back(inHistory(end ? QStringLiteral("histórico cortado no fim: %1").arg(codes)
                                    : QStringLiteral("histórico: %1").arg(codes)));
    }
}

// The rows without a seal that no other finding names. A server's program seals its rows just
// after their commit: one of those made in the last minute may be on its way to its seal.
void findUnsealed(data::Connection &connection, std::vector<Finding> &out) {
    const QString recent = onServer(connection)
                               ? QDateTime::currentDateTimeUtc().addSecs(-60).toString(
                                     QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'"))
                               : QStringLiteral("9");
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT Code, At, TableName, RowKey FROM tblHistory WHERE Sealed IS "
                             "NULL AND WindowName <> ? AND (At IS NULL OR At < ?) ORDER BY Code "
                             "LIMIT 1000"),
              {QString::fromLatin1(data::schema::kOutsideWindow), recent});
    for (int r = 0; r < rows.rowCount(); ++r)
        out.push_back(inHistory(QStringLiteral("histórico %1: registro sem selo (%2)")
                                    .arg(rows.text(r, 0), changeText(rows, r, 2, 3, 1))));
}

// Every change another program made, named until acknowledged; once acknowledged, who did it,
// when and why, from the acknowledgement's own history row.
void findOutsideChanges(data::Connection &connection, std::vector<Finding> &out) {
    std::unordered_map<qint64, QString> acknowledged;
    data::RowBlock acks;
    acks.read(connection, QStringLiteral("SELECT Code, HistoryCode, Reason FROM tblHistoryAcks"),
              {});
    if (acks.rowCount() > 0) {
        std::unordered_map<qint64, int> byAck;
        for (int r = 0; r < acks.rowCount(); ++r)
            byAck.emplace(acks.integer(r, 0), r);
        data::RowBlock made;
        made.read(connection,
                  QStringLiteral("SELECT RowKey, Who, At FROM tblHistory WHERE TableName = "
                                 "'tblHistoryAcks' AND Before IS NULL"),
                  {});
        for (int r = 0; r < made.rowCount(); ++r) {
            const auto it = byAck.find(made.text(r, 0).toLongLong());
            if (it == byAck.end()) continue;
            acknowledged[acks.integer(it->second, 1)] =
                QStringLiteral("reconhecida por %1 em %2: %3")
                    .arg(made.text(r, 1), localTime(made.text(r, 2)), acks.text(it->second, 2));
        }
    }
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT Code, At, TableName, RowKey, CustomerID, Sealed FROM "
                             "tblHistory WHERE WindowName = ? ORDER BY Code LIMIT 1001"),
              {QString::fromLatin1(data::schema::kOutsideWindow)});
    if (rows.rowCount() > 1000)
        out.push_back(inHistory(QStringLiteral("histórico: mais de 1000 alterações feitas fora do "
                                               "Caixolo; só as primeiras são nomeadas"),
                                Finding::Weight::Outside));
    for (int r = 0; r < std::min(rows.rowCount(), 1000); ++r) {
        const auto ack = acknowledged.find(rows.integer(r, 0));
        const QString change = changeText(rows, r, 2, 3, 1);
        Finding f = inHistory(
            QStringLiteral("histórico %1: alteração feita fora do Caixolo (%2), %3")
                .arg(rows.text(r, 0), change,
                     ack != acknowledged.end() ? ack->second
                     : rows.isNull(r, 5)       ? QStringLiteral("ainda não selada")
                                               : QStringLiteral("não reconhecida")),
            ack != acknowledged.end() ? Finding::Weight::Acknowledged : Finding::Weight::Outside);
        f.customerId = rows.text(r, 4);
        out.push_back(std::move(f));
    }
}

// The windows the program records its changes in (none for a write outside any window's handler).
bool isProgramWindow(const QString &window) {
    static const QStringList windows = {QString(),
                                        QLatin1String(data::schema::kProgramWindow),
                                        QLatin1String(data::schema::kOutsideWindow),
                                        QStringLiteral("Main"),
                                        QStringLiteral("frmCustomers"),
                                        QStringLiteral("frmDeposits"),
                                        QStringLiteral("frmWithdrawal"),
                                        QStringLiteral("frmTransactions"),
                                        QStringLiteral("frmTransaction"),
                                        QStringLiteral("frmAccTypes"),
                                        QStringLiteral("frmInterest"),
                                        QStringLiteral("frmHistory"),
                                        QStringLiteral("frmBalanceCheck"),
                                        QStringLiteral("frmTransfer"),
                                        QStringLiteral("frmReverseTransfer"),
                                        QStringLiteral("frmCashOpen"),
                                        QStringLiteral("frmCashClose")};
    return windows.contains(window);
}

// History rows whose window is none of the program's: written by another program that filled
// the file's context itself.
void findForeignWindows(data::Connection &connection, std::vector<Finding> &out) {
    data::RowBlock windows;
    windows.read(connection,
                 QStringLiteral("SELECT WindowName, count(*), min(Code) FROM tblHistory GROUP BY "
                                "WindowName ORDER BY WindowName"),
                 {});
    for (int r = 0; r < windows.rowCount(); ++r)
        if (!isProgramWindow(windows.text(r, 0)))
            out.push_back(inHistory(
                QStringLiteral("histórico: %1 registro(s) na janela \"%2\", que não é do Caixolo "
                               "(o primeiro: nº %3)")
                    .arg(windows.integer(r, 1))
                    .arg(windows.text(r, 0), windows.text(r, 2))));
}

// ---- The replay ----------------------------------------------------------------------------

// The names of the fields in which two rows' JSON differ (the ledger's running balance left out).
QStringList differingFields(const data::Table &t, const QString &a, const QString &b) {
    const QJsonObject x = QJsonDocument::fromJson(a.toUtf8()).object();
    const QJsonObject y = QJsonDocument::fromJson(b.toUtf8()).object();
    QStringList fields;
    for (const data::Column &c : t.columns)
        if (x.value(c.name) != y.value(c.name) &&
            !(t.name == QLatin1String("tblTransactions") && c.name == QLatin1String("Balance")))
            fields << c.name;
    return fields;
}

// The ledger's running balance moves without history rows of its own: left out where a ledger
// row is compared with its history.
constexpr std::string_view kRunningBalance = ",\"Balance\":";

// A row's JSON as compared: whole, or without the running balance.
std::pair<std::string_view, std::string_view> compared(std::string_view json, bool derived) {
    const size_t at = derived ? json.find(kRunningBalance) : std::string_view::npos;
    if (at == std::string_view::npos) return {json, {}};
    const size_t end = json.find_first_of(",}", at + kRunningBalance.size());
    return {json.substr(0, at),
            end == std::string_view::npos ? std::string_view() : json.substr(end)};
}

using Json = std::optional<std::string_view>;

// Two rows' JSON as the triggers write them hold the same row (none and none too).
bool sameRow(Json a, Json b, bool derived) {
    if (!a || !b) return !a && !b;
    return compared(*a, derived) == compared(*b, derived);
}

// The key a row's JSON holds: its first field as the triggers write it, else the key's field
// wherever it is; none when there is none (or no JSON).
std::optional<std::string> keyOf(std::string_view json, const std::string &prefix,
                                 const QString &key) {
    if (json.starts_with(prefix)) {
        const std::string_view value = json.substr(prefix.size());
        if (value.starts_with('"')) {
            const size_t end = value.find_first_of("\"\\", 1);
            if (end != std::string_view::npos && value[end] == '"')
                return std::string(value.substr(1, end - 1));
        } else if (const size_t end = value.find_first_of(",}"); end != std::string_view::npos) {
            if (value.substr(0, end) == "null") return std::nullopt;
            return std::string(value.substr(0, end));
        }
    }
    const QJsonValue value =
        QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())))
            .object()
            .value(key);
    if (value.isString()) return value.toString().toStdString();
    if (value.isDouble())
        return (value.toDouble() == double(value.toInteger()) ? QString::number(value.toInteger())
                                                              : QString::number(value.toDouble()))
            .toStdString();
    return std::nullopt;
}

// Each recorded table replayed from its history: the row at each key equals the After of the
// newest history row for that key, and every history row's Before equals the After of the one
// before it for the key. A history row that renames a row (its Before's key is not its own)
// leaves the old key empty and starts the new one.
//
// The history is read in the order of its index by table, key and code, a page at a time, and
// each key's rows are looked up in batches; a key renamed away (rare) is replayed again once
// every rename is known, and the rows no history row names are found by count.
class Replay {
public:
    Replay(data::Connection &connection, const data::Table &t)
        : m_connection(connection), m_table(t), m_key(t.columns.front().name),
          m_prefix(QStringLiteral("{\"%1\":").arg(m_key).toStdString()),
          m_derived(t.name == QLatin1String("tblTransactions")),
          m_numeric(t.columns.front().type == data::ColumnType::AutoNumber ||
                    t.columns.front().type == data::ColumnType::Whole) {}

    void run(std::vector<Finding> &out) {
        walk();
        readUnkeyed();
        for (const auto &renamed : m_renamed)
            if (renamed.first) replayAgain(*renamed.first);
        replayUnkeyed();
        findRowsWithoutHistory();
        std::erase_if(m_found, [&](const Found &f) {
            return f.event >= kNamed || (f.fromWalk && f.key && m_renamed.count(f.key) > 0);
        });
        for (Found &f : m_found)
            out.push_back(std::move(f.finding));
        if (m_events > kNamed)
            out.push_back(inHistory(
                QStringLiteral("%1: mais linhas diferem do histórico (só as primeiras 1000 foram "
                               "nomeadas)")
                    .arg(m_table.name)));
    }

private:
    static constexpr int kNamed = 1000;
    static constexpr int kBatch = 512;
    static constexpr int kPageRows = 16384;
    static constexpr qint64 kRowCode = std::numeric_limits<qint64>::max();
    using Key = std::optional<std::string>;

    struct Found {
        Key key;
        int event;
        bool fromWalk;
        Finding finding;
    };
    // A history row's Before read under a key other than its own.
    struct Renamed {
        qint64 code;
        std::string before;
    };

    // One key's events in the order of their codes, then its rows: each event's Before against
    // the After of the one before it, each row against the last After. The findings of the last
    // event wait for the end, which tells whether a row came after it.
    class Chain {
    public:
        Chain(Replay &replay, Key key, bool fromWalk)
            : m_replay(&replay), m_key(std::move(key)), m_fromWalk(fromWalk) {}

        const Key &key() const { return m_key; }

        void event(qint64 code, Json before, Json after) {
            settle();
            m_last = {code, after.has_value()};
            if (!sameRow(before, previous(), m_replay->m_derived)) {
                m_lastEvent = m_replay->m_events++;
                m_lastDiffers = true;
                m_lastBefore = before ? QString::fromUtf8(before->data(), qsizetype(before->size()))
                                      : QString();
                m_lastPrevious = previousText();
            }
            m_previousCode = code;
            m_hasPrevious = after.has_value();
            if (after) m_previous.assign(*after);
        }

        void row(std::string_view json) {
            settle();
            if (!sameRow(json, previous(), m_replay->m_derived)) {
                const int event = m_replay->m_events++;
                const QString history = previousText();
                const QString now = QString::fromUtf8(json.data(), qsizetype(json.size()));
                m_replay->found(m_key, event, m_fromWalk,
                                history.isEmpty()
                                    ? QStringLiteral("%1: linha sem histórico").arg(at())
                                    : QStringLiteral("%1: difere do seu histórico (registro nº "
                                                     "%2) em %3")
                                          .arg(at(), codeText(),
                                               differingFields(m_replay->m_table, history, now)
                                                   .join(QStringLiteral(", "))));
            }
            m_previousCode = kRowCode;
            m_hasPrevious = false;
        }

        // The key's events are all told.
        void end() {
            if (m_last && m_last->second) {
                if (!m_lastDiffers) m_lastEvent = m_replay->m_events++;
                m_replay->found(
                    m_key, m_lastEvent, m_fromWalk,
                    QStringLiteral("%1: linha excluída sem histórico (o último registro é o nº %2)")
                        .arg(at())
                        .arg(m_last->first));
            }
            settle();
        }

    private:
        Json previous() const { return m_hasPrevious ? Json(m_previous) : Json(); }
        QString previousText() const {
            return m_hasPrevious ? QString::fromStdString(m_previous) : QString();
        }
        QString codeText() const {
            return m_previousCode ? QString::number(*m_previousCode) : QString();
        }
        QString at() const {
            return QStringLiteral("%1 %2").arg(m_replay->m_table.name,
                                               m_key ? QString::fromStdString(*m_key) : QString());
        }

        // The last event's findings, now that another event or a row follows it (or none does).
        void settle() {
            if (m_last && m_lastDiffers) {
                const QString &history = m_lastPrevious, &now = m_lastBefore;
                const QString code = QString::number(m_last->first);
                const QString previousCode = m_previousCodeOfLast;
                if (history.isEmpty() && !now.isEmpty())
                    m_replay->found(m_key, m_lastEvent, m_fromWalk,
                                    QStringLiteral("histórico %1: %2 muda uma linha que o "
                                                   "histórico não tem")
                                        .arg(code, at()));
                else if (now.isEmpty() && !history.isEmpty())
                    m_replay->found(m_key, m_lastEvent, m_fromWalk,
                                    QStringLiteral("histórico %1: %2 acrescenta uma linha que o "
                                                   "histórico já tem (registro nº %3)")
                                        .arg(code, at(), previousCode));
                else if (!now.isEmpty())
                    m_replay->found(m_key, m_lastEvent, m_fromWalk,
                                    QStringLiteral("histórico %1: %2 não parte do registro nº %3: "
                                                   "alterada sem histórico entre os dois, em %4")
                                        .arg(code, at(), previousCode,
                                             differingFields(m_replay->m_table, history, now)
                                                 .join(QStringLiteral(", "))));
            }
            m_last.reset();
            m_lastDiffers = false;
            m_previousCodeOfLast = codeText();
        }

        Replay *m_replay;
        Key m_key;
        bool m_fromWalk;
        std::string m_previous; // the After of the event before, when m_hasPrevious
        bool m_hasPrevious = false;
        std::optional<qint64> m_previousCode;
        // The last event so far (its code, whether it has an After), and what its findings need.
        std::optional<std::pair<qint64, bool>> m_last;
        bool m_lastDiffers = false;
        int m_lastEvent = 0;
        QString m_lastBefore, m_lastPrevious, m_previousCodeOfLast;
    };

    void found(const Key &key, int event, bool fromWalk, const QString &what) {
        m_found.push_back({key, event, fromWalk, inHistory(what)});
    }

    // A history row's events: under its own key (given to `own`), and its Before under the key
    // it names when that is another (kept for later).
    template <class Own>
    void events(const Key &rowKey, qint64 code, Json before, Json after, bool keepRenames,
                Own &&own) {
        if (!before) {
            if (after) own(code, Json(), after);
            return;
        }
        Key key = keyOf(*before, m_prefix, m_key);
        if (rowKey && key && *key == *rowKey) {
            own(code, before, after);
            return;
        }
        const bool renamed = rowKey && key;
        if (keepRenames) m_renamed[std::move(key)].push_back({code, std::string(*before)});
        if (after && renamed) own(code, Json(), after);
    }

    static Json json(const data::RowBlock &rows, int r, int column) {
        return rows.isNull(r, column) ? Json() : Json(rows.utf8(r, column));
    }

    // The history by key and code; the keys' rows are looked up a batch of keys at a time.
    void walk() {
        const QString select = QStringLiteral(
            "SELECT RowKey, Code, Before, After FROM tblHistory WHERE TableName = ? AND RowKey IS "
            "NOT NULL%1 ORDER BY RowKey, Code LIMIT %2");
        const QString first = select.arg(QString()).arg(kPageRows);
        const QString next =
            select.arg(QStringLiteral(" AND (RowKey, Code) > (?, ?)")).arg(kPageRows);
        std::optional<Chain> chain;
        QVariantList after;
        for (;;) {
            data::RowBlock rows;
            rows.read(m_connection, after.isEmpty() ? first : next,
                      QVariantList{m_table.name} + after, false);
            const int n = rows.rowCount();
            for (int r = 0; r < n && m_events <= kNamed; ++r) {
                const std::string_view rowKey = rows.utf8(r, 0);
                if (!chain || *chain->key() != rowKey) {
                    if (chain) awaitRows(std::move(*chain));
                    chain.emplace(*this, std::string(rowKey), true);
                }
                events(chain->key(), rows.integer(r, 1), json(rows, r, 2), json(rows, r, 3), true,
                       [&](qint64 code, Json b, Json a) { chain->event(code, b, a); });
            }
            if (n < kPageRows || m_events > kNamed) break;
            after = {rows.text(n - 1, 0), rows.integer(n - 1, 1)};
        }
        if (chain) awaitRows(std::move(*chain));
        lookUpRows();
    }

    void awaitRows(Chain &&chain) {
        m_awaiting.push_back(std::move(chain));
        if (m_awaiting.size() >= size_t(kBatch)) lookUpRows();
    }

    // The rows of the waiting keys, each after its key's events.
    void lookUpRows() {
        std::vector<std::string> keys;
        for (const Chain &c : m_awaiting)
            keys.push_back(*c.key());
        const data::RowBlock rows = rowsOf(keys);
        std::unordered_map<std::string_view, std::vector<int>> byKey;
        for (int r = 0; r < rows.rowCount(); ++r)
            byKey[rows.utf8(r, 0)].push_back(r);
        for (Chain &c : m_awaiting) {
            if (const auto it = byKey.find(*c.key()); it != byKey.end())
                for (const int r : it->second) {
                    c.row(rows.utf8(r, 1));
                    ++m_matched;
                }
            c.end();
        }
        m_awaiting.clear();
    }

    // The table's rows at those keys (a key as text, the row's JSON), in the order they were
    // written.
    data::RowBlock rowsOf(const std::vector<std::string> &keys) {
        QVariantList values;
        for (const std::string &key : keys) {
            if (!m_numeric) {
                values << QString::fromStdString(key);
                continue;
            }
            // A whole number's text as the database writes it; any other names no row.
            qint64 value = 0;
            const auto [end, failed] = std::from_chars(key.data(), key.data() + key.size(), value);
            if (failed == std::errc() && end == key.data() + key.size() &&
                std::to_string(value) == key)
                values << value;
        }
        data::RowBlock rows;
        if (values.isEmpty()) return rows;
        QStringList marks;
        for (int i = 0; i < kBatch; ++i)
            marks << QStringLiteral("?");
        while (values.size() < kBatch)
            values << values.back();
        rows.read(m_connection,
                  QStringLiteral("SELECT CAST(r.%1 AS TEXT), %2 FROM %3 r WHERE r.%1 IN (%4) "
                                 "ORDER BY r.rowid")
                      .arg(m_key,
                           data::schema::rowJsonSql(m_connection, m_table, QStringLiteral("r")),
                           m_table.name, marks.join(u',')),
                  values, false);
        return rows;
    }

    // The history rows without a key; what they rename is known after them.
    void readUnkeyed() {
        data::RowBlock rows;
        rows.read(m_connection,
                  QStringLiteral("SELECT Code, Before, After FROM tblHistory WHERE TableName = ? "
                                 "AND RowKey IS NULL ORDER BY Code"),
                  {m_table.name}, false);
        for (int r = 0; r < rows.rowCount(); ++r)
            events(Key(), rows.integer(r, 0), json(rows, r, 1), json(rows, r, 2), true,
                   [&](qint64 code, Json, Json a) {
                       m_unkeyed.push_back({code, std::string(*a)});
                   });
    }

    // A key some history row renamed away: its own events and the Befores read under it, by
    // code, then its rows.
    void replayAgain(const std::string &key) {
        Chain chain(*this, key, false);
        const std::vector<Renamed> renamed = renamedTo(key);
        size_t next = 0;
        const auto renamedBefore = [&](qint64 code) {
            for (; next < renamed.size() && renamed[next].code < code; ++next)
                chain.event(renamed[next].code, renamed[next].before, Json());
        };
        data::RowBlock rows;
        rows.read(m_connection,
                  QStringLiteral("SELECT Code, Before, After FROM tblHistory WHERE TableName = ? "
                                 "AND RowKey = ? ORDER BY Code"),
                  {m_table.name, QString::fromStdString(key)}, false);
        for (int r = 0; r < rows.rowCount(); ++r)
            events(key, rows.integer(r, 0), json(rows, r, 1), json(rows, r, 2), false,
                   [&](qint64 code, Json b, Json a) {
                       renamedBefore(code);
                       chain.event(code, b, a);
                   });
        renamedBefore(kRowCode);
        const data::RowBlock found = rowsOf({key});
        for (int r = 0; r < found.rowCount(); ++r)
            chain.row(found.utf8(r, 1));
        chain.end();
    }

    std::vector<Renamed> renamedTo(const Key &key) const {
        const auto it = m_renamed.find(key);
        std::vector<Renamed> renamed = it == m_renamed.end() ? std::vector<Renamed>() : it->second;
        std::sort(renamed.begin(), renamed.end(),
                  [](const Renamed &a, const Renamed &b) { return a.code < b.code; });
        return renamed;
    }

    // The events without a key, and the rows without one.
    void replayUnkeyed() {
        const std::vector<Renamed> renamed = renamedTo(Key());
        if (renamed.empty() && m_unkeyed.empty()) {
            if (!m_connection.readRow(
                    QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL").arg(m_table.name, m_key)))
                return;
        }
        Chain chain(*this, Key(), false);
        std::vector<std::pair<qint64, int>> order; // code, and which: -1 - i unkeyed, i renamed
        for (size_t i = 0; i < renamed.size(); ++i)
            order.push_back({renamed[i].code, int(i)});
        for (size_t i = 0; i < m_unkeyed.size(); ++i)
            order.push_back({m_unkeyed[i].code, -1 - int(i)});
        std::sort(order.begin(), order.end());
        for (const auto &[code, which] : order)
            if (which >= 0)
                chain.event(code, renamed[size_t(which)].before, Json());
            else
                chain.event(code, Json(), m_unkeyed[size_t(-1 - which)].before);
        data::RowBlock rows;
        rows.read(m_connection,
                  QStringLiteral("SELECT %1 FROM %2 r WHERE r.%3 IS NULL ORDER BY r.rowid")
                      .arg(data::schema::rowJsonSql(m_connection, m_table, QStringLiteral("r")),
                           m_table.name, m_key),
                  {}, false);
        for (int r = 0; r < rows.rowCount(); ++r)
            chain.row(rows.utf8(r, 0));
        chain.end();
    }

    // The rows whose key no history row names: when the rows the walk met are not all of them.
    void findRowsWithoutHistory() {
        if (m_events > kNamed) return;
        const auto rows =
            m_connection.readRow(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IS NOT NULL")
                                     .arg(m_table.name, m_key));
        if (rows->at(0).toLongLong() == m_matched) return;
        data::RowBlock without;
        without.read(m_connection,
                     QStringLiteral("SELECT CAST(r.%1 AS TEXT), %2 FROM %3 r WHERE r.%1 IS NOT "
                                    "NULL AND NOT EXISTS (SELECT 1 FROM tblHistory h WHERE "
                                    "h.TableName = ? AND h.RowKey = CAST(r.%1 AS TEXT)) ORDER BY "
                                    "r.rowid LIMIT %4")
                         .arg(m_key,
                              data::schema::rowJsonSql(m_connection, m_table, QStringLiteral("r")),
                              m_table.name)
                         .arg(kNamed + 1),
                     {m_table.name}, false);
        for (int r = 0; r < without.rowCount(); ++r) {
            Key key = std::string(without.utf8(r, 0));
            if (m_renamed.count(key) > 0) continue; // replayed again with its renames
            Chain chain(*this, std::move(key), false);
            chain.row(without.utf8(r, 1));
            chain.end();
        }
    }

    data::Connection &m_connection;
    const data::Table &m_table;
    const QString m_key;
    const std::string m_prefix; // how the triggers' JSON starts: the key's field
    const bool m_derived;       // the ledger, whose running balance is left out
    const bool m_numeric;       // a whole-number key
    int m_events = 0;           // events that differ, so far
    qint64 m_matched = 0;       // rows the walk met
    std::vector<Chain> m_awaiting;
    std::map<Key, std::vector<Renamed>> m_renamed;
    std::vector<Renamed> m_unkeyed; // the events without a key: their code and After
    std::vector<Found> m_found;
};

// ---- The parts ----------------------------------------------------------------------------

// The check's parts, each a read that gives its findings, run one after the other on the
// caller's connection or at once on several connections to a file that all see one moment. The
// findings come in the order the parts were added, whatever order they ran in.
class Parts {
public:
    using Part = std::function<std::vector<Finding>(data::Connection &)>;

    // `share`: the part's rough share of the work, so that the longest start first.
    void add(int share, Part part) { m_parts.push_back({share, std::move(part)}); }

    // One after the other on the connection, in the read under way there.
    std::vector<Finding> runHere(data::Connection &connection) {
        for (Entry &part : m_parts)
            m_found.push_back(part.run(connection));
        return findings();
    }

    // On the file's connection and on `readers` connections of their own, each opened and used
    // on a thread of its own. Their reads all begin between two looks at the file's data
    // version, and begin again when another connection committed in between; when the moment
    // is not caught after a few tries, or no reader opens, the parts run on the file's
    // connection alone. Throws data::DatabaseError.
    std::vector<Finding> runApart(data::Connection &connection, int readers) {
        std::shared_ptr<data::Connection> probe;
        try {
            probe = data::Connection::openToRead(connection.location());
        } catch (const data::Error &) {
            const data::Connection::ReadSnapshot moment(connection);
            return runHere(connection);
        }
        m_found.resize(m_parts.size());
        for (size_t i = 0; i < m_parts.size(); ++i)
            m_order.push_back(i);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](size_t a, size_t b) { return m_parts[a].share > m_parts[b].share; });
        m_present = readers;
        std::vector<std::thread> threads;
        for (int i = 0; i < readers; ++i)
            threads.emplace_back([this, location = connection.location()] { reader(location); });
        try {
            std::optional<data::Connection::ReadSnapshot> moment;
            QVariant before = dataVersion(*probe);
            for (int round = 1;; ++round) {
                moment.emplace(connection);
                begin(connection);
                awaitReaders();
                const QVariant after = dataVersion(*probe);
                if (after == before) {
                    decide(round, Verdict::Go);
                    break;
                }
                moment.reset();
                if (round == kRounds) {
                    decide(round, Verdict::Alone);
                    moment.emplace(connection);
                    break;
                }
                before = after; // taken before the readers begin again
                decide(round, Verdict::Again);
            }
            runParts(connection);
        } catch (...) {
            fail(std::current_exception());
        }
        for (std::thread &t : threads)
            t.join();
        if (m_failure) std::rethrow_exception(m_failure);
        return findings();
    }

private:
    static constexpr int kRounds = 3;
    enum class Verdict { Go, Again, Alone };
    struct Entry {
        int share;
        Part run;
    };

    static QVariant dataVersion(data::Connection &probe) {
        return probe.readRow(QStringLiteral("PRAGMA data_version"))->at(0);
    }
    // A file's read takes its moment at its first statement.
    static void begin(data::Connection &connection) {
        connection.readRow(QStringLiteral("SELECT count(*) FROM tblHistorySeal"));
    }

    void reader(const QString &location) {
        std::shared_ptr<data::Connection> connection;
        try {
            connection = data::Connection::openToRead(location);
            connection->readRow(QStringLiteral("PRAGMA cache_size=-4096"));
        } catch (const data::Error &) {
            leave(); // the others run the parts
            return;
        }
        for (int round = 1;; ++round) {
            std::optional<data::Connection::ReadSnapshot> moment;
            try {
                moment.emplace(*connection);
                begin(*connection);
            } catch (const data::Error &) {
                leave();
                return;
            }
            Verdict verdict;
            {
                std::unique_lock lock(m_mutex);
                ++m_ready;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_decided >= round; });
                verdict = m_verdict;
            }
            if (verdict == Verdict::Again) continue;
            if (verdict == Verdict::Go) {
                try {
                    runParts(*connection);
                } catch (...) {
                    fail(std::current_exception());
                }
            }
            return;
        }
    }

    void leave() {
        const std::lock_guard lock(m_mutex);
        --m_present;
        m_changed.notify_all();
    }

    // Every reader still there has begun its read of the round.
    void awaitReaders() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ready >= m_present; });
    }

    void decide(int round, Verdict verdict) {
        const std::lock_guard lock(m_mutex);
        m_verdict = verdict;
        m_decided = round;
        m_ready = 0;
        m_changed.notify_all();
    }

    // The first failure is thrown once every thread has stopped.
    void fail(std::exception_ptr failure) {
        const std::lock_guard lock(m_mutex);
        if (!m_failure) m_failure = std::move(failure);
        m_stop = true;
        if (m_decided < std::numeric_limits<int>::max()) {
            m_decided = std::numeric_limits<int>::max();
            if (m_verdict != Verdict::Go) m_verdict = Verdict::Alone;
        }
        m_changed.notify_all();
    }

    // Takes the parts not yet started, the longest first.
    void runParts(data::Connection &connection) {
        for (;;) {
            size_t part;
            {
                const std::lock_guard lock(m_mutex);
                if (m_stop || m_next == m_order.size()) return;
                part = m_order[m_next++];
            }
            std::vector<Finding> found = m_parts[part].run(connection);
            const std::lock_guard lock(m_mutex);
            m_found[part] = std::move(found);
        }
    }

    std::vector<Finding> findings() {
        std::vector<Finding> out;
        for (std::vector<Finding> &part : m_found)
            out.insert(out.end(), std::make_move_iterator(part.begin()),
                       std::make_move_iterator(part.end()));
        return out;
    }

    std::vector<Entry> m_parts;
    std::vector<size_t> m_order; // the parts by share, the longest first
    std::vector<std::vector<Finding>> m_found;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_present = 0; // the readers taking part
    int m_ready = 0;   // of those, the ones whose read of the round has begun
    int m_decided = 0; // the last round decided
    Verdict m_verdict = Verdict::Go;
    bool m_stop = false;
    size_t m_next = 0;
    std::exception_ptr m_failure;
};

} // namespace

QString Finding::toLine() const {
    QString line = customerId.isEmpty() || weight != Weight::Books
                       ? what
                       : QStringLiteral("cliente %1: %2").arg(customerId, what);
    if (!row.isEmpty()) line += QStringLiteral(" (lançamento %1)").arg(row);
    if (stored && expected)
        line += QStringLiteral(": gravado %1, esperado %2")
                    .arg(books::amountText(*stored), books::amountText(*expected));
    return line;
}

QString amountText(const data::Money &amount) {
    return amount.toString(QLocale());
}

QString dayText(const QString &stored) {
    const QLocale locale;
    const QDate day = QDate::fromString(stored, Qt::ISODate);
    if (!day.isValid() || locale.language() == QLocale::C) return stored;
    return locale.toString(day, QLocale::ShortFormat);
}

QString figureText(const std::optional<data::Money> &figure) {
    return figure ? figure->toString() : QString();
}

QString headText(const ChainHead &head) {
    return QStringLiteral("Cabeça do histórico em %1: registro selado nº %2, hash %3")
        .arg(QLocale().toString(head.dated, QLocale::ShortFormat))
        .arg(head.place)
        .arg(head.hash.isEmpty() ? QStringLiteral("(nenhum)") : QString::fromLatin1(head.hash));
}

QString anchorsText(const CheckResult &result) {
    if (result.anchors == 0)
        return QStringLiteral("Nenhuma âncora encontrada para conferir o histórico.");
    if (result.anchorsBroken == 0)
        return QStringLiteral("O histórico confere com as %1 âncora(s) encontradas.")
            .arg(result.anchors);
    return QStringLiteral("O histórico não confere com %1 das %2 âncora(s) encontradas.")
        .arg(result.anchorsBroken)
        .arg(result.anchors);
}

bool CheckResult::disagrees() const {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding &f) { return f.disagrees(); });
}

CheckResult checkBooks(data::Connection &connection, const std::vector<ChainHead> &anchors) {
    // Inside a write transaction (an import checking what it copies) the history is not sealed
    // yet: it is left out.
    const bool withHistory = !connection.inWriteTransaction();
    // The program's own writes are sealed first, so that none is named as unsealed.
    if (withHistory) data::history::awaitSeals();
    const bool server = onServer(connection);
    // A part that appends its findings to a list.
    const auto appending = [](auto find) {
        return [find](data::Connection &c) {
            std::vector<Finding> out;
            find(c, out);
            return out;
        };
    };
    CheckResult result;
    Parts parts;
    parts.add(3, [](data::Connection &c) { return Books(c).check(); });
    parts.add(3, [](data::Connection &c) { return auditVouchers(c); });
    parts.add(1, appending(checkTransfers));
    parts.add(1, appending(checkCashSessions));
    if (withHistory) {
        parts.add(4, [&](data::Connection &c) {
            ChainCheck chain(c, anchors, server);
            std::vector<Finding> found = chain.run();
            result.head = chain.head();
            result.anchorsBroken = chain.broken();
            return found;
        });
        if (!server) parts.add(1, appending(findDeletedCodes));
        for (const data::Table *t : data::schema::recordedTables())
            parts.add(2, appending([t](data::Connection &c, std::vector<Finding> &out) {
                          Replay(c, *t).run(out);
                      }));
        parts.add(1, appending(findUnsealed));
        if (!server)
            parts.add(1, appending([](data::Connection &c, std::vector<Finding> &out) {
                          // The program clears what it writes there before each commit: a row
                          // left in the file was written by another program, whose changes then
                          // read as the program's.
                          if (c.readRow(QStringLiteral("SELECT 1 FROM tblHistoryContext")))
                              out.push_back(inHistory(QStringLiteral(
                                  "histórico: tblHistoryContext tem um registro gravado por outro "
                                  "programa; as alterações ainda não seladas podem não ser do "
                                  "Caixolo")));
                          findForeignWindows(c, out);
                      }));
        parts.add(1, appending(findOutsideChanges));
    }
    // Everything read from one moment: a posting is seen whole or not at all. A file is read on
    // several connections at once.
    if (connection.inTransaction()) {
        result.findings = parts.runHere(connection);
    } else if (server) {
        const data::Connection::ReadSnapshot moment(connection);
        result.findings = parts.runHere(connection);
    } else {
        result.findings = parts.runApart(
            connection, std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 4));
    }
    result.anchors = withHistory ? int(anchors.size()) : 0;
    std::stable_sort(result.findings.begin(), result.findings.end(),
                     [](const Finding &a, const Finding &b) { return a.weight < b.weight; });
    return result;
}

std::vector<Finding> checkBooks(data::Connection &connection) {
    return checkBooks(connection, {}).findings;
}

} // namespace books
