#pragma once

#include "books/Posting.h"
#include "books/Refusal.h"
#include "data/Connection.h"
#include "data/Money.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

// A clerk's cash drawer: a session opened with the cash counted, every posting made while it is
// open linked to it (in the posting's own transaction), and closed with a blind count against
// the cash its postings say should be there. The clerk is whom the history names for the
// connection; the database keeps one open session per clerk.
namespace books::cash {

// A face of the real's notes and coins, largest first, and the name its count goes by.
struct Face {
    data::Money value;
    QString name;    // "Notes200" ... "Coins005"
    QString caption; // "R$ 200", "R$ 0,05"
};
const std::vector<Face> &faces();

// The stages a count is made at.
inline const char *const kOpening = "ABERTURA";
inline const char *const kClosing = "FECHAMENTO";

// A count as the clerk typed it: the pieces of each face, in the order of faces() ("" for none),
// or only the total.
struct TypedCount {
    std::vector<QString> pieces;
    QString total;
};
// A count read: its total and the pieces of each face counted (none when only the total was
// typed).
struct Count {
    data::Money total;
    std::vector<std::pair<data::Money, qint64>> pieces;
};
// Refused (field: the face's name, or "Total") for pieces that are not a whole number, a total
// that is not an amount or differs from the pieces, or nothing typed.
Count readCount(const TypedCount &typed);

struct Session {
    QString sessionId;
    QString clerk;
    QDate dated;
    QString openedAt; // UTC, ISO
    data::Money opening;
};

// Whom the connection's postings belong to.
QString clerkOf(data::Connection &connection);
// The clerk's open session, if any.
std::optional<Session> openSession(data::Connection &connection, const QString &clerk);

// Opens the connection's clerk's session with the cash counted, in one write transaction.
// Refused (field "Session") while the clerk has one open.
Session Open(data::Connection &connection, const Count &count);

// A mode of the postings other than cash, with what came in and went out by it.
struct ModeTotal {
    QString mode;
    data::Money in;
    data::Money out;
    int postings = 0;
};
// What the session's postings say: the cash that came in and went out, the cash expected in the
// drawer, and the other modes apart.
struct Expected {
    data::Money cashIn;
    data::Money cashOut;
    data::Money expected;
    int cashPostings = 0;
    std::vector<ModeTotal> others;
};
Expected expectedOf(data::Connection &connection, const Session &session);
// The change a ledger row `t` makes to the cash in the drawer, as SQL: a deposit in "DINHEIRO"
// comes in, a withdrawal paid out (no mode of its own) goes out, any other mode leaves it.
QString cashChangeSql();

// What the closing window holds when the clerk saves.
struct Closing {
    QString sessionId;
    Count counted;
    data::Money shownExpected; // the expected cash the window showed after the count
    QString reason;
    QString supervisor;
    data::Money limit; // a difference beyond it needs the supervisor
    // Where the database has roles (a server): the supervisor's own connection (openAs), which
    // alone may write the confirmation, and so writes the close beyond the limit. On a file the
    // clerk's connection writes it with the supervisor's name.
    data::Connection *supervisorConnection = nullptr;
};
struct Closed {
    data::Money expected;
    data::Money difference; // counted - expected: positive a surplus (sobra), negative a shortage
};
// Closes the session with the count, in one write transaction. Refused when the session is not
// the clerk's open one, when a posting came in since the expected cash was shown (field
// "Counted"), for a difference without a reason ("Reason") and for one beyond the limit without
// another person's confirmation ("Supervisor"). The session is the connection's clerk's; a close
// beyond the limit with a supervisor's connection is written by that connection, naming whom the
// history names for it.
Closed Close(data::Connection &connection, const Closing &closing);

// True for a difference (either way) beyond the limit: closed only with a supervisor's
// confirmation.
bool needsSupervisor(data::Money difference, data::Money limit);

// A difference as the windows and the bulletin tell it: "sobra de 5", "falta de 2,5", "nenhuma".
QString differenceText(data::Money difference);

// What a session's bulletin prints: the session, each posting linked to it, the figures of its
// close (none while it is open) and the counts.
struct BulletinLine {
    qint64 code = 0; // the ledger row's
    QDate dated;
    QString customerId;
    QString narration;
    QString mode;
    data::Money in;
    data::Money out;
};
struct Bulletin {
    Session session;
    std::vector<BulletinLine> lines;
    Expected expected; // for a closed session, the expected cash it was closed with
    QString closedAt;  // "" while open
    std::optional<data::Money> counted;
    QString reason;
    QString supervisor;
};
// The clerk's open session, or else the last one closed; none when the clerk has had none.
std::optional<QString> currentSession(data::Connection &connection, const QString &clerk);
// Throws books::Refusal when the session is not there.
Bulletin bulletinOf(data::Connection &connection, const QString &sessionId);

// In a posting's write transaction: the clerk's open session, the session row held until the
// end (a close waits for the posting); refused (field "Session") when there is none and one is
// required.
std::optional<QString> postingSession(data::Connection &connection, bool required);
// The statement that links the voucher's ledger row, written before it in the transaction, to
// the session.
data::Connection::Statement linkToSession(const QString &sessionId, Kind kind,
                                          const QString &voucherId);

} // namespace books::cash
