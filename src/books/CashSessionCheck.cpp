/*
 * Audits the stored cash sessions by recomputing their figures in SQL and comparing them with what
 * was written. One query returns a row per session with its stored amounts, the cash its postings
 * imply and the sums of its counted pieces; checkCashSessions turns disagreements into findings. A
 * second query lists links and counts whose other end does not exist. Findings are appended to the
 * caller's list, and nothing is written to the database.
 */
#include "books/CashSessionCheck.h"

#include "books/CashSession.h"
#include "data/Connection.h"
#include "data/RowBlock.h"

namespace books {

namespace {

using data::Money;

// Each session with the cash of its postings and the sums of its two counts (null without one).
const char *const kSessionsSql = R"sql(
SELECT s.SessionID, s.Clerk, s.ClosedAt IS NOT NULL, s.OpeningCash, s.ExpectedCash,
       s.CountedCash, s.Reason, s.Supervisor,
       s.OpeningCash + coalesce((SELECT sum(%1) FROM tblCashPostings p
                                 JOIN tblTransactions t ON t.Code = p.TransactionCode
                                 WHERE p.SessionID = s.SessionID), 0),
       (SELECT sum(c.Denomination * c.Pieces) FROM tblCashCounts c
        WHERE c.SessionID = s.SessionID AND c.Stage = '%2'),
       (SELECT sum(c.Denomination * c.Pieces) FROM tblCashCounts c
        WHERE c.SessionID = s.SessionID AND c.Stage = '%3')
FROM tblCashSessions s
ORDER BY s.rowid
)sql";

// Links to a ledger row or a session that is not there, and counts of no session.
const char *const kStraysSql = R"sql(
SELECT 'lançamento ' || CAST(p.TransactionCode AS TEXT) || ' ligado à sessão de caixa nº ' ||
       p.SessionID || ', ' || CASE WHEN t.Code IS NULL THEN 'lançamento que não existe'
                                   ELSE 'sessão que não existe' END
FROM tblCashPostings p
LEFT JOIN tblTransactions t ON t.Code = p.TransactionCode
LEFT JOIN tblCashSessions s ON s.SessionID = p.SessionID
WHERE t.Code IS NULL OR s.SessionID IS NULL
UNION ALL
SELECT 'contagem de caixa da sessão nº ' || c.SessionID || ', sessão que não existe'
FROM tblCashCounts c
WHERE NOT EXISTS (SELECT 1 FROM tblCashSessions s WHERE s.SessionID = c.SessionID)
)sql";

// The two amounts are optional: a finding about a missing reason or a stray link carries text
// alone.
Finding finding(const QString &what, std::optional<Money> stored = std::nullopt,
                std::optional<Money> expected = std::nullopt) {
    Finding f;
    f.what = what;
    f.stored = stored;
    f.expected = expected;
    return f;
}

Money money(const data::RowBlock &rows, int r, int c) {
    return Money::fromTenThousandths(rows.integer(r, c));
}

} // namespace

// Takes the cash rule from cashChangeSql, the same conditions the close uses, so both judge a
// posting alike. Rows are read by position: 3 to 5 are the stored opening, expected and counted
// cash, 8 is the recomputed expected cash, and 9 and 10 are the sums of the opening and closing
// pieces.
void checkCashSessions(data::Connection &connection, std::vector<Finding> &out) {
    data::RowBlock rows;
    rows.read(connection,
              QString::fromUtf8(kSessionsSql)
                  .trimmed()
                  .arg(cash::cashChangeSql(), QLatin1String(cash::kOpening),
                       QLatin1String(cash::kClosing)),
              {});
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString session =
            QStringLiteral("sessão de caixa nº %1 (%2)").arg(rows.text(r, 0), rows.text(r, 1));
        const bool closed = rows.integer(r, 2) != 0;
        // A null sum means no pieces were recorded for the opening, as when just a total was
        // typed, so there is nothing to compare. This test also covers sessions still open.
        if (!rows.isNull(r, 9) && money(rows, r, 9) != money(rows, r, 3))
            out.push_back(finding(session + QStringLiteral(": a abertura não é a soma das "
                                                           "cédulas e moedas contadas"),
                                  money(rows, r, 3), money(rows, r, 9)));
        // The remaining tests concern figures that are written at the close.
        if (!closed) continue;
        // An opening of 100 with 250 in and 30 out implies 320; a stored 370 is reported with 370
        // as stored and 320 as expected.
        if (money(rows, r, 4) != money(rows, r, 8))
            out.push_back(finding(session + QStringLiteral(": o esperado no fechamento não é a "
                                                           "abertura mais os lançamentos em "
                                                           "dinheiro"),
                                  money(rows, r, 4), money(rows, r, 8)));
        if (!rows.isNull(r, 10) && money(rows, r, 10) != money(rows, r, 5))
            out.push_back(finding(session + QStringLiteral(": o contado no fechamento não é a "
                                                           "soma das cédulas e moedas"),
                                  money(rows, r, 5), money(rows, r, 10)));
        // Counted minus expected, as in the close, so a positive value is a surplus. An
        // overflowing subtraction gives no value, and the two tests that use it are passed over.
        const auto difference = money(rows, r, 5).minus(money(rows, r, 4));
        if (difference && *difference != Money() && rows.text(r, 6).trimmed().isEmpty())
            out.push_back(finding(session + QStringLiteral(": fechada com %1 sem motivo")
                                                .arg(cash::differenceText(*difference))));
        // A supervisor's name on the row means the difference was confirmed. It is still listed,
        // but with the Acknowledged weight to set it apart from a disagreement.
        if (!rows.isNull(r, 7) && difference) {
            Finding f =
                finding(session + QStringLiteral(": %1 confirmada por %2")
                                      .arg(cash::differenceText(*difference), rows.text(r, 7)));
            f.weight = Finding::Weight::Acknowledged;
            out.push_back(std::move(f));
        }
    }
    data::RowBlock strays;
    strays.read(connection, QString::fromUtf8(kStraysSql).trimmed(), {});
    // Each row is already a finished sentence built by the query, so it becomes a finding as it
    // stands.
    for (int r = 0; r < strays.rowCount(); ++r)
        out.push_back(finding(strays.text(r, 0)));
}

} // namespace books
