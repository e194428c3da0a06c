/*
 * Keeps a clerk's cash drawer in the database from opening to closing. A typed count passes
 * through readCount into a Count, which Open stores as a new session's opening cash and Close
 * later compares with the cash that expectedOf derives from the linked postings. Between the two,
 * a posting gets the open session from postingSession and adds linkToSession's statement to its
 * own transaction. bulletinOf reads a stored session back with its lines and figures. The steps
 * share their state through tblCashSessions, tblCashPostings and tblCashCounts, and a refusal that
 * stops an opening or a close is thrown before its commit.
 */
#include "books/CashSession.h"

#include "books/Ledger.h"
#include "data/Errors.h"
#include "data/LedgerVouchers.h"
#include "data/RowBlock.h"

#include <QDateTime>
#include <QLocale>
#include <map>

namespace books::cash {

namespace {

using data::Money;

const QString kSession = QStringLiteral("Session");
const QString kTotal = QStringLiteral("Total");

// What moves the drawer's cash: a deposit in cash, and a withdrawal, which has no mode of its own.
const char *const kCashIn = "t.Debit <> 0 AND upper(trim(t.Mode)) = 'DINHEIRO'";
// Both conditions expect the ledger row under the alias t. cashChangeSql and expectedOf build on
// the same pair, so a change here reaches the balance check and the close together.
const char *const kCashOut = "t.Credit <> 0 AND t.Mode = 'N/A'";

// Multiplies in ten-thousandths and gives nullopt when the product does not fit in 64 bits, so
// readCount can refuse the count instead of storing a wrapped amount. Three pieces of 50 are
// 500000 * 3 = 1500000 units, or 150.
std::optional<Money> times(Money face, qint64 pieces) {
    qint64 units = 0;
    if (__builtin_mul_overflow(face.tenThousandths(), pieces, &units)) return std::nullopt;
    return Money::fromTenThousandths(units);
}

// The amount as the windows show amounts, with the currency.
QString shown(Money amount) {
    return QStringLiteral("R$ ") + amount.toString();
}

// Text that does not parse as an ISO date comes back unchanged, so a message still shows what is
// stored.
QString whenText(const QString &utc) {
    const QDateTime at = QDateTime::fromString(utc, Qt::ISODate);
    if (!at.isValid()) return utc;
    const QDateTime local = at.toLocalTime();
    return QLocale().toString(local.date(), QLocale::ShortFormat) +
           local.toString(QStringLiteral(" HH:mm"));
}

// Numbers follow the newest row by rowid, because SessionID is handled as text and would sort "10"
// before "9". After "41" comes "42", and an empty table gives "1". Two connections can read the
// same last row and reach the same number; Open answers the resulting DuplicateError by trying
// again.
QString nextSessionId(data::Connection &connection) {
    const auto last = connection.readRow(
        QStringLiteral("SELECT SessionID FROM tblCashSessions ORDER BY rowid DESC LIMIT 1"));
    qint64 code = 0;
    if (last)
        if (const auto whole = wholeCode((*last)[0].toString())) code = whole->toLongLong();
    return QString::number(code + 1);
}

// The count's rows of the stage.
std::vector<data::Connection::Statement> countRows(const QString &sessionId, const char *stage,
                                                   const Count &count) {
    // A count typed as a total alone has no pieces and yields no rows here, so its total is stored
    // just in the session row.
    std::vector<data::Connection::Statement> rows;
    for (const auto &[face, pieces] : count.pieces)
        rows.push_back({QStringLiteral("INSERT INTO tblCashCounts (SessionID, Stage, "
                                       "Denomination, Pieces) VALUES (?, ?, ?, ?)"),
                        {sessionId, QLatin1String(stage), QVariant::fromValue(face), pieces}});
    return rows;
}

// Reads by position: the indexes 0 to 4 follow the order of kSessionColumns, and the two must
// change together.
Session sessionOf(const std::vector<QVariant> &row) {
    Session s;
    s.sessionId = row[0].toString();
    s.clerk = row[1].toString();
    s.dated = QDate::fromString(row[2].toString(), Qt::ISODate);
    s.openedAt = row[3].toString();
    s.opening = Money::fromTenThousandths(row[4].toLongLong());
    return s;
}

// bulletinOf appends its own columns after these five and reads them from index 5 on, so a column
// added here shifts those indexes too.
const char *const kSessionColumns = "SessionID, Clerk, Dated, OpenedAt, OpeningCash";

} // namespace

// The list is built on the first call and then shared. Its order is part of the contract with
// TypedCount, whose pieces are matched to faces by index, so moving a face would assign typed
// quantities to another value.
const std::vector<Face> &faces() {
    static const std::vector<Face> all = [] {
        std::vector<Face> out;
        for (int notes : {200, 100, 50, 20, 10, 5, 2})
            out.push_back({Money::fromWhole(notes), QStringLiteral("Notes%1").arg(notes),
                           QStringLiteral("R$ %1").arg(notes)});
        out.push_back({Money::fromWhole(1), QStringLiteral("Coins1"), QStringLiteral("R$ 1")});
        // Cents become ten-thousandths by a factor of 100, and the two-digit padding keeps names
        // and captions even: 5 gives 500 units, "Coins005" and "R$ 0,05".
        for (int cents : {50, 25, 10, 5})
            out.push_back({Money::fromTenThousandths(cents * 100),
                           QStringLiteral("Coins0%1").arg(cents, 2, 10, QLatin1Char('0')),
                           QStringLiteral("R$ 0,%1").arg(cents, 2, 10, QLatin1Char('0'))});
        return out;
    }();
    return all;
}

// Adds up the pieces face by face, then settles the result against the typed total. Three pieces
// of 50 and four of 0.25 give 1500000 + 10000 units, or 151; a typed total must then be 151 or
// stay blank. With no pieces typed, the total stands alone and count.pieces stays empty.
Count readCount(const TypedCount &typed) {
    Count count;
    bool anyPieces = false;
    // Both bounds are checked, so a shorter list of typed pieces leaves the remaining faces
    // uncounted.
    for (size_t i = 0; i < faces().size() && i < typed.pieces.size(); ++i) {
        const Face &face = faces()[i];
        const QString text = typed.pieces[i].trimmed();
        if (text.isEmpty()) continue;
        // At most nine digits, all from 0 to 9: signs, separators and other scripts' digits are
        // refused, and toLongLong below cannot overflow.
        bool whole = text.size() <= 9;
        for (QChar c : text)
            whole = whole && c >= u'0' && c <= u'9';
        if (!whole)
            throw Refusal(face.name, QStringLiteral("A quantidade de %1 \"%2\" não é um número "
                                                    "inteiro de peças. Nada foi gravado.")
                                         .arg(face.caption, text));
        // Set before the zero test on purpose: a typed "0" counts as an answer, so an empty drawer
        // can be declared with a zero and no total, while a form left blank is refused. Zeros
        // still produce no row in count.pieces.
        anyPieces = true;
        const qint64 pieces = text.toLongLong();
        if (pieces == 0) continue;
        const auto amount = times(face.value, pieces);
        // Either the product or the running sum may overflow; both end in the same refusal, named
        // after the face being added.
        const auto sum = amount ? count.total.plus(*amount) : std::nullopt;
        if (!sum)
            throw Refusal(face.name, QStringLiteral("A contagem passa do limite que o sistema "
                                                    "registra. Nada foi gravado."));
        count.total = *sum;
        count.pieces.push_back({face.value, pieces});
    }
    const QString totalText = typed.total.trimmed();
    if (totalText.isEmpty()) {
        if (!anyPieces)
            throw Refusal(kTotal, QStringLiteral("Informe a contagem: as peças de cada cédula e "
                                                 "moeda, ou o total. Nada foi gravado."));
        return count;
    }
    // From here a total was typed. It must parse and not be negative, and it is compared with the
    // pieces just when some were typed, a typed zero included: "0" pieces with a total of 5 is
    // refused.
    const auto total = Money::parse(totalText);
    if (!total)
        throw Refusal(kTotal, QStringLiteral("O total \"%1\" não é um valor válido. Nada foi "
                                             "gravado.")
                                  .arg(totalText));
    if (*total < Money())
        throw Refusal(kTotal, QStringLiteral("O total não pode ser negativo. Nada foi gravado."));
    if (anyPieces && *total != count.total)
        throw Refusal(kTotal, QStringLiteral("O total informado (%1) não confere com as cédulas "
                                             "e moedas contadas (%2). Nada foi gravado.")
                                  .arg(shown(*total), shown(count.total)));
    count.total = *total;
    return count;
}

QString clerkOf(data::Connection &connection) {
    return connection.dialect().who(connection);
}

// At most one row is expected, since the database keeps one open session per clerk. Inside a write
// transaction the dialect's locking clause is added, so the session row stays held while a posting
// or a close works with it; a plain read outside one takes no such lock.
std::optional<Session> openSession(data::Connection &connection, const QString &clerk) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT %1 FROM tblCashSessions WHERE Clerk = ? AND ClosedAt IS NULL%2")
            .arg(QLatin1String(kSessionColumns), connection.inWriteTransaction()
                                                     ? connection.dialect().lockingClause()
                                                     : QString()),
        {clerk});
    if (!row) return std::nullopt;
    return sessionOf(*row);
}

