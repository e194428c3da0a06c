/*
 * Supplies reference timings and lookups by running SQL straight against the SQLite file, through
 * the sqlite3 shell or the C API. The timed functions hand their work to command() and measure(),
 * while the lookups open a connection, run one statement and close again. Each statement must be
 * finalized before its Database goes out of scope, and any SQLite error in opening or preparing
 * ends the program.
 */
#include "Yardsticks.h"

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace bench {

namespace {

void bindTexts(sqlite3_stmt *stmt, const QStringList &parameters) {
    for (int i = 0; i < parameters.size(); ++i) {
        const QByteArray p = parameters[i].toUtf8();
        // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the bytes,
        // which is needed because p is destroyed at the end of each pass, before the statement is
        // stepped.
        sqlite3_bind_text(stmt, i + 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    }
}

// A read-only connection for the yardsticks, closed when it goes.
class Database {
public:
    explicit Database(const QString &file) {
        // Without the per-call mutex, as Qt's own SQLite connection is opened.
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail("open");
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The caller owns the returned statement and has to finalize it: sqlite3_close() refuses to
    // close a connection that still has statements.
    sqlite3_stmt *prepare(const QString &sql) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            fail(qPrintable(sql));
        return stmt;
    }
    [[noreturn]] void fail(const char *what) {
        std::fprintf(stderr, "bench: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::exit(1);
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace

Result sqliteCli(const QString &file, const QString &sql, const QStringList &parameters, int runs) {
    QStringList argv{QStringLiteral("sqlite3")};
    for (int i = 0; i < parameters.size(); ++i) {
        // The value is an SQL expression: a string literal, or 2015-11-01 would be 2003. The
        // double quotes keep its single quotes through the dot-command's own parsing.
        QString literal = parameters[i];
        literal.replace(QLatin1Char('\''), QLatin1String("''"));
        // Backslashes are doubled before double quotes are escaped; the other way round, the
        // backslash added for a quote would itself be doubled. O'Brien as the first parameter ends
        // up as .parameter set ?1 "'O''Brien'".
        literal.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        literal.replace(QLatin1Char('"'), QLatin1String("\\\""));
        argv << QStringLiteral("-cmd")
             << QStringLiteral(".parameter set ?%1 \"'%2'\"").arg(i + 1).arg(literal);
    }
    return command(argv << file << sql, runs);
}

Result stepLoop(const QString &file, const QString &sql, const QStringList &parameters, int runs) {
    long long rows = 0;
    Result r = measure(
        [&] {
            // Opened inside the timed function, so each run pays for opening, preparing and
            // closing as well as for reading the rows.
            Database db(file);
            sqlite3_stmt *stmt = db.prepare(sql);
            bindTexts(stmt, parameters);
            // Reset for each run, so the count reported is that of the last run and not a sum over
            // all of them.
            rows = 0;
            long long sink = 0;
            const int columns = sqlite3_column_count(stmt);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < columns; ++c) {
                    switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER:
                        sink += sqlite3_column_int64(stmt, c);
                        break;
                    case SQLITE_FLOAT:
                        sink += (long long)sqlite3_column_double(stmt, c);
                        break;
                    case SQLITE_TEXT:
                        // Reads the length and the first byte, so the text is really fetched. An
                        // empty text adds 0, its first byte being the terminator.
                        sink += sqlite3_column_bytes(stmt, c) + *sqlite3_column_text(stmt, c);
                        break;
                    default:
                        break;
                    }
                }
            }
            sqlite3_finalize(stmt);
            if (sink == 42) std::printf(" "); // keeps the reads from being optimised away
        },
        runs);
    r.extra["rows"] = double(rows);
    return r;
}

QStringList texts(const QString &file, const QString &sql, const QStringList &parameters) {
    Database db(file);
    sqlite3_stmt *stmt = db.prepare(sql);
    bindTexts(stmt, parameters);
    QStringList out;
    // Takes the first column only, so further columns in the query are ignored.
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                 sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    return out;
}

long long scalar(const QString &file, const QString &sql, const QStringList &parameters) {
    Database db(file);
    sqlite3_stmt *stmt = db.prepare(sql);
    bindTexts(stmt, parameters);
    // Gives 0 when there is no row, and also when the value is NULL, as SQLite converts NULL to 0.
    const long long v = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return v;
}

// An empty table gives an empty string, through value(0). With equal counts, the query does not
// fix which customer is chosen.
QString busiestCustomer(const QString &file) {
    return texts(file, QStringLiteral("SELECT CustomerID FROM tblTransactions GROUP BY CustomerID "
                                      "ORDER BY count(*) DESC LIMIT 1"))
        .value(0);
}

// Adds up the payload of the table's pages, without page overhead or free space. It needs an
// SQLite library built with the dbstat table; otherwise preparing fails and the program exits. An
// unknown name sums to NULL and so gives 0.
long long tableBytes(const QString &file, const QString &table) {
    return scalar(file, QStringLiteral("SELECT sum(payload) FROM dbstat WHERE name = ?"), {table});
}

} // namespace bench
