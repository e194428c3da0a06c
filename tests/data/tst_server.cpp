/*
 * Exercises connections to a PostgreSQL server: which databases are refused on opening, what the
 * error messages say, how a password is asked for, what happens when a session ends, and how
 * values are read. Helpers built on libpq change or inspect the server from outside the connection
 * under test, some of them through the database named by CAIXOLO_TEST_DATABASE. A typical test
 * opens a connection, disturbs it from outside, then checks both the message thrown and what the
 * database holds afterwards. Message checks look for Portuguese fragments, so rewording a message
 * can fail a test.
 */
#include "TestDatabase.h"
#include "data/Connection.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/pg/PgConnection.h"

#include <QtTest>
#include <libpq-fe.h>

namespace {

// Runs statements on a database with libpq alone, as another program would.
QVariant runOn(const QString &uri, const QString &sql) {
    // Gives the first field of the first row as text, or an invalid QVariant when there are no
    // rows. Failures end the whole test program through qFatal, since the tests cannot go on
    // without the change they asked for.
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) qFatal("server: %s", PQerrorMessage(conn));
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    // A statement that returns no rows answers COMMAND_OK, and a SELECT answers TUPLES_OK even
    // when it finds nothing.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        qFatal("server: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
    QVariant value;
    // PQgetvalue points into the result, so the text is copied into a QString before PQclear frees
    // it.
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
        value = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(conn);
    return value;
}

QString tablesOf(const QString &uri) {
    // string_agg over no rows is NULL, which coalesce turns into empty text. The fixed order lets
    // two lists be compared as plain strings.
    return runOn(uri, QStringLiteral("SELECT coalesce(string_agg(table_name, ',' ORDER BY "
                                     "table_name), '') FROM information_schema.tables WHERE "
                                     "table_schema = current_schema()"))
        .toString();
}

} // namespace

// What only a database on a PostgreSQL server has: its check of what the database holds, its
// URI, its lost connections.
class tst_Server : public QObject {
    Q_OBJECT

private slots:
    void a_database_that_is_not_the_banks_is_refused_untouched_data();
    void a_database_that_is_not_the_banks_is_refused_untouched();
    void a_password_in_the_uri_is_refused_without_showing_it();
    void an_unreachable_server_is_named_in_the_message();
    void a_server_that_wants_a_password_gets_it_from_the_prompt_and_it_is_never_told();
    void marks_become_numbered_parameters_data();
    void marks_become_numbered_parameters();
    void a_lost_connection_is_told_naming_the_server_and_the_next_use_reconnects();
    void a_connection_lost_inside_a_write_writes_nothing();
    void a_code_written_by_another_clerk_first_is_a_duplicate_refusal();
    void a_write_a_refused_statement_ended_cannot_be_committed();
    void the_streamed_read_gives_each_value_as_the_cursor_read_does_data();
    void the_streamed_read_gives_each_value_as_the_cursor_read_does();
};

void tst_Server::a_database_that_is_not_the_banks_is_refused_untouched_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("says");
    // This change runs on a database that is still empty, while the other two need the bank's
    // tables to be there already.
    QTest::newRow("another program's table") << "CREATE TABLE invoices (id int)"
                                             << "outras tabelas";
    QTest::newRow("a bank table with another column")
        << "ALTER TABLE tblCustomers ADD COLUMN Nickname text"
        << "tabelas diferentes";
    // One above the version this program knows, so the case stays right when kVersion is raised.
    QTest::newRow("a later version")
        << QStringLiteral("UPDATE tblSchema SET Version = %1").arg(data::schema::kVersion + 1)
        << "versão mais nova";
}