// Checks for an open session, picks the next number and inserts the session with its count in one
// transaction. The clerk comes from the connection and not from the caller.
Session Open(data::Connection &connection, const Count &count) {
    const QString clerk = clerkOf(connection);
    return retried(connection, [&]() -> Session {
        // Another desk of the same clerk may open at once: the database keeps one open.
        for (int attempt = 1;; ++attempt) {
            try {
                data::Connection::WriteTransaction transaction(connection);
                // This check gives the clerk a readable refusal in the ordinary case. When another
                // desk inserts between it and the insert below, the database's uniqueness reports
                // a DuplicateError instead, and the next attempt sees that desk's session here.
                if (const auto open = openSession(connection, clerk))
                    throw Refusal(kSession,
                                  QStringLiteral("Já há um caixa aberto por %1: a sessão nº %2, "
                                                 "aberta em %3. Feche-o antes de abrir outro. "
                                                 "Nada foi gravado.")
                                      .arg(clerk, open->sessionId, whenText(open->openedAt)));
                Session s;
                s.sessionId = nextSessionId(connection);
                s.clerk = clerk;
                // The date is the local one while the opening time is UTC, so they can differ by a
                // day: at UTC-3, an opening at 22:00 on the 5th is dated the 5th with a time of
                // 01:00 on the 6th.
                s.dated = QDate::currentDate();
                s.openedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
                s.opening = count.total;
                // The session row goes first, ahead of the count rows that carry its number.
                std::vector<data::Connection::Statement> rows = {
                    {QStringLiteral("INSERT INTO tblCashSessions (SessionID, Clerk, Dated, "
                                    "OpenedAt, OpeningCash) VALUES (?, ?, ?, ?, ?)"),
                     {s.sessionId, clerk, s.dated, s.openedAt, QVariant::fromValue(s.opening)}}};
                for (auto &row : countRows(s.sessionId, kOpening, count))
                    rows.push_back(std::move(row));
                connection.executeAll(rows);
                transaction.commit();
                return s;
            } catch (const data::DuplicateError &) {
                // The transaction of the failed attempt has already gone out of scope here, so
                // another pass starts afresh with a newly read number. The fourth failure is
                // passed on, and so is one met while a transaction is still open on the
                // connection, since that one belongs to the caller and cannot be restarted from
                // here.
                if (attempt == 4 || connection.inTransaction()) throw;
            }
        }
    });
}

