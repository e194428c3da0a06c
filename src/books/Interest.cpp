#include "books/Interest.h"

#include "books/AccountTypes.h"
#include "books/Ledger.h"
#include "books/Posting.h"
#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/History.h"
#include "data/LedgerVouchers.h"
#include "data/NextCode.h"
#include "data/RowBlock.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace books {

namespace {

using data::Money;

const QString kNarrationDate = QStringLiteral("dd/MM/yyyy");

QString periodText(QDate from, QDate to) {
    return QStringLiteral("%1 A %2").arg(from.toString(kNarrationDate),
                                         to.toString(kNarrationDate));
}

// Customer codes to account numbers, looked up by the ledger's own bytes a million times: a code
// of digits (nearly all) is a whole number with its length in a flat open-addressed table that
// stays in the cache; any other code goes through a string map.
class CustomerIndex {
public:
    // Sizes the table once, and it does not grow later, so customers must cover all the codes to
    // be inserted. A full table would leave slotOf without an empty slot to stop at.
    explicit CustomerIndex(size_t customers) {
        size_t capacity = 16;
        // The capacity is a power of two, which the mask in slotOf needs, and at least twice the
        // customers, so half the slots stay empty: 1000 customers get 2048 slots.
        while (capacity < 2 * customers)
            capacity *= 2;
        m_slots.assign(capacity, {kEmpty, -1});
    }
    void insert(std::string_view code, int account) {
        if (const qint64 key = keyOf(code); key != kEmpty)
            slotOf(key) = {key, account};
        else
            m_others.emplace(code, account);
    }
    // -1 when no customer has the code.
    int find(std::string_view code) const {
        // The cast is there because insert writes through the same slotOf; here the slot is only
        // read. A code not in the table ends at an empty slot, whose second is the -1 to return.
        if (const qint64 key = keyOf(code); key != kEmpty)
            return const_cast<CustomerIndex *>(this)->slotOf(key).second;
        const auto it = m_others.find(std::string(code));
        return it == m_others.end() ? -1 : it->second;
    }

private:
    static constexpr qint64 kEmpty = -1;
    // Digits and their count ("0123" is not "123"); kEmpty for a code that is not up to 17 digits.
    static qint64 keyOf(std::string_view code) {
        // Seventeen digits is the limit because the value is multiplied by 32 below: under 10^17
        // that stays below 3.2 × 10^18 and fits in 64 bits, while 18 digits could overflow.
        if (code.empty() || code.size() > 17) return kEmpty;
        qint64 value = 0;
        for (char c : code) {
            if (c < '0' || c > '9') return kEmpty;
            value = value * 10 + (c - '0');
        }
        // The factor 32 leaves room for a length of up to 17: "123" gives 123 × 32 + 3 = 3939 and
        // "0123" gives 3940. Keys are not negative, so none can equal kEmpty.
        return value * 32 + qint64(code.size());
    }
    std::pair<qint64, int> &slotOf(qint64 key) {
        // The product is unsigned, so it may wrap, and the mask brings it into the table. A slot
        // held by another key moves the search one on, past the end back to 0, until the key or an
        // empty slot turns up; insert fills that same slot.
        size_t at = size_t(key * 0x9E3779B97F4A7C15ULL) & (m_slots.size() - 1);
        while (m_slots[at].first != kEmpty && m_slots[at].first != key)
            at = (at + 1) & (m_slots.size() - 1);
        return m_slots[at];
    }
    std::vector<std::pair<qint64, int>> m_slots;
    std::unordered_map<std::string, int> m_others;
};

// A stored ISO date read without the general parser: the ledger has a million of them.
QDate isoDate(std::string_view text) {
    // A text of any other shape, an empty one included, gives an invalid date, and so does a day
    // the calendar lacks, such as 2025-02-30. Callers rely on that instead of an exception.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return {};
    auto number = [&](size_t at, size_t digits) {
        int n = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            n = n * 10 + (text[i] - '0');
        }
        return n;
    };
    return QDate(number(0, 4), number(5, 2), number(8, 2));
}

// A period of a single day passes, since both ends are included. postInterest calls this before it
// opens a transaction, and computeInterest calls it again for callers that come to it directly.
void checkPeriod(QDate from, QDate to) {
    if (!from.isValid() || !to.isValid() || from > to)
        throw Refusal(QStringLiteral("PeriodFrom"),
                      QStringLiteral("O período dos juros não é válido: a data inicial deve ser "
                                     "anterior ou igual à final. Nada foi gravado."));
}