void tst_Server::a_database_that_is_not_the_banks_is_refused_untouched() {
    QFETCH(QString, change);
    QFETCH(QString, says);
    const QString uri = TestDatabase::newServerDatabase();
    // Opening a new database creates the bank's tables, which the ALTER and UPDATE need. For
    // CREATE this is skipped, so the foreign table stands alone.
    if (!change.startsWith(QLatin1String("CREATE"))) data::Connection::open(uri);
    runOn(uri, change);
    // Taken after the change, so a difference later on can come only from the refused open.
    const QString before = tablesOf(uri);
    try {
        data::Connection::open(uri);
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        // The message must give the reason and also say that nothing was altered; the comparison
        // of tables below checks that this is true.
        QVERIFY2(e.message().contains(says) && e.message().contains(QStringLiteral("Nada foi "
                                                                                   "alterado")),
                 qPrintable(e.message()));
    }
    QCOMPARE(tablesOf(uri), before);
}

void tst_Server::a_password_in_the_uri_is_refused_without_showing_it() {
    QUrl url(TestDatabase::newServerDatabase());
    // QUrl::toString() keeps the password when given no options, so open() does receive it in the
    // text.
    url.setPassword(QStringLiteral("s3gredo"));
    try {
        data::Connection::open(url.toString());
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("senha")) &&
                     !e.message().contains(QStringLiteral("s3gredo")),
                 qPrintable(e.message()));
    }
}

void tst_Server::an_unreachable_server_is_named_in_the_message() {
    QUrl url(TestDatabase::newServerDatabase());
    url.setPort(1); // nothing listens there
    try {
        data::Connection::open(url.toString());
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        // The port must be named along with the host.
        QVERIFY2(e.message().contains(url.host() + QStringLiteral(":1")), qPrintable(e.message()));
    }
}

void tst_Server::a_server_that_wants_a_password_gets_it_from_the_prompt_and_it_is_never_told() {
    const QString password = QStringLiteral("s3gredo-do-caixa");
    const QUrl url(TestDatabase::newPasswordDatabase(password));

    QStringList answers;
    QStringList asked;
    // Stands in for the clerk: notes which server was named and hands out the prepared answers in
    // order. No answer left means the clerk cancelled.
    data::Connection::setPasswordPrompt([&](const QString &server, bool) -> std::optional<QString> {
        asked << server;
        if (answers.isEmpty()) return std::nullopt;
        return answers.takeFirst();
    });
    // Cancelled: refused, the server named.
    try {
        data::Connection::open(url.toString());
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("cancelada")) &&
                     e.message().contains(url.host()),
                 qPrintable(e.message()));
    }
    // A cancelled prompt is not shown again.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(url.host()), qPrintable(asked.first()));
    // A wrong password is asked for again; the right one connects.
    asked.clear();
    // The first answer is refused and the second accepted, which makes the two prompts counted
    // below.
    answers = {QStringLiteral("errada"), password};
    auto connection = data::Connection::open(url.toString());
    QCOMPARE(asked.size(), 2);
    QCOMPARE(connection->readRow(QStringLiteral("SELECT count(*) FROM tblCustomers"))->at(0),
             QVariant(qint64(0)));
    // A lost connection comes back with the password given, without asking again.
    runOn(qEnvironmentVariable("CAIXOLO_TEST_DATABASE"),
          QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                         "usename = 'caixolo_password'"));
    // The lost session is noticed on its next use, which throws; the use after that connects
    // again.
    QVERIFY_THROWS_EXCEPTION(data::DatabaseError, connection->readRow(QStringLiteral("SELECT 1")));
    QCOMPARE(connection->readRow(QStringLiteral("SELECT 1"))->at(0), QVariant(qint64(1)));
    // Still the two prompts from before, so the reconnection used the password kept in memory.
    QCOMPARE(asked.size(), 2);
    // The password changed on the server: the one kept is refused and the clerk asked again;
    // three refused passwords: refused, and no message holds what was typed.
    runOn(qEnvironmentVariable("CAIXOLO_TEST_DATABASE"),
          QStringLiteral("ALTER ROLE caixolo_password PASSWORD 'outra-senha'"));
    asked.clear();
    // All three wrong answers begin with the old password, so the single search for it in the
    // message covers whatever was typed.
    answers = {password + QStringLiteral("1"), password + QStringLiteral("2"),
               password + QStringLiteral("3")};
    try {
        data::Connection::open(url.toString());
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(!e.message().contains(password), qPrintable(e.message()));
    }
    // Trying the kept password shows no prompt and does not count as one of the three.
    QCOMPARE(asked.size(), 3);
    // The prompt is shared by all connections and refers to local variables of this test, so it
    // must be removed before they go out of scope.
    data::Connection::setPasswordPrompt({});
}