// The result is signed, so that summing it over a session's postings gives the net change: a cash
// deposit of 250 and a withdrawal of 30 add up to 220. The query using it must name the ledger
// table t.
QString cashChangeSql() {
    return QStringLiteral("CASE WHEN %1 THEN t.Debit WHEN %2 THEN -t.Credit ELSE 0 END")
        .arg(QLatin1String(kCashIn), QLatin1String(kCashOut));
}

// The query marks each linked posting 1 for cash in, -1 for cash out and 0 for other modes, and
// the loop adds it to the matching totals. With an opening of 100, cash in of 250 and cash out of
// 30, the expected cash is 320. Other modes are reported apart and do not touch that figure.
Expected expectedOf(data::Connection &connection, const Session &session) {
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT t.Mode, t.Debit, t.Credit, CASE WHEN %1 THEN 1 WHEN %2 THEN "
                             "-1 ELSE 0 END FROM tblCashPostings p JOIN tblTransactions t ON "
                             "t.Code = p.TransactionCode WHERE p.SessionID = ? ORDER BY t.Code")
                  .arg(QLatin1String(kCashIn), QLatin1String(kCashOut)),
              {session.sessionId});
    Expected e;
    std::map<QString, ModeTotal> others;
    const auto add = [](Money &to, qint64 units) {
        to = to.plus(Money::fromTenThousandths(units)).value_or(to);
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
        const qint64 debit = rows.integer(r, 1), credit = rows.integer(r, 2);
        switch (rows.integer(r, 3)) {
        case 1:
            add(e.cashIn, debit);
            ++e.cashPostings;
            break;
        case -1:
            add(e.cashOut, credit);
            ++e.cashPostings;
            break;
        default: {
            // Modes are grouped after trimming and upper-casing, so " pix" and "PIX" share one
            // total. The map also puts the totals in order of mode.
            const QString mode = rows.text(r, 0).trimmed().toUpper();
            ModeTotal &m = others[mode];
            m.mode = mode;
            add(m.in, debit);
            add(m.out, credit);
            ++m.postings;
        }
        }
    }
    for (auto &[mode, total] : others)
        e.others.push_back(total);
    const auto expected = session.opening.plus(e.cashIn);
    e.expected = expected ? expected->minus(e.cashOut).value_or(*expected) : session.opening;
    return e;
}

