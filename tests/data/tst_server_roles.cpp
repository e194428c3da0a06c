/*
 * Sets up server databases with the program's --setup-roles command and tries, as a clerk's login
 * role, both what a clerk must be able to do and what the server must refuse. Office builds one
 * such database with its roles and drops them at the end. Work goes in through the data layer, the
 * caixolo command or psql, and much of the outcome is read back through asSuperuser. Several tests
 * share one Office made at the start, while those that count history from zero or alter the
 * routines make their own.
 */
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/HistoryRows.h"
#include "books/Posting.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/History.h"
#include "data/Mdl.h"
#include "data/RowBlock.h"
#include "data/Schema.h"
#include "data/WriteContext.h"
#include "data/pg/ServerSchema.h"

#include <QProcess>
#include <QtTest>
#include <libpq-fe.h>

namespace {

// Runs statements as the test server's superuser, on the database of the URI or on the
// server's maintenance database; the first value of the result.
QString asSuperuser(const QString &sql,
                    const QString &uri = qEnvironmentVariable("CAIXOLO_TEST_DATABASE")) {
    // libpq is used directly, so what is read back here does not pass through the code under test.
    // A failure ends the whole run through qFatal, which is why the failing paths free nothing.
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) qFatal("server: %s", PQerrorMessage(conn));
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        qFatal("server: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
    const QString value = status == PGRES_TUPLES_OK && PQntuples(r) > 0
                              ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                              : QString();
    PQclear(r);
    PQfinish(conn);
    return value;
}

// An exit code of -1 stands for a program that timed out or crashed, so a test that expects 0 or 1
// fails on it.
struct Run {
    int exitCode = -1;
    QString output; // standard output and error
};

Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    // psql reads statements until the end of its input, so without closing the channel it would
    // wait until the two minutes (120000 ms) are over.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) return {-1, QStringLiteral("timed out")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

Run caixolo(const QStringList &arguments) {
    return run(QStringLiteral(CAIXOLO_PROGRAM), arguments);
}

// The statements on the standard input of psql, the server's own client, stopping at the first
// error; the psql variables given are set (-v) first.
Run psql(const QString &uri, const QString &statements, const QStringList &variables = {}) {
    // -X skips the user's psqlrc, which could change the output, and -q leaves out command tags.
    // Without ON_ERROR_STOP psql goes on after an error and can exit with 0, and a refused
    // statement would look accepted.
    QStringList arguments{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", uri};
    for (const QString &v : variables)
        arguments << "-v" << v;
    return run(QStringLiteral("psql"), arguments, statements.toUtf8());
}

// Owners and grants of everything in the bank's schema, for "nothing changed" checks.
QString rightsOf(const QString &uri) {
    // Joins sorted entries for the relations, functions, triggers and the schema's grants, so two
    // states compare as two strings. A relation with default rights has a null relacl; coalesce
    // keeps that from turning its entry null, which string_agg would drop. Column definitions are
    // not part of the text.
    return asSuperuser(
        "SELECT string_agg(n, ' ' ORDER BY n) FROM (SELECT relname || ':' || "
        "pg_get_userbyid(relowner) || ':' || coalesce(relacl::text, '') AS n FROM pg_class WHERE "
        "relnamespace = 'public'::regnamespace UNION ALL SELECT proname || ':' || "
        "pg_get_userbyid(proowner) || ':' || coalesce(proacl::text, '') || prosecdef FROM pg_proc "
        "WHERE pronamespace = 'public'::regnamespace UNION ALL SELECT tgname || ':' || "
        "tgenabled::text FROM "
        "pg_trigger WHERE NOT tgisinternal UNION ALL SELECT 'schema:' || nspacl::text FROM "
        "pg_namespace WHERE nspname = 'public') o",
        uri);
}

// A bank's server database set up by `caixolo --setup-roles`, with one clerk's login role in its
// clerks' role; the roles are the database's own (named after it), dropped with it.
class Office {
public:
    // uri is declared before name and so is initialised first, which name needs: a path of /bank1
    // loses its slash and gives bank1.
    Office() : uri(TestDatabase::newServerDatabase()), name(QUrl(uri).path().mid(1)) {
        const Run setUp = caixolo({"--database", uri, "--setup-roles"});
        if (setUp.exitCode != 0) qFatal("--setup-roles: %s", qPrintable(setUp.output));
        clerk = name + "_caixa";
        // Must follow --setup-roles, which creates the clerks' role named here. For a database
        // bank1 the clerk is bank1_caixa, a member of bank1_caixas. Roles belong to the whole
        // server, so the statement can run from the maintenance database.
        asSuperuser(QString("CREATE ROLE %1 LOGIN IN ROLE %2_caixas").arg(clerk, name));
        QUrl url(uri);
        url.setUserName(clerk);
        clerkUri = url.toString();
    }
    // The order matters. The program's database is released and pending seals are awaited before
    // FORCE ends the sessions left. The database goes before the roles because PostgreSQL refuses
    // to drop a role that still owns or holds rights on something. Both drops run from the
    // maintenance database, as a database cannot be dropped from within.
    ~Office() {
        Mdl::ReleaseDatabase();
        data::history::awaitSeals();
        asSuperuser(QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        asSuperuser(QString("DROP ROLE IF EXISTS %1, %2_supervisores, %2_caixas, %2_dono")
                        .arg(clerk, name));
    }
    Office(const Office &) = delete;
    Office &operator=(const Office &) = delete;

    // What the clerk's role does through the program: an account type and a customer saved, and
    // a deposit posted, each from its window.
    void clerkPosts(const QString &customer) {
        auto connection = data::Connection::open(clerkUri);
        {
            // The context names the window and action that the history rows of this transaction
            // will carry. Its scope ends with the block, before the deposit sets its own.
            const data::WriteContextScope scope({"frmCustomers", "cmdSave"});
            data::Connection::WriteTransaction write(*connection);
            // The account type is shared by the customers, so a second call on the same Office
            // finds it and inserts nothing here. A first call thus leaves seven history rows and a
            // later one six.
            connection->execute("INSERT INTO tblAccTypes (AccountID, AccountName, InterestRate, "
                                "MinBalance) SELECT ?, ?, 1, 0 WHERE NOT EXISTS (SELECT 1 FROM "
                                "tblAccTypes WHERE AccountID = ?)",
                                {"1", "Corrente", "1"});
            connection->execute("INSERT INTO tblCustomers (CustomerID, FirstName, AccountNo, "
                                "DateJoined, OpeningBalance, AccountType) VALUES (?, 'Ana', ?, "
                                "'2026-01-02', 0, 'Corrente')",
                                {customer, "AC" + customer});
            connection->execute("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) VALUES "
                                "(?, ?, 0)",
                                {customer, "AC" + customer});
            write.commit();
        }
        const data::WriteContextScope scope({"frmDeposits", "cmdSave"});
        books::Post(*data::Connection::open(clerkUri),
                    {books::Kind::Deposit, customer, customer, "DEPÓSITO", "150", "DINHEIRO", "N/A",
                     QDate(2026, 12, 1)});
        // Seals may still be pending when Post returns; waiting here lets callers read Hash and
        // Sealed as settled values.
        data::history::awaitSeals();
    }
    QString history() {
        // One line per row in Code order, hash and seal included, so an edited, removed or added
        // row shows as a different text.
        return asSuperuser("SELECT string_agg(concat_ws('|', Code, Who, WindowName, Action, "
                           "TableName, RowKey, Before, After, Hash, Sealed), E'\\n' ORDER BY "
                           "Code) FROM tblHistory",
                           uri);
    }

    QString uri;
    QString name;
    QString clerk;
    QString clerkUri;
};

QStringList findings(data::Connection &connection) {
    QStringList lines;
    for (const books::Finding &f : books::checkBooks(connection))
        lines << f.toLine();
    return lines;
}

} // namespace

// The roles of a bank's server database: an owner that no desk logs in as, and clerks' roles that
// write the books but neither the history nor the tables' make.
class tst_ServerRoles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void a_clerk_role_is_refused_what_would_change_tables_triggers_functions_or_history_data();
    void a_clerk_role_is_refused_what_would_change_tables_triggers_functions_or_history();
    void a_clerk_posts_and_checks_and_its_history_rows_name_its_role_sealed();
    void a_clerk_copies_a_desks_books_into_the_set_up_database();
    void a_context_of_another_shape_is_recorded_as_outside_the_program_data();
    void a_context_of_another_shape_is_recorded_as_outside_the_program();
    void a_clerks_temporary_history_does_not_take_the_triggers_rows();
    void setting_up_again_changes_nothing_and_the_clerk_goes_on_posting();
    void routines_of_another_build_are_brought_up_by_the_owner_and_a_clerk_is_told_to_ask();
    void the_program_names_the_role_when_the_server_refuses_it();
    void a_clerk_role_cannot_copy_into_a_database_without_the_tables_nor_set_up_roles();

private:
    std::unique_ptr<Office> m_office; // shared by the tests that leave it as it was
};

// Qt Test runs this once, before the test slots. The posting gives the shared database the history
// rows that the refused statements aim at and the account type 1 that later tests update.
void tst_ServerRoles::initTestCase() {
    m_office = std::make_unique<Office>();
    m_office->clerkPosts("100");
}

void tst_ServerRoles::cleanupTestCase() {
    m_office.reset();
}

void tst_ServerRoles::
    a_clerk_role_is_refused_what_would_change_tables_triggers_functions_or_history_data() {
    QTest::addColumn<QString>("statement");
    // The refusal is a part of the server's own message, so the server must answer in English.
    // PostgreSQL says "must be owner" where ownership is required, as for ALTER TABLE and DROP,
    // and "permission denied" where a grant is missing.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("triggers disabled") << "ALTER TABLE tblTransactions DISABLE TRIGGER USER"
                                       << "must be owner";
    QTest::newRow("one trigger disabled")
        << "ALTER TABLE tblBalances DISABLE TRIGGER trgBalancesHistoryupdate"
        << "must be owner";
    QTest::newRow("trigger dropped") << "DROP TRIGGER trgTransactionsHistoryinsert ON "
                                        "tblTransactions"
                                     << "must be owner";
    QTest::newRow("column added") << "ALTER TABLE tblCustomers ADD COLUMN Nickname text"
                                  << "must be owner";
    QTest::newRow("history truncated") << "TRUNCATE tblHistory"
                                       << "permission denied";
    QTest::newRow("a table truncated") << "TRUNCATE tblTransactions"
                                       << "permission denied";
    QTest::newRow("history deleted") << "DELETE FROM tblHistory"
                                     << "permission denied";
    QTest::newRow("history edited") << "UPDATE tblHistory SET After = '{}' WHERE Code = 1"
                                    << "permission denied";
    QTest::newRow("history row added")
        << "INSERT INTO tblHistory (At, Who, WindowName, TableName) VALUES ('x', 'y', "
           "'frmDeposits', 'tblDeposits')"
        << "permission denied";
    QTest::newRow("seal row emptied") << "DELETE FROM tblHistorySeal"
                                      << "permission denied";
    // Replacing a function needs CREATE on the schema, which is checked before the function's
    // owner; hence "permission denied" here and "must be owner" for the DROP further down.
    QTest::newRow("seal replaced")
        << "CREATE OR REPLACE FUNCTION sealHistory() RETURNS bigint LANGUAGE sql AS 'SELECT 0'"
        << "permission denied";
    QTest::newRow("trigger function replaced")
        << "CREATE OR REPLACE FUNCTION trgTransactionsHistoryupdate() RETURNS trigger LANGUAGE "
           "plpgsql AS $$ BEGIN RETURN NULL; END $$"
        << "permission denied";
    QTest::newRow("seal dropped") << "DROP FUNCTION sealHistory()"
                                  << "must be owner";
    QTest::newRow("a table of its own") << "CREATE TABLE tblShadow (a int)"
                                        << "permission denied";
    QTest::newRow("version changed") << "UPDATE tblSchema SET Version = 1"
                                     << "permission denied";
}

void tst_ServerRoles::
    a_clerk_role_is_refused_what_would_change_tables_triggers_functions_or_history() {
    QFETCH(QString, statement);
    QFETCH(QString, refusal);
    const QString rights = rightsOf(m_office->uri);
    const QString history = m_office->history();
    const Run clerk = psql(m_office->clerkUri, statement + ";\n");
    // The exit code alone would also accept a misspelt statement or a lost connection; the words
    // show that it was the missing right that stopped it.
    QVERIFY2(clerk.exitCode != 0 && clerk.output.contains(refusal), qPrintable(clerk.output));
    QCOMPARE(rightsOf(m_office->uri), rights);
    QCOMPARE(m_office->history(), history);
}

void tst_ServerRoles::a_clerk_posts_and_checks_and_its_history_rows_name_its_role_sealed() {
    Office office;
    // On a new database this writes 3 rows from frmCustomers and 4 from frmDeposits. The 7 7 7
    // expected below are the rows, the rows with a hash and the highest Sealed, so no row is left
    // without a hash.
    office.clerkPosts("200");
    // Customer, balance row, account type, then the deposit's voucher, ledger row, their link and
    // the balance.
    QCOMPARE(asSuperuser("SELECT string_agg(DISTINCT Who, ',') || ' ' || count(*) || ' ' || "
                         "count(Hash) || ' ' || max(Sealed) FROM tblHistory",
                         office.uri),
             office.clerk + "@127.0.0.1 7 7 7");
    QCOMPARE(asSuperuser("SELECT string_agg(WindowName || ' ' || TableName, ',' ORDER BY Code) "
                         "FROM tblHistory",
                         office.uri),
             QString("frmCustomers tblAccTypes,frmCustomers tblCustomers,frmCustomers "
                     "tblBalances,frmDeposits tblDeposits,frmDeposits tblTransactions,frmDeposits "
                     "tblLedgerVouchers,frmDeposits tblBalances"));
    // The checks and the history window's reads run under the clerk's login, which shows that its
    // grants are enough for them.
    auto connection = data::Connection::open(office.clerkUri);
    QCOMPARE(data::history::who(*connection), office.clerk + "@127.0.0.1");
    QCOMPARE(findings(*connection), QStringList());
    // The history window's reads.
    QCOMPARE(books::readHistory(*connection, {}, true).rowCount(), 7);
    QCOMPARE(books::recordedActions(*connection).size(), size_t(2));
}

void tst_ServerRoles::a_clerk_copies_a_desks_books_into_the_set_up_database() {
    QTemporaryDir folder;
    const QString books = folder.filePath("dbBank.mdb");
    {
        auto file = data::Connection::open(books);
        data::Connection::WriteTransaction write(*file);
        file->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('1', 'Corrente')");
        file->execute("INSERT INTO tblCustomers (CustomerID, FirstName, AccountNo, DateJoined, "
                      "OpeningBalance, AccountType) VALUES ('7', 'Rui', 'A7', '2026-01-02', "
                      "1000000, 'Corrente')");
        file->execute("INSERT INTO tblBalances (CustomerID, AccountNo, Balance) VALUES ('7', "
                      "'A7', 1000000)");
        write.commit();
    }
    Office office;
    const Run copy = caixolo({"--database", office.clerkUri, "--copy-from", books});
    QVERIFY2(copy.exitCode == 0, qPrintable(copy.output));
    // DISTINCT folds the rows into one text if they agree on role, window and action. One row was
    // copied into each of three tables, hence 3 rows, 3 of them hashed.
    QCOMPARE(asSuperuser("SELECT string_agg(DISTINCT Who || ' ' || WindowName || ' ' || Action, "
                         "',') || ' ' || count(*) || ' ' || count(Hash) FROM tblHistory",
                         office.uri),
             office.clerk + "@127.0.0.1 caixolo importação 3 3");
}

void tst_ServerRoles::a_context_of_another_shape_is_recorded_as_outside_the_program_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("recorded"); // window and action
    const QString outside = QString::fromLatin1(data::schema::kOutsideWindow) + "|";
    QTest::newRow("the program's") << R"({"window" : "frmDeposits", "action" : "cmdSave"})"
                                   << "frmDeposits|cmdSave";
    QTest::newRow("a command's") << R"({"window" : "caixolo", "action" : "--post-interest"})"
                                 << "caixolo|--post-interest";
    QTest::newRow("not JSON") << "frmDeposits" << outside;
    QTest::newRow("another program's window")
        << R"({"window" : "psql", "action" : "cmdSave"})" << outside;
    QTest::newRow("a window with more in it")
        << R"({"window" : "frmDeposits\" OR 1=1", "action" : "cmdSave"})" << outside;
    // One character over kLongestAction, the shortest length past the limit.
    QTest::newRow("an action too long")
        << QString(R"({"window" : "frmDeposits", "action" : "%1"})")
               .arg(QString("a").repeated(data::pg::kLongestAction + 1))
        << outside;
    QTest::newRow("a control character in the action")
        << QString(R"({"window" : "frmDeposits", "action" : "cmd%1Save"})").arg(QChar(7))
        << outside;
    // Both known fields are valid here; the additional one is enough for the whole context to be
    // set aside.
    QTest::newRow("another field")
        << R"({"window" : "frmDeposits", "action" : "cmdSave", "who" : "gerente"})" << outside;
}