// A run credits a period that has ended, on or after its last day.
void checkPostingDate(QDate to, QDate dated) {
    if (!dated.isValid())
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("A data do lançamento dos juros não é válida. Nada foi "
                                     "gravado."));
    if (to > QDate::currentDate())
        throw Refusal(QStringLiteral("PeriodTo"),
                      QStringLiteral("O período dos juros termina em %1, depois de hoje: só um "
                                     "período já terminado pode ser creditado. Nada foi gravado.")
                          .arg(to.toString(kNarrationDate)));
    if (dated < to)
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("A data do lançamento (%1) é anterior ao fim do período "
                                     "(%2). Nada foi gravado.")
                          .arg(dated.toString(kNarrationDate), to.toString(kNarrationDate)));
}

// Each account type's yearly rate, by name; a negative rate is refused, naming its type.
std::vector<std::pair<QString, double>> typeRates(data::Connection &connection) {
    data::RowBlock types;
    types.read(connection,
               QStringLiteral("SELECT AccountName, InterestRate FROM tblAccTypes ORDER BY "
                              "AccountName"),
               {});
    std::vector<std::pair<QString, double>> rates;
    for (int r = 0; r < types.rowCount(); ++r) {
        const double rate = types.isNull(r, 1) ? 0 : types.value(r, 1).toDouble();
        if (rate < 0)
            throw Refusal(QStringLiteral("InterestRate"),
                          QStringLiteral("A taxa de juros do tipo de conta \"%1\" é negativa "
                                         "(%2): as taxas devem ser zero ou positivas. Corrija-a "
                                         "em Tipos de Contas. Nada foi gravado.")
                              .arg(types.text(r, 0), QLocale().toString(rate)));
        rates.emplace_back(types.text(r, 0), rate);
    }
    return rates;
}

// The same, by the type's name folded.
QHash<QString, double> yearlyRates(data::Connection &connection) {
    QHash<QString, double> rates;
    for (const auto &[name, rate] : typeRates(connection))
        if (const QString key = accountTypeKey(name); !rates.contains(key)) rates.insert(key, rate);
    return rates;
}

// Customers credited by a run not reversed whose period overlaps this one, with that period.
QHash<QString, QString> alreadyCredited(data::Connection &connection, QDate from, QDate to) {
    // Two periods with both ends included overlap when each starts no later than the other ends,
    // hence the order {to, from}. A run of 01/06 to 30/06 blocks one of 30/06 to 31/07, as they
    // share a day.
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT CustomerID, PeriodFrom, PeriodTo FROM tblInterestRuns WHERE "
                             "ReversedBy IS NULL AND PeriodFrom <= ? AND PeriodTo >= ?"),
              {to, from});
    QHash<QString, QString> out;
    // A customer with several overlapping runs keeps only the period of the last row read; the
    // callers need one period to show, not all of them.
    for (int r = 0; r < rows.rowCount(); ++r)
        out.insert(rows.text(r, 0), QStringLiteral("%1 a %2").arg(
                                        isoDate(rows.utf8(r, 1)).toString(kNarrationDate),
                                        isoDate(rows.utf8(r, 2)).toString(kNarrationDate)));
    return out;
}

// The next free deposit or withdrawal code, as the posting windows propose it.
qint32 nextVoucherCode(data::Connection &connection, const QString &table) {
    const auto code = data::nextCode(connection, table, QStringLiteral("TransactionID"), 1000);
    if (!code)
        throw data::Error(QStringLiteral("Não há um próximo código de transação: o último já é o "
                                         "maior possível. Nada foi gravado."));
    return *code;
}

// The code of one of a run's vouchers, counted on from the first free one.
QString runCode(qint64 code) {
    // The counter is 64 bits wide, so it can step past the 32-bit limit and be caught here:
    // 2147483647 is still given out, the next one is refused.
    if (code > std::numeric_limits<qint32>::max())
        throw data::Error(
            QStringLiteral("Não há mais códigos de transação livres. Nada foi gravado."));
    return QString::number(code);
}

// A refusal of one customer's voucher names the customer: nothing is written for any.
[[noreturn]] void refuseFor(const QString &customerId, const QString &message) {
    throw data::Error(QStringLiteral("Cliente %1: %2 Nada foi gravado para nenhum cliente.")
                          .arg(customerId, message));
}

// Posts one of the run's vouchers. Its code is the run's own pick, not the clerk's: another
// clerk's voucher that took it meanwhile stood in the way, and the run is tried again with
// fresh codes.
// A voucher refused for its customer names the customer.
void postOfRun(data::Connection &connection, const Voucher &voucher) {
    try {
        Post(connection, voucher);
    } catch (const CodeTaken &) {
        throw data::TransientError(
            QStringLiteral("Outro caixa gravou um lançamento com um dos códigos destes juros ao "
                           "mesmo tempo; nada foi gravado. Tente de novo."));
    } catch (const data::TransientError &) {
        throw;
    } catch (const data::Error &e) {
        refuseFor(voucher.customerId, e.message());
    }
}

// One customer's credit of a run.
struct Credit {
    QString customerId;
    Money interest;
};