// The sign picks the wording and the amount is then shown without it: 5 is told as a surplus of 5,
// and -2.5 as a shortage of 2.5.
QString differenceText(Money difference) {
    if (difference == Money()) return QStringLiteral("nenhuma");
    if (difference > Money()) return QStringLiteral("sobra de ") + shown(difference);
    return QStringLiteral("falta de ") + shown(Money().minus(difference).value_or(difference));
}

// The limit itself is still allowed: with a limit of 5, differences of 5 and -5 pass, while -6 has
// a magnitude of 6 and needs the supervisor.
bool needsSupervisor(Money difference, Money limit) {
    const Money magnitude =
        difference < Money() ? Money().minus(difference).value_or(difference) : difference;
    return magnitude > limit;
}

// Works in two stages. The reason and supervisor rules are judged first, without a transaction, on
// the difference between the count and the expected cash the window showed. The transaction then
// recomputes the expected cash and goes on just when it equals the shown one, which keeps those
// earlier judgements valid for what is written.
Closed Close(data::Connection &connection, const Closing &closing) {
    const QString clerk = clerkOf(connection);
    const auto shownDifference = closing.counted.total.minus(closing.shownExpected);
    if (!shownDifference)
        throw Refusal(kTotal, QStringLiteral("A contagem passa do limite que o sistema registra. "
                                             "Nada foi gravado."));
    const QString reason = closing.reason.trimmed();
    const QString named = closing.supervisor.trimmed();
    if (*shownDifference != Money() && reason.isEmpty())
        throw Refusal(QStringLiteral("Reason"),
                      QStringLiteral("O caixa fecha com %1: informe o motivo da diferença. Nada "
                                     "foi gravado.")
                          .arg(differenceText(*shownDifference)));
    const bool beyondLimit = needsSupervisor(*shownDifference, closing.limit);
    if (beyondLimit && named.isEmpty())
        throw Refusal(QStringLiteral("Supervisor"),
                      QStringLiteral("A %1 passa do limite de %2: um supervisor precisa "
                                     "confirmá-la. Informe o nome do supervisor. Nada foi "
                                     "gravado.")
                          .arg(differenceText(*shownDifference), shown(closing.limit)));
    // The part of the clerk's name before any "@" is compared without regard to case, so "Ana"
    // cannot confirm the close of "ana@localhost".
    if (beyondLimit && named.compare(clerk.section(u'@', 0, 0), Qt::CaseInsensitive) == 0)
        throw Refusal(QStringLiteral("Supervisor"),
                      QStringLiteral("A confirmação precisa de outra pessoa, não do próprio "
                                     "caixa. Nada foi gravado."));
    checkLengths(QStringLiteral("tblCashSessions"), {{"Reason", reason}, {"Supervisor", named}});
    // A supervisor's own connection, where there is one, writes the close it confirms.
    data::Connection &writer =
        beyondLimit && closing.supervisorConnection ? *closing.supervisorConnection : connection;
    // With a separate connection, the name stored is the one that connection answers to, not the
    // typed one. The typed name is still required by the checks above in both cases.
    const QString supervisor = &writer == &connection ? named : clerkOf(writer);

    return retried(writer, [&]() -> Closed {
        data::Connection::WriteTransaction transaction(writer);
        // Looks the session up by the drawer's clerk, not by the writer's own name, because a
        // supervisor's connection may be the one writing. Being in a write transaction, the read
        // also takes the locking clause before the postings are summed.
        const auto open = openSession(writer, clerk);
        if (!open || open->sessionId != closing.sessionId)
            throw Refusal(kSession, QStringLiteral("A sessão de caixa nº %1 não está aberta por "
                                                   "%2. Nada foi gravado.")
                                        .arg(closing.sessionId, clerk));
        const Expected expected = expectedOf(writer, *open);
        // If the window showed 320 and a cash deposit of 50 was linked afterwards, the sum is now
        // 370 and the count no longer answers the right question, so a new one is asked for.
        if (expected.expected != closing.shownExpected)
            throw Refusal(QStringLiteral("Counted"),
                          QStringLiteral("Entrou um lançamento no caixa depois da conferência: "
                                         "conte o caixa de novo. Nada foi gravado."));
        QString update = QStringLiteral("UPDATE tblCashSessions SET ClosedAt = ?, "
                                        "ExpectedCash = ?, CountedCash = ?, Reason = ?");
        // Values follow the order of the placeholders: the supervisor, when there is one, must be
        // added before the session number of the WHERE clause. An empty reason is stored as null.
        QVariantList values = {QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                               QVariant::fromValue(expected.expected),
                               QVariant::fromValue(closing.counted.total),
                               reason.isEmpty() ? QVariant() : QVariant(reason)};
        // Only a supervisor's role may write it on a server.
        if (beyondLimit) {
            update += QStringLiteral(", Supervisor = ?");
            values << supervisor;
        }
        update += QStringLiteral(" WHERE SessionID = ? AND ClosedAt IS NULL");
        values << closing.sessionId;
        // The update has to stay first in the list, because the test below reads its affected-row
        // count from the front of the results.
        std::vector<data::Connection::Statement> rows = {{update, values}};
        for (auto &row : countRows(closing.sessionId, kClosing, closing.counted))
            rows.push_back(std::move(row));
        // Anything but one updated row means the session was not closed by this statement. The
        // exception leaves before the commit.
        if (writer.executeAll(rows).front() != 1)
            throw data::DatabaseError(QStringLiteral("A sessão de caixa nº %1 não pôde ser "
                                                     "fechada. Nada foi gravado.")
                                          .arg(closing.sessionId));
        transaction.commit();
        return {expected.expected, *shownDifference};
    });
}