void tst_Server::marks_become_numbered_parameters_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << "a = ? AND b = ?"
                              << "a = $1 AND b = $2";
    // A numbered mark keeps its number, so one parameter can serve in two places.
    QTest::newRow("numbered, used twice") << "a = ?1 OR b = ?2 OR c = ?1"
                                          << "a = $1 OR b = $2 OR c = $1";
    // A plain mark after ?2 takes the next number, 3, even though $1 is not used.
    QTest::newRow("after a numbered one") << "a = ?2 AND b = ?"
                                          << "a = $2 AND b = $3";
    // Marks inside single-quoted texts and double-quoted names stay as they are and use up no
    // number, so the real one is $1.
    QTest::newRow("inside texts and names") << "a = '?' AND \"b?\" = ?"
                                            << "a = '?' AND \"b?\" = $1";
    // The apostrophe in "row's" must not open a text; if it did, the mark on the next line would
    // be skipped. The line break ends the comment.
    QTest::newRow("inside a line comment") << "-- the row's ?\na = ?"
                                           << "-- the row's ?\na = $1";
    QTest::newRow("a comment to the end") << "a = ? -- ?"
                                          << "a = $1 -- ?";
    QTest::newRow("inside nested block comments") << "/* ? /* ? */ ? */ a = ? /* ?"
                                                  << "/* ? /* ? */ ? */ a = $1 /* ?";
    // Nothing between the two $$ is converted, and the quote and comment inside the body must not
    // hide its end.
    QTest::newRow("inside a dollar-quoted body")
        << "DO $$ BEGIN PERFORM '?'; -- ?\n END $$; SELECT ?"
        << "DO $$ BEGIN PERFORM '?'; -- ?\n END $$; SELECT $1";
    // A body opened by $f$ ends only at the next $f$; the $$ within it is ordinary text.
    QTest::newRow("inside a tagged body holding $$") << "SELECT $f$ ? $$ ? $f$, ?"
                                                     << "SELECT $f$ ? $$ ? $f$, $1";
    // Here $b$ is part of the name a$b$. Taken as an opening tag it would swallow the rest, and
    // the mark would stay a question mark.
    QTest::newRow("a $ inside a name opens no body") << "SELECT a$b$ FROM t WHERE c = ?"
                                                     << "SELECT a$b$ FROM t WHERE c = $1";
}

void tst_Server::marks_become_numbered_parameters() {
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // Works on the text alone, so these cases need no database.
    QCOMPARE(data::PgConnection::dollarMarks(sql), expected);
}

namespace {

void endSessionsOf(const QString &uri) {
    // The path of the URI is the database name behind a slash, which mid(1) drops: "/abc" gives
    // "abc".
    const QString name = QUrl(uri).path().mid(1);
    // Ends the sessions from another database, so that the session doing it is not among those
    // ended. The test's own TestDatabase session on this database goes too.
    runOn(qEnvironmentVariable("CAIXOLO_TEST_DATABASE"),
          QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                         "datname = '%1'")
              .arg(name));
}

} // namespace

void tst_Server::a_lost_connection_is_told_naming_the_server_and_the_next_use_reconnects() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Corrente"), QStringLiteral("100"));
    endSessionsOf(db.path());
    // The loss is reported instead of being hidden by a silent retry.
    try {
        connection->readRow(QStringLiteral("SELECT count(*) FROM tblAccTypes"));
        QFAIL("read");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("foi perdida")) &&
                     e.message().contains(QUrl(db.path()).host()),
                 qPrintable(e.message()));
    }
    // The same connection object works again, and the row added before the loss is still there.
    QCOMPARE(connection->readRow(QStringLiteral("SELECT count(*) FROM tblAccTypes"))->at(0),
             QVariant(qint64(1)));
}