// The setting is the clerk's to set, from any program: its shape is checked, not its truth.
void tst_ServerRoles::a_context_of_another_shape_is_recorded_as_outside_the_program() {
    QFETCH(QString, context);
    QFETCH(QString, recorded);
    static int next = 0;
    // The static counter goes on from row to row, so the eight contexts get 901 to 908, and the
    // LIKE below finds the one history row of this update in the shared history.
    const QString id = QString::number(900 + ++next);
    // The true passed to set_config limits the setting to the transaction, so it has to stand
    // between the same BEGIN and COMMIT as the UPDATE. psql turns :'context' into a quoted
    // literal, which lets quotes and backslashes arrive unchanged.
    const Run clerk = psql(m_office->clerkUri,
                           "BEGIN;\nSELECT set_config('caixolo.context', :'context', true);\n"
                           "UPDATE tblAccTypes SET Description = :'id' WHERE AccountID = '1';\n"
                           "COMMIT;\n",
                           {"context=" + context, "id=" + id});
    QVERIFY2(clerk.exitCode == 0, qPrintable(clerk.output));
    QCOMPARE(asSuperuser(QString("SELECT Who || '|' || WindowName || '|' || coalesce(Action, '') "
                                 "FROM tblHistory WHERE After LIKE '%\"Description\":\"%1\"%'")
                             .arg(id),
                         m_office->uri),
             m_office->clerk + "@127.0.0.1|" + recorded);
}