// The comparison with NULL sorts as 1 for an open session and 0 for a closed one, so descending
// order puts the open one first. Among closed ones the highest rowid wins.
std::optional<QString> currentSession(data::Connection &connection, const QString &clerk) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT SessionID FROM tblCashSessions WHERE Clerk = ? ORDER BY ClosedAt IS "
                       "NULL DESC, rowid DESC LIMIT 1"),
        {clerk});
    if (!row) return std::nullopt;
    return (*row)[0].toString();
}

Bulletin bulletinOf(data::Connection &connection, const QString &sessionId) {
    const auto row = connection.readRow(
        QStringLiteral("SELECT %1, ClosedAt, ExpectedCash, CountedCash, Reason, Supervisor FROM "
                       "tblCashSessions WHERE SessionID = ?")
            .arg(QLatin1String(kSessionColumns)),
        {sessionId});
    if (!row)
        throw Refusal(kSession,
                      QStringLiteral("A sessão de caixa nº %1 não está gravada.").arg(sessionId));
    // The figures are first computed from the postings, then a closed session's expected cash is
    // replaced by the stored one, so the bulletin shows what the clerk closed against. The cash
    // in, cash out and other modes still come from the postings.
    Bulletin b;
    b.session = sessionOf(*row);
    b.expected = expectedOf(connection, b.session);
    b.closedAt = (*row)[5].toString();
    // An empty closing time marks the session as open; counted then stays without a value, which
    // keeps "not counted yet" apart from a count of zero.
    if (!b.closedAt.isEmpty()) {
        b.expected.expected = Money::fromTenThousandths((*row)[6].toLongLong());
        b.counted = Money::fromTenThousandths((*row)[7].toLongLong());
    }
    b.reason = (*row)[8].toString();
    b.supervisor = (*row)[9].toString();
    data::RowBlock rows;
    rows.read(connection,
              QStringLiteral("SELECT t.Code, t.Dated, t.CustomerID, t.Narration, t.Mode, t.Debit, "
                             "t.Credit FROM tblCashPostings p JOIN tblTransactions t ON t.Code = "
                             "p.TransactionCode WHERE p.SessionID = ? ORDER BY t.Code"),
              {sessionId});
    for (int r = 0; r < rows.rowCount(); ++r)
        b.lines.push_back({rows.integer(r, 0), QDate::fromString(rows.text(r, 1), Qt::ISODate),
                           rows.text(r, 2), rows.text(r, 3), rows.text(r, 4),
                           Money::fromTenThousandths(rows.integer(r, 5)),
                           Money::fromTenThousandths(rows.integer(r, 6))});
    return b;
}