// How many customers a run credits in one write transaction: a file's write lock and a server's
// balance rows are held for one batch, not for the whole run.
constexpr size_t kBatchCustomers = 100;
// How long a run on a file leaves the file to clerks between two batches.
constexpr unsigned long kClerksTurnMs = 25;
// How many rounds of books::retried a batch is given before its failure is told.
constexpr int kBatchRounds = 8;

// "?, ?, ?" for n parameters.
QString marks(qsizetype n) {
    QString out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i)
        out += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return out;
}

// The first of the customers (in the order given) whose credit Post would refuse for a balance
// row missing or holding what is no amount: refused, naming the customer.
void refuseUnpostable(data::Connection &connection, const std::vector<Credit> &credits) {
    QVariantList customers;
    for (const Credit &c : credits)
        customers << c.customerId;
    data::RowBlock found;
    found.read(
        connection,
        QStringLiteral("SELECT CustomerID, Balance IS NULL, Balance FROM tblBalances WHERE "
                       "CustomerID IN (%1) AND (Balance IS NULL OR %2)")
            .arg(marks(customers.size()), connection.dialect().notWhole(QStringLiteral("Balance"))),
        customers);
    QHash<QString, int> bad;
    for (int r = 0; r < found.rowCount(); ++r)
        bad.insert(found.text(r, 0), r);
    data::RowBlock present;
    present.read(connection,
                 QStringLiteral("SELECT CustomerID FROM tblBalances WHERE CustomerID IN (%1)")
                     .arg(marks(customers.size())),
                 customers);
    QSet<QString> withBalance;
    for (int r = 0; r < present.rowCount(); ++r)
        withBalance.insert(present.text(r, 0));
    for (const Credit &c : credits) {
        if (!withBalance.contains(c.customerId) ||
            (bad.contains(c.customerId) && found.integer(bad.value(c.customerId), 1) != 0))
            refuseFor(c.customerId, QStringLiteral("O cliente \"%1\" não tem saldo registrado. "
                                                   "Nada foi gravado.")
                                        .arg(c.customerId));
        if (!bad.contains(c.customerId)) continue;
        try {
            storedMoney(found.value(bad.value(c.customerId), 2), c.customerId,
                        QStringLiteral("Balance"));
        } catch (const data::Error &e) {
            refuseFor(c.customerId, e.message());
        }
    }
}

// The highest of `count` deposit codes from `start` that another voucher holds, if any.
std::optional<qint64> lastTaken(data::Connection &connection, qint64 start, qint64 count) {
    QVariantList codes;
    for (qint64 c = start; c < start + count; ++c)
        codes << runCode(c);
    const auto taken = connection.readRow(
        QStringLiteral("SELECT max(CAST(TransactionID AS BIGINT)) FROM tblDeposits WHERE "
                       "TransactionID IN (%1)")
            .arg(marks(codes.size())),
        codes);
    if (!taken || (*taken)[0].isNull()) return std::nullopt;
    return (*taken)[0].toLongLong();
}

// The first of `count` free deposit codes: the planned ones when still free, else the first run
// of free ones from `above` (or from the next free code) on.
qint64 freeCodes(data::Connection &connection, std::optional<qint64> planned,
                 std::optional<qint64> above, qint64 count) {
    if (planned && !lastTaken(connection, *planned, count)) return *planned;
    qint64 start = above ? *above : nextVoucherCode(connection, QStringLiteral("tblDeposits"));
    for (int tries = 0; tries < 64; ++tries) {
        const auto taken = lastTaken(connection, start, count);
        if (!taken) return start;
        start = *taken + 1;
    }
    return nextVoucherCode(connection, QStringLiteral("tblDeposits"));
}

