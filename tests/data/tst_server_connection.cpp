/*
 * Checks against a live PostgreSQL server which sslmode a connection URI ends up with, whether the
 * session is then encrypted, and which time limits its statements get. The rule for the mode is
 * tested on bare URIs first, then by connections that reachedAs points at the test server under a
 * chosen host name, with encrypted asking the server how the session arrived.
 * CAIXOLO_TEST_SERVER_CA must hold the path of the test server's authority certificate.
 */
#include "MsgBoxCatcher.h"
#include "TestDatabase.h"
#include "app/Main.h"
#include "app/startup.h"
#include "data/Connection.h"
#include "data/Errors.h"
#include "data/pg/PgConnection.h"

#include <QUrl>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

namespace {

// A new database of the test server reached as the host named, through the loopback; the
// certificate authority of the test server is the one trusted; more parameters as given.
QString reachedAs(const QString &host, const QString &parameters = {}) {
    QUrl url(TestDatabase::newServerDatabase());
    QUrlQuery query(parameters);
    if (host != url.host()) {
        query.addQueryItem(QStringLiteral("hostaddr"), url.host());
        url.setHost(host);
    }
    query.addQueryItem(QStringLiteral("sslrootcert"),
                       qEnvironmentVariable("CAIXOLO_TEST_SERVER_CA"));
    url.setQuery(query);
    return url.toString();
}

// The view pg_stat_ssl has a row for the session's own backend with or without TLS, so there is a
// row to dereference and the ssl column alone tells the two cases apart.
bool encrypted(data::Connection &connection) {
    return connection
               .readRow(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"))
               ->at(0)
               .toInt() == 1;
}

} // namespace

// How the program reaches a server: TLS with a verified certificate over the network, the URI's
// own sslmode when it gives one; how long its statements may run and wait.
class tst_ServerConnection : public QObject {
    Q_OBJECT

private slots:
    void a_network_host_is_verified_and_a_socket_or_loopback_is_not_data();
    void a_network_host_is_verified_and_a_socket_or_loopback_is_not();
    void a_network_host_is_reached_over_tls_with_the_certificate_verified();
    void a_loopback_host_is_verified_when_the_uri_says_so();
    void a_certificate_for_another_name_is_refused_saying_how_to_fix_it();
    void an_sslmode_in_the_uri_is_honoured();
    void an_sslmode_the_uri_gives_is_shown_in_the_frames_title_data();
    void an_sslmode_the_uri_gives_is_shown_in_the_frames_title();
    void the_windows_statements_are_bounded_and_the_long_reads_are_not_data();
    void the_windows_statements_are_bounded_and_the_long_reads_are_not();
};

// The column sslmode is the mode the rule should yield, given the one written in the URI itself.
// Both are empty where the URI names a socket or a loopback host and no mode is imposed.
void tst_ServerConnection::a_network_host_is_verified_and_a_socket_or_loopback_is_not_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("sslmode");
    QTest::addColumn<QString>("given");
    const QString verified = QStringLiteral("verify-full");
    QTest::newRow("default socket") << "postgresql:///caixolo"
                                    << ""
                                    << "";
    QTest::newRow("socket folder") << "postgresql://caixa@%2Fvar%2Frun%2Fpostgresql/caixolo"
                                   << ""
                                   << "";
    QTest::newRow("socket as host parameter") << "postgresql:///caixolo?host=/var/run/postgresql"
                                              << ""
                                              << "";
    QTest::newRow("127.0.0.1") << "postgresql://caixa@127.0.0.1/caixolo"
                               << ""
                               << "";
    QTest::newRow("127.0.0.2") << "postgresql://caixa@127.0.0.2:5433/caixolo"
                               << ""
                               << "";
    QTest::newRow("::1") << "postgresql://caixa@[::1]:5432/caixolo"
                         << ""
                         << "";
    QTest::newRow("localhost") << "postgresql://caixa@localhost/caixolo"
                               << ""
                               << "";
    QTest::newRow("LOCALHOST") << "postgres://caixa@LOCALHOST/caixolo"
                               << ""
                               << "";
    QTest::newRow("server name") << "postgresql://caixa@servidor/caixolo" << verified << "";
    QTest::newRow("office address") << "postgresql://caixa@192.168.1.10/caixolo" << verified << "";
    // Begins like a loopback address but is a name that DNS could send anywhere, so matching on
    // the prefix would leave a network host unverified.
    QTest::newRow("127 in a name")
        << "postgresql://caixa@127.0.0.1.example/caixolo" << verified << "";
    QTest::newRow("IPv6 address") << "postgresql://caixa@[fe80::1]/caixolo" << verified << "";
    // The decision follows the host name, not the address dialled. reachedAs depends on this: it
    // reaches the loopback under another name and still gets verify-full.
    QTest::newRow("a name to a loopback address")
        << "postgresql://caixa@servidor/caixolo?hostaddr=127.0.0.1" << verified << "";
    // libpq may end up on either host of the list, so one network host is enough to ask for
    // verification.
    QTest::newRow("one of two hosts on the network")
        << "postgresql://caixa@localhost,servidor/caixolo" << verified << "";
    QTest::newRow("explicit require") << "postgresql://caixa@servidor/caixolo?sslmode=require"
                                      << "require"
                                      << "require";
    QTest::newRow("explicit disable") << "postgresql://caixa@servidor/caixolo?sslmode=disable"
                                      << "disable"
                                      << "disable";
    // The rule alone would give an empty mode for localhost, so verify-full can come from nowhere
    // but the URI.
    QTest::newRow("explicit on loopback")
        << "postgresql://caixa@localhost/caixolo?sslmode=verify-full" << verified << verified;
}