// The triggers run as the owner on the bank's own schema, whatever the clerk's session puts first.
void tst_ServerRoles::a_clerks_temporary_history_does_not_take_the_triggers_rows() {
    const int before = asSuperuser("SELECT count(*) FROM tblHistory", m_office->uri).toInt();
    // WITH NO DATA makes the temporary table start empty, and pg_temp first in the path makes a
    // bare tblHistory mean that table in the clerk's session. "kept 0" shows that the trigger
    // wrote nothing there, and the count one higher that its row went to the bank's table.
    const Run clerk = psql(m_office->clerkUri,
                           "CREATE TEMPORARY TABLE tblHistory AS SELECT * FROM public.tblHistory "
                           "WITH NO DATA;\nSET search_path = pg_temp, public;\n"
                           "UPDATE tblAccTypes SET Description = 'temporária' WHERE AccountID = "
                           "'1';\nSELECT 'kept ' || count(*) FROM pg_temp.tblHistory;\n");
    QVERIFY2(clerk.exitCode == 0 && clerk.output.contains("kept 0"), qPrintable(clerk.output));
    QCOMPARE(asSuperuser("SELECT count(*) FROM tblHistory", m_office->uri).toInt(), before + 1);
}

void tst_ServerRoles::setting_up_again_changes_nothing_and_the_clerk_goes_on_posting() {
    const QString rights = rightsOf(m_office->uri);
    const Run again = caixolo({"--database", m_office->uri, "--setup-roles"});
    QVERIFY2(again.exitCode == 0 && again.output.contains(m_office->name + "_dono") &&
                 again.output.contains(m_office->name + "_caixas"),
             qPrintable(again.output));
    QCOMPARE(rightsOf(m_office->uri), rights);
    QVERIFY2(!again.output.contains("Também podem"), qPrintable(again.output));
    // A login role that may act as the owner is named.
    asSuperuser(QString("GRANT %1_dono TO %1_caixa").arg(m_office->name));
    const Run warned = caixolo({"--database", m_office->uri, "--setup-roles"});
    // Revoked before the result is checked: a failing QVERIFY2 leaves the test, and the shared
    // clerk would keep the owner's rights in the tests that follow.
    asSuperuser(QString("REVOKE %1_dono FROM %1_caixa").arg(m_office->name));
    QVERIFY2(warned.exitCode == 0 &&
                 warned.output.contains("Também podem agir como o dono, e portanto alterar as "
                                        "tabelas e o histórico: " +
                                        m_office->clerk + "."),
             qPrintable(warned.output));
    m_office->clerkPosts("101");
    auto connection = data::Connection::open(m_office->clerkUri);
    // One deposit from initTestCase for customer 100 and one for customer 101 just above. Another
    // deposit posted on m_office by an earlier test would change this number.
    QCOMPARE(connection->readRow("SELECT count(*) FROM tblDeposits")->front(), QVariant(qint64(2)));
}