// Credits a batch of the run's customers in the caller's write transaction, as the deposit
// window's posting routine writes each, in a handful of statements: the customers' balance rows
// held first, in the order of their codes; then the vouchers (their codes counted on from
// `firstCode`, or else from the first free ones after the run's planned codes), the run's rows, the
// ledger rows carrying the balances plus the interest, their links, and the balances. A customer
// that a run (this one or another) credited meanwhile for an overlapping period is left out; one
// credited by another run is named in `posted`.
void postBatch(data::Connection &connection, const QString &run, QDate from, QDate to, QDate dated,
               std::vector<Credit> batch, std::optional<qint64> firstCode,
               std::optional<qint64> aboveRun, InterestPosted &posted) {
    if (batch.empty()) return;
    QVariantList customers;
    for (const Credit &c : batch)
        customers << c.customerId;
    connection.readRow(QStringLiteral("SELECT count(*) FROM (SELECT CustomerID FROM tblBalances "
                                      "WHERE CustomerID IN (%1) ORDER BY CustomerID%2) held")
                           .arg(marks(customers.size()), connection.dialect().lockingClause()),
                       customers);
    data::RowBlock credited;
    credited.read(connection,
                  QStringLiteral("SELECT CustomerID, Run, PeriodFrom, PeriodTo FROM "
                                 "tblInterestRuns WHERE ReversedBy IS NULL AND PeriodFrom <= ? AND "
                                 "PeriodTo >= ? AND CustomerID IN (%1)")
                      .arg(marks(customers.size())),
                  QVariantList{to, from} + customers);
    QSet<QString> leftOut;
    for (int r = 0; r < credited.rowCount(); ++r) {
        leftOut.insert(credited.text(r, 0));
        if (credited.text(r, 1) != run)
            posted.refused << QStringLiteral("%1 (já creditado de %2 a %3)")
                                  .arg(credited.text(r, 0),
                                       isoDate(credited.utf8(r, 2)).toString(kNarrationDate),
                                       isoDate(credited.utf8(r, 3)).toString(kNarrationDate));
    }
    if (!leftOut.isEmpty())
        batch.erase(std::remove_if(batch.begin(), batch.end(),
                                   [&](const Credit &c) { return leftOut.contains(c.customerId); }),
                    batch.end());
    if (batch.empty()) return;
    refuseUnpostable(connection, batch);

    data::RowBlock accounts;
    accounts.read(connection,
                  QStringLiteral("SELECT CustomerID, AccountNo FROM tblCustomers WHERE CustomerID "
                                 "IN (%1)")
                      .arg(marks(customers.size())),
                  customers);
    QHash<QString, QString> accountNo;
    for (int r = 0; r < accounts.rowCount(); ++r)
        accountNo.insert(accounts.text(r, 0), accounts.text(r, 1));
    const auto last = connection.readRow(QStringLiteral("SELECT max(Code) FROM tblInterestRuns"));
    const qint64 after = last && !(*last)[0].isNull() ? (*last)[0].toLongLong() : 0;
    const QString narration = QStringLiteral("JUROS %1").arg(periodText(from, to));
    // The vouchers first, right after their codes are read: a clerk's voucher can take one of
    // them only in between.
    std::vector<QString> codes;
    try {
        qint64 code = freeCodes(connection, firstCode, aboveRun, qint64(batch.size()));
        const std::unique_ptr<data::Connection::RowWriter> vouchers = connection.rowWriter(
            QStringLiteral("INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, "
                           "Narration, AmountDeposited, Mode, CheckNO, Dated) VALUES (?, ?, ?, ?, "
                           "?, 'JUROS', 'N/A', ?)"));
        for (const Credit &c : batch) {
            codes.push_back(runCode(code++));
            vouchers->add({codes.back(), c.customerId, accountNo.value(c.customerId), narration,
                           QVariant::fromValue(c.interest), dated});
        }
        vouchers->finish();
    } catch (const data::DuplicateError &) {
        throw data::TransientError(
            QStringLiteral("Outro caixa gravou um lançamento com um dos códigos destes juros ao "
                           "mesmo tempo; nada foi gravado. Tente de novo."));
    }
    const std::unique_ptr<data::Connection::RowWriter> rows = connection.rowWriter(
        QStringLiteral("INSERT INTO tblInterestRuns (Run, CustomerID, PeriodFrom, PeriodTo, "
                       "TransactionID, Interest) VALUES (?, ?, ?, ?, ?, ?)"));
    for (size_t i = 0; i < batch.size(); ++i)
        rows->add(
            {run, batch[i].customerId, from, to, codes[i], QVariant::fromValue(batch[i].interest)});
    rows->finish();
    const QString ofBatch = QStringLiteral("FROM tblInterestRuns r JOIN tblCustomers c ON "
                                           "c.CustomerID = r.CustomerID JOIN tblBalances b ON "
                                           "b.CustomerID = r.CustomerID WHERE r.Run = ? AND "
                                           "r.Code > ?");
    const QString kind = QLatin1String(data::kDepositKind);
    // The posting date through coalesce, so that a server takes it for the date it is.
    std::vector<int> written;
    try {
        written = connection.executeAll(
            {{QStringLiteral(
                  "INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, "
                  "CheckNO, Dated, Debit, Mode, Credit, Balance) SELECT r.CustomerID, "
                  "c.AccountNo, ?, 'N/A', coalesce(?, r.PeriodTo), r.Interest, 'JUROS', 0, "
                  "b.Balance + "
                  "r.Interest %1 ORDER BY r.Code")
                  .arg(ofBatch),
              {narration, dated, run, after}},
             // Each customer's one new ledger row of the run: the last with the run's narration,
             // date and amount.
             {QStringLiteral("INSERT INTO tblLedgerVouchers (TransactionCode, Kind, VoucherID) "
                             "SELECT (SELECT max(t.Code) FROM tblTransactions t WHERE "
                             "t.CustomerID = r.CustomerID AND t.Narration = ? AND t.Dated = ? AND "
                             "t.Debit = r.Interest AND t.Mode = 'JUROS'), ?, r.TransactionID FROM "
                             "tblInterestRuns r WHERE r.Run = ? AND r.Code > ? ORDER BY r.Code"),
              {narration, dated, kind, run, after}},
             {QStringLiteral("UPDATE tblBalances SET Balance = t.Balance FROM tblInterestRuns r "
                             "JOIN tblLedgerVouchers k ON k.Kind = ? AND k.VoucherID = "
                             "r.TransactionID JOIN tblTransactions t ON t.rowid = "
                             "k.TransactionCode WHERE r.Run = ? AND r.Code > ? AND "
                             "tblBalances.CustomerID = r.CustomerID AND tblBalances.Balance = "
                             "t.Balance - r.Interest"),
              {kind, run, after}}});
    } catch (const data::DuplicateError &) {
        throw data::TransientError(
            QStringLiteral("Outro caixa gravou um lançamento com um dos códigos destes juros ao "
                           "mesmo tempo; nada foi gravado. Tente de novo."));
    }
    const int count = int(batch.size());
    if (written[0] != count || written[1] != count)
        throw data::DatabaseError(
            QStringLiteral("Os juros não puderam ser lançados para todos os clientes. Nada foi "
                           "gravado."));
    if (written[2] != count)
        throw data::TransientError(
            QStringLiteral("Outro caixa movimentou uma das contas destes juros ao mesmo tempo; "
                           "nada foi gravado. Tente de novo."));
    posted.count += count;
    for (const Credit &c : batch)
        posted.total = *posted.total.plus(c.interest);
}