void tst_ServerConnection::a_network_host_is_verified_and_a_socket_or_loopback_is_not() {
    QFETCH(QString, uri);
    QFETCH(QString, sslmode);
    QFETCH(QString, given);
    QCOMPARE(data::PgConnection::sslModeFor(uri), sslmode);
    QCOMPARE(data::PgConnection::givenSslMode(uri), given);
}

void tst_ServerConnection::a_network_host_is_reached_over_tls_with_the_certificate_verified() {
    // A name in the server's certificate, not the loopback's: the rule asks for verify-full.
    const QString uri = reachedAs(QStringLiteral("caixolo-teste"));
    // Checked before connecting because encrypted would also be true under a weaker mode such as
    // require.
    QCOMPARE(data::PgConnection::sslModeFor(uri), QStringLiteral("verify-full"));
    const auto connection = data::Connection::open(uri);
    QVERIFY(encrypted(*connection));
}

void tst_ServerConnection::a_loopback_host_is_verified_when_the_uri_says_so() {
    const auto connection = data::Connection::open(
        reachedAs(QStringLiteral("localhost"), QStringLiteral("sslmode=verify-full")));
    QVERIFY(encrypted(*connection));
}

void tst_ServerConnection::a_certificate_for_another_name_is_refused_saying_how_to_fix_it() {
    const QString uri = reachedAs(QStringLiteral("servidor"));
    try {
        data::Connection::open(uri);
        // QFAIL records the failure and leaves the test; it is not a DatabaseError, so the handler
        // below does not hide it.
        QFAIL("connected");
    } catch (const data::DatabaseError &e) {
        // The message has to carry the host, the mode that failed, where the authority's
        // certificate goes and the parameter that skips the check. Each fragment is tested
        // separately, and the full message is printed when one is absent.
        for (const char *says : {"servidor", "sslmode=verify-full", "certificado", "root.crt",
                                 "sslrootcert", "?sslmode=require"})
            QVERIFY2(e.message().contains(QString::fromUtf8(says)), qPrintable(e.message()));
    }
}

void tst_ServerConnection::an_sslmode_in_the_uri_is_honoured() {
    // The same name, its certificate not checked, or without TLS at all.
    const auto required = data::Connection::open(
        reachedAs(QStringLiteral("servidor"), QStringLiteral("sslmode=require")));
    QVERIFY(encrypted(*required));
    const auto plain = data::Connection::open(
        reachedAs(QStringLiteral("servidor"), QStringLiteral("sslmode=disable")));
    // The server accepts this session without TLS, so the encryption seen with the other modes
    // comes from what the URI asked for. It also shows that encrypted can answer false.
    QVERIFY(!encrypted(*plain));
}

void tst_ServerConnection::an_sslmode_the_uri_gives_is_shown_in_the_frames_title_data() {
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("title");
    QTest::newRow("the program's rule") << ""
                                        << "Caixolo";
    QTest::newRow("given") << "sslmode=require"
                           << "Caixolo (sslmode=require)";
}

void tst_ServerConnection::an_sslmode_the_uri_gives_is_shown_in_the_frames_title() {
    QFETCH(QString, parameters);
    QFETCH(QString, title);
    // Stands before the start so that a message box opened while the program comes up is counted.
    MsgBoxCatcher boxes;
    const std::unique_ptr<Main> frame(
        startCaixolo(reachedAs(QStringLiteral("localhost"), parameters)));
    QVERIFY(frame);
    QCOMPARE(frame->windowTitle(), title);
    QCOMPARE(boxes.count(), 0);
}

// PostgreSQL prints a timeout in its largest whole unit, so 60000 ms reads 1min, and 0 means no
// limit.
void tst_ServerConnection::the_windows_statements_are_bounded_and_the_long_reads_are_not_data() {
    QTest::addColumn<bool>("bounded");
    QTest::addColumn<QString>("statementLimit");
    QTest::addColumn<QString>("lockWait");
    QTest::newRow("a window's") << true << "1min"
                                << "10s";
    QTest::newRow("a long read's") << false << "0"
                                   << "0";
}

void tst_ServerConnection::the_windows_statements_are_bounded_and_the_long_reads_are_not() {
    QFETCH(bool, bounded);
    QFETCH(QString, statementLimit);
    QFETCH(QString, lockWait);
    const auto connection = data::Connection::open(TestDatabase::newServerDatabase(),
                                                   bounded ? data::Connection::Statements::Bounded
                                                           : data::Connection::Statements::Long);
    QCOMPARE(connection
                 ->readRow(QStringLiteral("SELECT current_setting('statement_timeout'), "
                                          "current_setting('lock_timeout')"))
                 .value(),
             (std::vector<QVariant>{statementLimit, lockWait}));
}

// The main made here creates the application object that the frame's window needs. The moc file is
// included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_ServerConnection)
#include "tst_server_connection.moc"