// Call it inside the posting's write transaction: openSession adds the locking clause just there.
// Without an open session the result is a refusal when one is required, and otherwise nullopt,
// leaving the caller with no session to link.
std::optional<QString> postingSession(data::Connection &connection, bool required) {
    const QString clerk = clerkOf(connection);
    const auto open = openSession(connection, clerk);
    if (!open && required)
        throw Refusal(kSession, QStringLiteral("Não há caixa aberto para %1: abra o caixa em "
                                               "\"Caixa\" > \"Abrir caixa...\" antes de lançar. "
                                               "Nada foi gravado.")
                                    .arg(clerk));
    if (!open) return std::nullopt;
    return open->sessionId;
}

// The ledger code is looked up by the statement itself when it runs, so the caller need not know
// it. The voucher's row must already be in tblLedgerVouchers; with no match the SELECT is empty
// and nothing is linked.
data::Connection::Statement linkToSession(const QString &sessionId, Kind kind,
                                          const QString &voucherId) {
    return {QStringLiteral("INSERT INTO tblCashPostings (TransactionCode, SessionID) SELECT "
                           "TransactionCode, ? FROM tblLedgerVouchers WHERE Kind = ? AND "
                           "VoucherID = ?"),
            {sessionId,
             QLatin1String(kind == Kind::Deposit ? data::kDepositKind : data::kWithdrawalKind),
             voucherId}};
}

} // namespace books::cash