// A run's row in tblOpenInterestRuns, which it holds while its batches go in: written with the
// first batch and removed with the last, so that a run cut short in between is completed the
// next time (completeInterestRuns).
void openRun(data::Connection &connection, const QString &run, QDate from, QDate to, QDate dated) {
    connection.execute(QStringLiteral("INSERT INTO tblOpenInterestRuns (Run, PeriodFrom, PeriodTo, "
                                      "Dated) VALUES (?, ?, ?, ?)"),
                       {run, from, to, dated});
}

// True when the run was still open: its row is held (on a server) until the transaction ends.
bool holdOpenRun(data::Connection &connection, const QString &run) {
    return connection
        .readRow(QStringLiteral("SELECT Run FROM tblOpenInterestRuns WHERE Run = ?%1")
                     .arg(connection.dialect().lockingClause()),
                 {run})
        .has_value();
}

void closeRun(data::Connection &connection, const QString &run) {
    connection.execute(QStringLiteral("DELETE FROM tblOpenInterestRuns WHERE Run = ?"), {run});
}

// A failure once the run holds some of its credits: the run stays open, told as such.
[[noreturn]] void failOpen(const QString &run, const InterestPosted &posted, const data::Error &e) {
    throw data::Error(QStringLiteral("O lançamento de juros nº %1 parou depois de creditar %2 "
                                     "cliente(s): %3 Os demais clientes serão creditados na "
                                     "próxima vez que o Caixolo for aberto; para desfazer o "
                                     "lançamento, estorne-o.")
                          .arg(run)
                          .arg(posted.count)
                          .arg(e.message()));
}

// Posts the credits a batch at a time, each batch in a write transaction of its own tried again
// from its start when another clerk's transaction stood in its way. A new run (`run` empty) takes
// the next number in its first batch and opens its row there; an open run's batches go in only
// while its row stands. The last batch closes the run.
void postBatches(data::Connection &connection, QString &run, QDate from, QDate to, QDate dated,
                 const std::vector<Credit> &credits, InterestPosted &posted) {
    const bool opening = run.isEmpty();
    // A new run plans its voucher codes in its first batch, the first batch taking the highest:
    // a clerk's window, which proposes the code after the last voucher stored, then proposes codes
    // above the whole run rather than the ones its next batch is about to take. A batch whose
    // planned codes a clerk took meanwhile takes the next free ones.
    std::optional<qint64> base;
    for (size_t first = 0; first < credits.size() || (first == 0 && !opening);
         first += kBatchCustomers) {
        const size_t end = std::min(credits.size(), first + kBatchCustomers);
        const bool last = end == credits.size();
        const std::vector<Credit> batch(credits.begin() + qsizetype(first),
                                        credits.begin() + qsizetype(end));
        InterestPosted batchPosted;
        bool stands = false;
        int attempts = 0;
        // A clerk's posting that takes one of the batch's voucher codes first is progress, not a
        // deadlock: the batch is tried again with fresh codes a few rounds more.
        for (int round = 1;; ++round) {
            try {
                stands = retried(connection, [&] {
                    batchPosted = InterestPosted();
                    data::Connection::WriteTransaction transaction(connection);
                    if (first == 0 && opening) {
                        const auto lastRun = connection.readRow(QStringLiteral(
                            "SELECT max(CAST(Run AS INTEGER)) FROM (SELECT Run FROM "
                            "tblInterestRuns UNION ALL SELECT Run FROM tblOpenInterestRuns) runs"));
                        run = QString::number(lastRun && !(*lastRun)[0].isNull()
                                                  ? (*lastRun)[0].toLongLong() + 1
                                                  : 1);
                        if (!last) openRun(connection, run, from, to, dated);
                    } else if (!holdOpenRun(connection, run)) {
                        return false; // completed or reversed by another program meanwhile
                    }
                    if (opening && first == 0)
                        base = nextVoucherCode(connection, QStringLiteral("tblDeposits"));
                    const bool planned = base && (first == 0 || attempts == 0);
                    ++attempts;
                    postBatch(connection, run, from, to, dated, batch,
                              planned ? std::optional(*base + qint64(credits.size() - end))
                                      : std::nullopt,
                              base ? std::optional(*base + qint64(credits.size())) : std::nullopt,
                              batchPosted);
                    if (last && !(first == 0 && opening)) closeRun(connection, run);
                    transaction.commit();
                    return true;
                });
                break;
            } catch (const data::TransientError &e) {
                if (round < kBatchRounds && !connection.inTransaction()) continue;
                if (first > 0 || !opening) failOpen(run, posted, e);
                throw;
            } catch (const data::Error &e) {
                if (first > 0 || !opening) failOpen(run, posted, e);
                throw;
            }
        }
        if (!stands) return;
        // Where one writer holds the whole file, a clerk's posting waiting for it is let in
        // before the next batch: it looks again every 20 ms at most.
        if (!last && connection.dialect().lockingClause().isEmpty()) QThread::msleep(kClerksTurnMs);
        posted.count += batchPosted.count;
        posted.total = *posted.total.plus(batchPosted.total);
        posted.refused += batchPosted.refused;
        if (last) return;
    }
}

} // namespace