void tst_ServerRoles::
    routines_of_another_build_are_brought_up_by_the_owner_and_a_clerk_is_told_to_ask() {
    Office office;
    // A different comment on sealHistory and a missing trigger function make the routines look
    // like another build's. CASCADE also takes the trigger that uses the function. The shared
    // Office would not survive this, so the test has its own.
    asSuperuser("COMMENT ON FUNCTION sealHistory() IS 'caixolo of another build'", office.uri);
    asSuperuser("DROP FUNCTION trgDepositsHistoryinsert() CASCADE", office.uri);
    // Taken after the routines were altered, so the comparison below shows that the clerk's
    // attempt neither restored nor changed anything.
    const QString rights = rightsOf(office.uri);
    try {
        data::Connection::open(office.clerkUri);
        QFAIL("opened");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(e.message().contains('"' + office.clerk + '"') &&
                     e.message().contains("--setup-roles") &&
                     e.message().contains("Nada foi alterado"),
                 qPrintable(e.message()));
    }
    QCOMPARE(rightsOf(office.uri), rights);
    // The owner's program brings them up as it opens, and gives them to the owner role: the
    // clerks' role may call the seal alone.
    data::Connection::open(office.uri);
    // One owner and one prosecdef for the whole schema fold into a single text, and the trailing 1
    // counts the functions the clerk may execute. A routine left with another owner would add a
    // second entry.
    QCOMPARE(asSuperuser("SELECT string_agg(DISTINCT pg_get_userbyid(proowner) || ' ' || "
                         "prosecdef, ',') || ' ' || count(*) FILTER (WHERE "
                         "has_function_privilege('" +
                             office.clerk +
                             "', oid, 'EXECUTE')) FROM pg_proc WHERE pronamespace = "
                             "'public'::regnamespace",
                         office.uri),
             office.name + "_dono true 1");
    // The first posting in this database, so 7 rows again; counting those with a hash and the
    // clerk's name shows that the restored trigger and the seal work.
    office.clerkPosts("300");
    QCOMPARE(asSuperuser("SELECT count(*) FROM tblHistory WHERE Hash IS NOT NULL AND Who = '" +
                             office.clerk + "@127.0.0.1'",
                         office.uri),
             QString("7"));
}