void tst_Server::a_connection_lost_inside_a_write_writes_nothing() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    try {
        // Declared inside the try, so it is destroyed before the catch block runs and the
        // connection is free of the write when it is used again below.
        data::Connection::WriteTransaction write(*connection);
        connection->execute(QStringLiteral("INSERT INTO tblAccTypes (AccountID) VALUES ('1')"));
        endSessionsOf(db.path());
        // Must not reconnect quietly: on a new session this row would be written by itself,
        // without the first one.
        connection->execute(QStringLiteral("INSERT INTO tblAccTypes (AccountID) VALUES ('2')"));
        write.commit();
        QFAIL("written");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("nada foi gravado")), qPrintable(e.message()));
    }
    // The test's own session was ended too.
    QVERIFY_THROWS_EXCEPTION(data::DatabaseError, db.count(QStringLiteral("tblAccTypes")));
    // Neither row was kept: '1' went with the ended session and '2' was refused.
    QCOMPARE(db.count(QStringLiteral("tblAccTypes")), 0);
    // After the failed write the connection can be used for new ones.
    connection->execute(QStringLiteral("INSERT INTO tblAccTypes (AccountID) VALUES ('3')"));
    QCOMPARE(db.count(QStringLiteral("tblAccTypes")), 1);
}

void tst_Server::a_code_written_by_another_clerk_first_is_a_duplicate_refusal() {
    TestDatabase db;
    auto mine = data::Connection::open(db.path());
    auto theirs = data::Connection::open(db.path());
    // This write stays open while the other clerk inserts 8, which shows that a different code
    // does not have to wait for it.
    data::Connection::WriteTransaction write(*mine);
    mine->execute(QStringLiteral("INSERT INTO tblDeposits (TransactionID) VALUES ('7')"));
    theirs->execute(QStringLiteral("INSERT INTO tblDeposits (TransactionID) VALUES ('8')"));
    write.commit();
    // Code 7 is committed by now, so the refusal comes as DuplicateError and not merely as a
    // general database error.
    QVERIFY_THROWS_EXCEPTION(
        data::DuplicateError,
        theirs->execute(QStringLiteral("INSERT INTO tblDeposits (TransactionID) VALUES ('7')")));
    // Codes 7 and 8, once each.
    QCOMPARE(db.count(QStringLiteral("tblDeposits")), 2);
}

// The server ends a transaction at its first error and answers its COMMIT with ROLLBACK: a
// caller that went on after the refusal must not be told the write was made.
void tst_Server::a_write_a_refused_statement_ended_cannot_be_committed() {
    TestDatabase db;
    auto connection = data::Connection::open(db.path());
    data::Connection::WriteTransaction write(*connection);
    connection->execute(QStringLiteral("INSERT INTO tblAccTypes (AccountID) VALUES ('1')"));
    // The macro catches the exception, so the test goes on to commit as a careless caller would.
    QVERIFY_THROWS_EXCEPTION(
        data::DatabaseError,
        connection->execute(QStringLiteral("INSERT INTO tblNowhere (AccountID) VALUES ('2')")));
    try {
        write.commit();
        QFAIL("reported as made");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("nada foi gravado")), qPrintable(e.message()));
    }
    // The first insert was accepted by itself, yet it is gone with the rest of the transaction.
    QCOMPARE(db.count(QStringLiteral("tblAccTypes")), 0);
}