std::vector<InterestProposal> computeInterest(data::Connection &connection, QDate from, QDate to,
                                              const QString &asBefore) {
    checkPeriod(from, to);
    const QHash<QString, double> rates = yearlyRates(connection);
    data::RowBlock customers;
    customers.read(connection,
                   QStringLiteral("SELECT CustomerID, FirstName, LastName, AccountNo, "
                                  "AccountType, DateJoined, OpeningBalance FROM tblCustomers"),
                   {});
    InterestRun run(from, to);
    CustomerIndex account(size_t(customers.rowCount()));
    std::vector<InterestProposal> out;
    out.reserve(size_t(customers.rowCount()));
    for (int r = 0; r < customers.rowCount(); ++r) {
        InterestProposal p;
        p.customerId = customers.text(r, 0);
        p.name = QStringLiteral("%1 %2").arg(customers.text(r, 1), customers.text(r, 2)).trimmed();
        p.accountNo = customers.text(r, 3);
        p.accountType = customers.text(r, 4);
        p.yearlyRate = rates.value(accountTypeKey(p.accountType));
        account.insert(customers.utf8(r, 0),
                       run.addAccount(p.customerId, isoDate(customers.utf8(r, 5)),
                                      Money::fromTenThousandths(customers.integer(r, 6)),
                                      p.yearlyRate));
        out.push_back(std::move(p));
    }
    data::RowBlock ledger;
    ledger.read(connection,
                QStringLiteral("SELECT CustomerID, Dated, Debit, Credit FROM tblTransactions"), {});
    // ISO dates compare as their texts: only the rows inside the period need their day.
    const std::string first = from.toString(Qt::ISODate).toStdString();
    const std::string last = to.toString(Qt::ISODate).toStdString();
    std::vector<std::string_view> lastDated(out.size());
    for (int r = 0; r < ledger.rowCount(); ++r) {
        const int customer = account.find(ledger.utf8(r, 0));
        if (customer < 0) continue; // no such customer: the balance check names it
        const std::string_view dated = ledger.utf8(r, 1);
        if (dated.size() == last.size() && dated > lastDated[size_t(customer)])
            lastDated[size_t(customer)] = dated;
        if (dated > last && dated.size() == last.size()) continue; // after the period
        run.addMovement(customer, dated < first ? QDate() : isoDate(dated),
                        Money::fromTenThousandths(ledger.integer(r, 2)),
                        Money::fromTenThousandths(ledger.integer(r, 3)));
    }
    // Interest that was reversed leaves the balances, its credit and its withdrawal both, as
    // they stand now.
    data::RowBlock reversed;
    reversed.read(connection,
                  QStringLiteral("SELECT d.CustomerID, d.Dated, d.AmountDeposited, w.CustomerID, "
                                 "w.Dated, w.AmountWithdrawn FROM tblInterestRuns r JOIN "
                                 "tblDeposits d ON d.TransactionID = r.TransactionID LEFT JOIN "
                                 "tblWithdrawals w ON w.TransactionID = r.ReversedBy WHERE "
                                 "r.ReversedBy IS NOT NULL OR r.Run = ?"),
                  {asBefore});
    for (int r = 0; r < reversed.rowCount(); ++r) {
        if (const int credit = account.find(reversed.utf8(r, 0)); credit >= 0)
            run.addMovement(credit, isoDate(reversed.utf8(r, 1)), Money(),
                            Money::fromTenThousandths(reversed.integer(r, 2)));
        if (reversed.isNull(r, 3)) continue;
        if (const int debit = account.find(reversed.utf8(r, 3)); debit >= 0)
            run.addMovement(debit, isoDate(reversed.utf8(r, 4)),
                            Money::fromTenThousandths(reversed.integer(r, 5)), Money());
    }
    const std::vector<InterestLine> lines = run.lines();
    const QHash<QString, QString> credited = alreadyCredited(connection, from, to);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].line = lines[i];
        out[i].alreadyCredited = credited.value(out[i].customerId);
        out[i].lastMovement = isoDate(lastDated[i]);
    }
    return out;
}