void tst_ServerRoles::the_program_names_the_role_when_the_server_refuses_it() {
    auto connection = data::Connection::open(m_office->clerkUri);
    const QString history = m_office->history();
    try {
        data::Connection::WriteTransaction write(*connection);
        connection->execute("DELETE FROM tblHistory");
        write.commit();
        QFAIL("deleted");
    } catch (const data::DatabaseError &e) {
        QVERIFY2(
            e.message().contains(QString("o papel \"%1\" não tem permissão").arg(m_office->clerk)),
            qPrintable(e.message()));
    }
    QCOMPARE(m_office->history(), history);
}

void tst_ServerRoles::
    a_clerk_role_cannot_copy_into_a_database_without_the_tables_nor_set_up_roles() {
    const QString uri = TestDatabase::newServerDatabase();
    const QString name = QUrl(uri).path().mid(1);
    const QString clerk = name + "_caixa";
    // No Office here: the login is put in no clerks' role and the database has no tables, the
    // state before --setup-roles.
    asSuperuser(QString("CREATE ROLE %1 LOGIN").arg(clerk));
    QUrl url(uri);
    url.setUserName(clerk);
    QTemporaryDir folder;
    const QString books = folder.filePath("dbBank.mdb");
    data::Connection::open(books); // an empty bank file
    const Run copy = caixolo({"--database", url.toString(), "--copy-from", books});
    const Run setUp = caixolo({"--database", url.toString(), "--setup-roles"});
    const QString tables = asSuperuser("SELECT count(*) FROM pg_class WHERE relnamespace = "
                                       "'public'::regnamespace",
                                       uri);
    // Dropped before anything is verified, because a failing check leaves the test and would leave
    // the database and role on the server. The relations therefore have to be counted first.
    asSuperuser(QString("DROP DATABASE %1 WITH (FORCE)").arg(name));
    asSuperuser(QString("DROP ROLE %1").arg(clerk));
    QVERIFY2(copy.exitCode == 1 && copy.output.contains('"' + clerk + '"') &&
                 copy.output.contains("--setup-roles"),
             qPrintable(copy.output));
    QVERIFY2(setUp.exitCode == 1 && setUp.output.contains('"' + clerk + '"'),
             qPrintable(setUp.output));
    // Zero relations means that the refused copy did not leave even part of the tables behind.
    QCOMPARE(tables, QString("0"));
}

QTEST_MAIN(tst_ServerRoles)
#include "tst_server_roles.moc"