void tst_Server::the_streamed_read_gives_each_value_as_the_cursor_read_does_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariant>("expected");
    // This value is bound to the mark in n > ?, so 1 leaves rows 2 and 3.
    QTest::addColumn<QVariant>("from"); // the first parameter
    // One beyond 2 to the 53rd in size, which a double cannot hold: a detour through floating
    // point would give -9007199254740992.
    QTest::newRow("bigint") << "CAST(-9007199254740993 AS bigint)"
                            << QVariant(qint64(-9007199254740993)) << QVariant(qint64(1));
    QTest::newRow("integer") << "CAST(-2147483647 AS integer)" << QVariant(qint64(-2147483647))
                             << QVariant(qint64(1));
    // The lowest smallint, so a lost sign or wrong width would show.
    QTest::newRow("smallint") << "CAST(-32768 AS smallint)" << QVariant(qint64(-32768))
                              << QVariant(qint64(1));
    QTest::newRow("truth") << "true" << QVariant(qint64(1)) << QVariant(qint64(1));
    QTest::newRow("double") << "CAST(-1.5e300 AS double precision)" << QVariant(-1.5e300)
                            << QVariant(qint64(1));
    // 0.25 is exact in four bytes, so widening it to a double changes nothing.
    QTest::newRow("real") << "CAST(0.25 AS real)" << QVariant(0.25) << QVariant(qint64(1));
    QTest::newRow("date") << "DATE '2024-02-29'" << QVariant(QStringLiteral("2024-02-29"))
                          << QVariant(qint64(1));
    QTest::newRow("first date") << "DATE '0001-01-01'" << QVariant(QStringLiteral("0001-01-01"))
                                << QVariant(qint64(1));
    // Dates are read as the text PostgreSQL writes, including the BC suffix and the word infinity
    // in the next case.
    QTest::newRow("date before the era")
        << "DATE '0044-03-15 BC'" << QVariant(QStringLiteral("0044-03-15 BC"))
        << QVariant(qint64(1));
    QTest::newRow("endless date") << "DATE 'infinity'" << QVariant(QStringLiteral("infinity"))
                                  << QVariant(qint64(1));
    QTest::newRow("text") << "'Conceição ✓'" << QVariant(QStringLiteral("Conceição ✓"))
                          << QVariant(qint64(1));
    // An empty QString and not an invalid QVariant, which is what the null below must give.
    QTest::newRow("empty text") << "''" << QVariant(QString("")) << QVariant(qint64(1));
    QTest::newRow("null") << "CAST(NULL AS text)" << QVariant() << QVariant(qint64(1));
    // Read through the cursor instead.
    QTest::newRow("numeric") << "CAST(2.5 AS numeric)" << QVariant(2.5) << QVariant(qint64(1));
    // The number is bound as text here, and n > ? must still leave out row 1.
    QTest::newRow("a text parameter")
        << "'Conceição'" << QVariant(QStringLiteral("Conceição")) << QVariant(QStringLiteral("1"));
}

void tst_Server::the_streamed_read_gives_each_value_as_the_cursor_read_does() {
    QFETCH(QString, value);
    QFETCH(QVariant, expected);
    QFETCH(QVariant, from);
    TestDatabase db;
    // Opened as PgConnection because copyRows() is called on it directly.
    auto connection = data::PgConnection::open(db.path());
    const QString sql = QStringLiteral("SELECT n, %1 FROM generate_series(1, 3) n WHERE n > ? "
                                       "ORDER BY n LIMIT ?")
                            .arg(value);
    // The second parameter is null, and LIMIT NULL means no limit; it also puts a null among the
    // bound values.
    const QVariantList parameters{from, QVariant()};
    data::RowBlock streamed, cursor;
    {
        // The true makes n the key, as in the cursor read below, so the value under test is column
        // 0 in both blocks. finish() comes after the last row, and the scope closes the Appender
        // before its block is read.
        data::RowBlock::Appender rows(streamed, true, {});
        connection->copyRows(sql, parameters, rows);
        rows.finish();
    }
    cursor.read(*connection, sql, parameters, true);
    QCOMPARE(streamed.rowCount(), 2);
    QCOMPARE(cursor.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // Row 0 holds n = 2, since n = 1 was filtered out.
        QCOMPARE(streamed.key(r), qint64(r + 2));
        QCOMPARE(cursor.key(r), qint64(r + 2));
        QCOMPARE(streamed.value(r, 0), expected);
        QCOMPARE(cursor.value(r, 0), expected);
    }
}

QTEST_MAIN(tst_Server)
#include "tst_server.moc"