InterestPosted postInterest(data::Connection &connection, QDate from, QDate to, QDate dated) {
    checkPeriod(from, to);
    checkPostingDate(to, dated);
    completeInterestRuns(connection);
    const auto proposals = computeInterest(connection, from, to); // as the books stand now
    for (const InterestProposal &p : proposals)
        if (p.alreadyCredited.isEmpty() && p.line.interest != Money() && p.lastMovement > dated)
            throw Refusal(QStringLiteral("Dated"),
                          QStringLiteral("A data do lançamento (%1) é anterior ao último "
                                         "movimento do cliente %2, de %3: os juros devem ser "
                                         "lançados nessa data ou depois. Nada foi gravado.")
                              .arg(dated.toString(kNarrationDate), p.customerId,
                                   p.lastMovement.toString(kNarrationDate)));
    InterestPosted posted;
    std::vector<Credit> credits;
    for (const InterestProposal &p : proposals) {
        if (!p.alreadyCredited.isEmpty()) {
            posted.refused
                << QStringLiteral("%1 (já creditado de %2)").arg(p.customerId, p.alreadyCredited);
            continue;
        }
        if (p.line.interest == Money()) continue;
        if (p.line.interest < Money())
            refuseFor(p.customerId, QStringLiteral("O valor do depósito deve ser maior que "
                                                   "zero. Nada foi gravado."));
        credits.push_back({p.customerId, p.line.interest});
    }
    // What Post would refuse for a customer, before anything is written.
    for (size_t first = 0; first < credits.size(); first += kBatchCustomers)
        refuseUnpostable(
            connection,
            std::vector<Credit>(credits.begin() + qsizetype(first),
                                credits.begin() +
                                    qsizetype(std::min(credits.size(), first + kBatchCustomers))));
    postBatches(connection, posted.run, from, to, dated, credits, posted);
    return posted;
}

void completeInterestRuns(data::Connection &connection) {
    data::RowBlock open;
    open.read(connection,
              QStringLiteral("SELECT Run, PeriodFrom, PeriodTo, Dated FROM tblOpenInterestRuns "
                             "ORDER BY Run"),
              {});
    for (int r = 0; r < open.rowCount(); ++r) {
        QString run = open.text(r, 0);
        const QDate from = isoDate(open.utf8(r, 1)), to = isoDate(open.utf8(r, 2));
        std::vector<Credit> credits;
        for (const InterestProposal &p : computeInterest(connection, from, to))
            if (p.alreadyCredited.isEmpty() && p.line.interest > Money())
                credits.push_back({p.customerId, p.line.interest});
        InterestPosted posted;
        postBatches(connection, run, from, to, isoDate(open.utf8(r, 3)), credits, posted);
    }
}

InterestPosted reverseInterest(data::Connection &connection, const QString &run, QDate dated) {
    if (!dated.isValid())
        throw Refusal(QStringLiteral("Dated"),
                      QStringLiteral("A data do estorno não é válida. Nada foi gravado."));
    return retried(connection, [&] {
        data::Connection::WriteTransaction transaction(connection);
        // A run still open is closed first, so that no batch of it goes in after the reversal.
        closeRun(connection, run);
        data::RowBlock rows;
        rows.read(
            connection,
            // What each credit is now, as last corrected.
            QStringLiteral("SELECT r.Code, coalesce(d.CustomerID, r.CustomerID), r.PeriodFrom, "
                           "r.PeriodTo, coalesce(d.AmountDeposited, r.Interest) FROM "
                           "tblInterestRuns r LEFT JOIN tblDeposits d ON d.TransactionID = "
                           "r.TransactionID WHERE r.Run = ? AND r.ReversedBy IS NULL ORDER BY "
                           "r.Code"),
            {run});
        if (rows.rowCount() == 0)
            throw Refusal(QStringLiteral("Run"),
                          QStringLiteral("O lançamento de juros %1 não existe ou já foi estornado. "
                                         "Nada foi gravado.")
                              .arg(run));
        InterestPosted posted;
        posted.run = run;
        qint64 code = nextVoucherCode(connection, QStringLiteral("tblWithdrawals"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const Money interest = Money::fromTenThousandths(rows.integer(r, 4));
            if (interest == Money()) {
                // Corrected to nothing: nothing to take back.
                connection.execute(
                    QStringLiteral("UPDATE tblInterestRuns SET ReversedBy = '' WHERE Code = ?"),
                    {rows.integer(r, 0)});
                continue;
            }
            Voucher v;
            v.kind = Kind::Withdrawal;
            v.transactionId = runCode(code++);
            v.customerId = rows.text(r, 1);
            v.narration = QStringLiteral("ESTORNO JUROS %1")
                              .arg(periodText(isoDate(rows.utf8(r, 2)), isoDate(rows.utf8(r, 3))));
            v.amount = interest.toString();
            v.dated = dated;
            v.drawer = Drawer::Outside;
            postOfRun(connection, v);
            connection.execute(
                QStringLiteral("UPDATE tblInterestRuns SET ReversedBy = ? WHERE Code = ?"),
                {v.transactionId, rows.integer(r, 0)});
            ++posted.count;
            posted.total = *posted.total.plus(interest);
        }
        transaction.commit();
        return posted;
    });
}

std::vector<InterestRunSummary> interestRuns(data::Connection &connection) {
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT Run, min(PeriodFrom), max(PeriodTo), count(*), sum(Interest), "
                             "count(ReversedBy) FROM tblInterestRuns GROUP BY Run ORDER BY "
                             "max(Code) DESC"),
              {});
    std::vector<InterestRunSummary> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.push_back({rows.text(r, 0), isoDate(rows.utf8(r, 1)), isoDate(rows.utf8(r, 2)),
                       int(rows.integer(r, 3)), Money::fromTenThousandths(rows.integer(r, 4)),
                       rows.integer(r, 5) > 0});
    return out;
}

InterestListing calculatedListing(data::Connection &connection, QDate from, QDate to,
                                  const std::vector<InterestProposal> &proposals) {
    InterestListing listing;
    listing.from = from;
    listing.to = to;
    listing.madeBy = data::history::who(connection);
    listing.madeAt = QDateTime::currentDateTime();
    listing.rates = typeRates(connection);
    for (const InterestProposal &p : proposals) {
        if (!p.alreadyCredited.isEmpty() || p.line.interest == Money()) continue;
        listing.lines.push_back(p);
        listing.total = *listing.total.plus(p.line.interest);
    }
    return listing;
}

InterestListing pastListing(data::Connection &connection, const QString &run) {
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT CustomerID, PeriodFrom, PeriodTo, Interest, ReversedBy, "
                             "TransactionID FROM tblInterestRuns WHERE Run = ? ORDER BY Code"),
              {run});
    if (rows.rowCount() == 0)
        throw Refusal(QStringLiteral("Run"),
                      QStringLiteral("O lançamento de juros %1 não existe.").arg(run));
    InterestListing listing;
    listing.run = run;
    listing.from = isoDate(rows.utf8(0, 1));
    listing.to = isoDate(rows.utf8(0, 2));
    listing.reversed = !rows.isNull(0, 4);
    listing.rates = typeRates(connection);
    // Who posted the run's first credit, and when.
    const auto made = connection.readRow(
        QStringLiteral("SELECT min(At), min(Who) FROM tblHistory WHERE CustomerID = ? AND "
                       "TableName = 'tblDeposits' AND RowKey = ?"),
        {rows.text(0, 0), rows.text(0, 5)});
    if (made && !(*made)[0].isNull()) {
        listing.madeAt =
            QDateTime::fromString((*made)[0].toString(), Qt::ISODateWithMs).toLocalTime();
        listing.madeBy = (*made)[1].toString();
    }
    QHash<QString, InterestProposal> computed;
    for (InterestProposal &p : computeInterest(connection, listing.from, listing.to, run))
        computed.insert(p.customerId, std::move(p));
    for (int r = 0; r < rows.rowCount(); ++r) {
        InterestProposal p = computed.value(rows.text(r, 0));
        p.customerId = rows.text(r, 0);
        p.line.interest = Money::fromTenThousandths(rows.integer(r, 3));
        p.alreadyCredited.clear();
        listing.total = *listing.total.plus(p.line.interest);
        listing.lines.push_back(std::move(p));
    }
    return listing;
}

QString centsText(Money amount) {
    const qint64 cents = amount.tenThousandths() / (Money::Scale / 100);
    const QLocale locale;
    return (cents < 0 ? locale.negativeSign() : QString()) +
           locale.toString(std::abs(cents) / 100) + locale.decimalPoint() +
           QStringLiteral("%1").arg(std::abs(cents) % 100, 2, 10, QLatin1Char('0'));
}

} // namespace books
