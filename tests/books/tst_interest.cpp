/*
 * Tests interest in two layers. The first test feeds an account and its movements to
 * books::InterestRun by hand and checks days and interest with no database. Nearly all the others
 * seed a TestDatabase and go through books::computeInterest, which proposes, books::postInterest,
 * which credits, and books::reverseInterest, which takes a run back, while the month-end test
 * starts the program itself. The database tests work on the shared connection Mdl::cnDatabase,
 * opened by Mdl::OpenDatabase(). Amounts read straight from the tables are whole ten-thousandths,
 * so 4.93 appears as 49300. Many tests close by asking books::checkBooks for findings and
 * expecting none.
 */
#include "TestDatabase.h"
#include "books/BalanceCheck.h"
#include "books/Correction.h"
#include "books/CustomerStore.h"
#include "books/Interest.h"
#include "books/InterestRun.h"
#include "books/Posting.h"
#include "books/Refusal.h"
#include "data/Cursor.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "data/NextCode.h"

#include <QProcess>
#include <QtTest>
#include <atomic>
#include <thread>

// Interest as a clerk would compute it by hand: each day's closing balance at the yearly rate over
// the year's days, summed, rounded once to the cent.
class tst_interest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as test cases. A slot ending in _data is no case of its own:
    // it runs first and fills the table whose rows its namesake fetches.
    void known_cases_data();
    void known_cases();
    void a_run_posts_each_interest_as_a_deposit_and_keeps_the_books();
    void a_run_of_many_customers_credits_to_the_penny_what_it_computed();
    void a_clerks_deposits_during_a_run_land_and_the_balances_are_exact();
    void an_overlapping_period_is_refused_for_the_customers_it_credited();
    void a_run_that_fails_on_one_customer_writes_nothing();
    void a_run_out_of_date_is_refused_and_writes_nothing_data();
    void a_run_out_of_date_is_refused_and_writes_nothing();
    void a_negative_rate_stops_the_run_naming_its_type();
    void a_reversal_takes_back_the_credit_as_last_corrected();
    void reversed_interest_earns_nothing_in_later_runs();
    void a_customer_code_change_takes_the_interest_runs_along();
    void a_reversal_takes_the_whole_run_back_and_frees_its_period();
    void a_run_takes_codes_up_to_the_last_and_is_refused_past_it_data();
    void a_run_takes_codes_up_to_the_last_and_is_refused_past_it();
    void month_end_command_posts_the_run_and_says_by_its_exit_code();
    void each_customer_code_finds_its_own_movements_whatever_its_shape();
};

using data::Money;

namespace {

// A text that is no ISO date gives an invalid QDate and no error, so a mistyped date shows only in
// the results of its row.
QDate day(const char *iso) {
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

// Both ends of the period count, so a row from and to the same date has 1 day. The days are those
// on which the account was open, whether they earned or not: the overdraft row earns on 10 days
// and still expects 30. The leap-year row shows why rounding comes once, at the end: 2.4658 +
// 2.4590 = 4.9248 gives 4.92, while rounding each part first would give 2.47 + 2.46 = 4.93.
void tst_interest::known_cases_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("opened");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QStringList>("moves"); // "yyyy-MM-dd amount", a withdrawal negative
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("interest");
    auto row = [](const char *name, const char *from, const char *to, const char *opened,
                  const char *opening, double rate, QStringList moves, int days,
                  const char *interest) {
        // The values must be streamed in the order and with the exact types of the addColumn calls
        // above, since Qt Test matches them by position. That is why the texts are turned into
        // QDate and QString here.
        QTest::newRow(name) << day(from) << day(to) << day(opened) << QString::fromLatin1(opening)
                            << rate << moves << days << QString::fromLatin1(interest);
    };
    // 1000 × 6% × 30/365 = 4.9315
    row("constant balance, 30 days at 6%", "2025-06-01", "2025-06-30", "2020-01-01", "1000", 6, {},
        30, "4.93");
    // 1000 × 6% × 15/365 + 2000 × 6% × 15/365 = 2.4658 + 4.9315
    row("deposit in mid-period", "2025-06-01", "2025-06-30", "2020-01-01", "1000", 6,
        {"2025-06-16 1000"}, 30, "7.4");
    // 10 days at 1000, then overdrawn: 1.6438
    row("withdrawal into overdraft", "2025-06-01", "2025-06-30", "2020-01-01", "1000", 6,
        {"2025-06-11 -1500"}, 30, "1.64");
    // opened on the 21st: 10 days
    row("account opened mid-period", "2025-06-01", "2025-06-30", "2025-06-21", "1000", 6, {}, 10,
        "1.64");
    // 1000 × 6% × 29/366 = 4.7541
    row("29 February", "2024-02-01", "2024-02-29", "2020-01-01", "1000", 6, {}, 29, "4.75");
    // 15 days of 2023 over 365 and 15 of 2024 over 366: 2.4658 + 2.4590
    row("across the new year of a leap year", "2023-12-17", "2024-01-15", "2020-01-01", "1000", 6,
        {}, 30, "4.92");
    // 100000 × 10% / 365 = 27.3973
    row("one day", "2025-06-01", "2025-06-01", "2020-01-01", "100000", 10, {}, 1, "27.4");
    // A rate of 0 still counts its 30 days; only the interest is 0.
    row("rate of 0", "2025-06-01", "2025-06-30", "2020-01-01", "1000", 0, {}, 30, "0");
    // 1000 × 6.25% × 30/365 = 5.1370
    row("rate with decimals", "2025-06-01", "2025-06-30", "2020-01-01", "1000", 6.25, {}, 30,
        "5.14");
    // 182.5 × 1% / 365 = 0.005 exactly: half a cent goes up
    row("half a cent rounds away from zero", "2025-06-01", "2025-06-01", "2020-01-01", "182.5", 1,
        {}, 1, "0.01");
    // movements before the period count in its first balance, those after it not at all
    row("movements outside the period", "2025-06-01", "2025-06-30", "2020-01-01", "500", 6,
        {"2025-05-20 500", "2025-07-01 100000"}, 30, "4.93");
    // Opened two days after the period ends: the account still gets its line, with 0 days and 0
    // interest, as known_cases expects one line for each row.
    row("opened after the period", "2025-06-01", "2025-06-30", "2025-07-02", "1000", 6, {}, 0, "0");
}

void tst_interest::known_cases() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, opened);
    QFETCH(QString, opening);
    QFETCH(double, rate);
    QFETCH(QStringList, moves);
    QFETCH(int, days);
    QFETCH(QString, interest);
    books::InterestRun run(from, to);
    // addAccount returns the handle by which the movements below are tied to this account, so it
    // has to come before them.
    const int account = run.addAccount(QStringLiteral("2004001"), opened,
                                       *Money::parse(opening, QLocale::c()), rate);
    // Movements in no order: the run is fed in one pass over the ledger.
    std::reverse(moves.begin(), moves.end());
    // Each text splits at its space into date and signed amount. "2025-06-11 -1500" becomes a
    // withdrawal of 1500 on 11 June with a deposit of zero.
    for (const QString &m : moves) {
        const QStringList f = m.split(u' ');
        const bool withdrawal = f[1].startsWith(u'-');
        const Money value = *Money::parse(f[1].mid(withdrawal ? 1 : 0), QLocale::c());
        // The deposit goes before the withdrawal, both as positive amounts, and the side that does
        // not apply is a zero Money. Swapping them would turn the deposit of the mid-period row
        // into an overdraft.
        run.addMovement(account, QDate::fromString(f[0], Qt::ISODate), withdrawal ? Money() : value,
                        withdrawal ? value : Money());
    }
    const auto lines = run.lines();
    // One account in means one line out, even when it earned nothing; the checks on lines[0] rely
    // on it.
    QCOMPARE(int(lines.size()), 1);
    QCOMPARE(lines[0].days, days);
    QCOMPARE(lines[0].interest.toString(QLocale::c()), interest);
}

namespace {

// Two savers at 6% and a current account at 0%, June 2025 (30 days).
void addSavers(TestDatabase &db) {
    // The last argument is the yearly rate in percent. The customers below refer to the type by
    // its name, not by its code 1001.
    db.addAccountType(QStringLiteral("1001"), QStringLiteral("Poupança"), QStringLiteral("0"),
                      QStringLiteral("6"));
    db.addAccountType(QStringLiteral("1002"), QStringLiteral("Corrente"), QStringLiteral("0"),
                      QStringLiteral("0"));
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("Ana"), QStringLiteral("A1"),
                   QStringLiteral("1000"), QStringLiteral("Poupança"));
    db.addCustomer(QStringLiteral("2004002"), QStringLiteral("Rui"), QStringLiteral("A2"),
                   QStringLiteral("2000"), QStringLiteral("Poupança"));
    db.addCustomer(QStringLiteral("2004003"), QStringLiteral("Eva"), QStringLiteral("A3"),
                   QStringLiteral("5000"), QStringLiteral("Corrente"));
    // Opens the shared connection, so a test can use Mdl::cnDatabase as soon as addSavers returns.
    Mdl::OpenDatabase();
}

// June with both ends counted is 30 days. The posting date is the day after the period, so the
// credit does not enter any June balance.
const QDate kFrom(2025, 6, 1), kTo(2025, 6, 30), kPosted(2025, 7, 1);

// What checkBooks reports on the database as it stands, a line for each finding. An empty list
// means it found nothing, so it tells something about a run only when called after that run has
// written.
QStringList findings() {
    QStringList out;
    for (const books::Finding &f : books::checkBooks(*Mdl::cnDatabase))
        out << f.toLine();
    return out;
}

} // namespace

void tst_interest::a_run_posts_each_interest_as_a_deposit_and_keeps_the_books() {
    // Money::toString() is called without a locale below, so the default is fixed to give "4.93"
    // whatever the machine's regional settings.
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    addSavers(db);
    // The proposals include the current account at 0%, with an interest of 0. The run posted below
    // credits only the two customers who earn something.
    const auto proposed = books::computeInterest(*Mdl::cnDatabase, kFrom, kTo);
    QCOMPARE(int(proposed.size()), 3);
    QCOMPARE(proposed[0].line.interest.toString(), QStringLiteral("4.93")); // 1000 × 6% × 30/365
    QCOMPARE(proposed[1].line.interest.toString(), QStringLiteral("9.86"));
    QCOMPARE(proposed[2].line.interest.toString(), QStringLiteral("0"));
    const books::InterestPosted posted = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
    QCOMPARE(posted.count, 2);
    // The total adds the interests already rounded: 4.93 + 9.86 = 14.79.
    QCOMPARE(posted.total.toString(), QStringLiteral("14.79"));
    // The narration carries the period and Dated the posting day, so the two can be told apart on
    // the voucher: June in the text, 1 July as its date.
    QCOMPARE(db.column("SELECT CustomerID || ' ' || AmountDeposited || ' ' || Mode || ' ' || "
                       "Narration || ' ' || Dated FROM tblDeposits ORDER BY CustomerID"),
             (QVariantList{"2004001 49300 JUROS JUROS 01/06/2025 A 30/06/2025 2025-07-01",
                           "2004002 98600 JUROS JUROS 01/06/2025 A 30/06/2025 2025-07-01"}));
    // 2000 + 9.86 = 2009.86, held as 20098600 ten-thousandths.
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004002'").toLongLong(),
             20098600);
    QCOMPARE(findings(), QStringList());
}

// The run's credits go in a statement a table: every customer's interest as computed, the
// balances moved by exactly the run's total, and taken back by its reversal.
void tst_interest::a_run_of_many_customers_credits_to_the_penny_what_it_computed() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    addSavers(db);
    // The openings vary in units and cents so that the interests need rounding: customer 1 opens
    // with 137.01. Each customer whose number divides by four gets the 0% type, which mixes
    // customers to be skipped in among those to be credited.
    for (int i = 0; i < 300; ++i)
        db.addCustomer(
            QString::number(3000000 + i), QStringLiteral("Cliente"), QStringLiteral("B%1").arg(i),
            QStringLiteral("%1.%2").arg(100 + i * 37 % 9000).arg(i % 100, 2, 10, QChar(u'0')),
            i % 4 == 0 ? QStringLiteral("Corrente") : QStringLiteral("Poupança"));
    // Every seventh customer also gets a deposit dated between 10 and 29 June, so its balance
    // changes inside the period and its interest cannot come from the opening alone.
    for (int i = 0; i < 300; i += 7)
        books::Post(*Mdl::cnDatabase,
                    {books::Kind::Deposit, QString::number(5000 + i), QString::number(3000000 + i),
                     QStringLiteral("DEPOSITO"), QStringLiteral("%1.37").arg(i + 1),
                     QStringLiteral("CASH"), QStringLiteral("N/A"), QDate(2025, 6, 10 + i % 20)});
    const auto balances = [&] {
        return db.scalar("SELECT sum(Balance) FROM tblBalances").toLongLong();
    };
    // Taken after the deposits above, so that the difference measured later is the run's alone.
    const qint64 before = balances();
    Money computed;
    int credited = 0;
    // Adds up the proposals before anything is posted. These figures are the yardstick for
    // everything the run writes.
    for (const books::InterestProposal &p : books::computeInterest(*Mdl::cnDatabase, kFrom, kTo))
        if (p.line.interest != Money()) {
            computed = *computed.plus(p.line.interest);
            ++credited;
        }
    // Of the 300 customers 75 are at 0%, which leaves 225 and the two savers of addSavers: 227.
    // The check keeps the comparisons below from passing on a nearly empty run.
    QVERIFY(credited > 200);

    const books::InterestPosted posted = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
    QCOMPARE(posted.count, credited);
    QCOMPARE(posted.total, computed);
    // Compared as whole ten-thousandths, so a difference of a single cent in the balances shows.
    QCOMPARE(balances() - before, computed.tenThousandths());
    // The vouchers, the ledger and the record of the run must each hold the same total. In the
    // ledger a deposit stands in the Debit column.
    for (const char *sum : {"SELECT sum(AmountDeposited) FROM tblDeposits WHERE Mode = 'JUROS'",
                            "SELECT sum(Debit) FROM tblTransactions WHERE Mode = 'JUROS'",
                            "SELECT sum(Interest) FROM tblInterestRuns"})
        QCOMPARE(db.scalar(sum).toLongLong(), computed.tenThousandths());
    // Equal sums could hide two customers' credits exchanged. This follows the link from each
    // voucher to its ledger row and counts only pairs with the same customer and amount, so one
    // wrong pairing makes the count fall short.
    QCOMPARE(db.scalar("SELECT count(*) FROM tblLedgerVouchers k JOIN tblDeposits d ON "
                       "d.TransactionID = k.VoucherID JOIN tblTransactions t ON t.Code = "
                       "k.TransactionCode WHERE d.Mode = 'JUROS' AND t.CustomerID = d.CustomerID "
                       "AND t.Debit = d.AmountDeposited")
                 .toInt(),
             credited);
    QCOMPARE(findings(), QStringList());

    // Taking the run back must bring the sum to exactly its earlier figure, with no cent left from
    // rounding.
    books::reverseInterest(*Mdl::cnDatabase, posted.run, kPosted);
    QCOMPARE(balances(), before);
    QCOMPARE(findings(), QStringList());
}

// The run goes in a batch of customers at a time: a clerk's deposits to its customers meanwhile
// land between two batches, and each balance ends as its opening plus its deposits and interest.
void tst_interest::a_clerks_deposits_during_a_run_land_and_the_balances_are_exact() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    addSavers(db);
    // The run has to last long enough for the loop below to get a deposit in while it is open;
    // with too few customers the check on during could fail.
    constexpr int kCustomers = 1200;
    for (int i = 0; i < kCustomers; ++i)
        db.addCustomer(QString::number(3000000 + i), QStringLiteral("Cliente"),
                       QStringLiteral("B%1").arg(i), QStringLiteral("%1.25").arg(100 + i),
                       QStringLiteral("Poupança"));
    const auto sum = [&](const char *sql) { return db.scalar(sql).toLongLong(); };
    const qint64 before = sum("SELECT sum(Balance) FROM tblBalances");
    Money computed;
    for (const books::InterestProposal &p : books::computeInterest(*Mdl::cnDatabase, kFrom, kTo))
        computed = *computed.plus(p.line.interest);

    // Read once, so the run and the deposits bear the same date even if midnight passes. A run may
    // not be dated before a customer's last movement, but the same day is accepted. The deposits
    // fall after June and so leave the computed interest as it was.
    const QDate today = QDate::currentDate();
    // Only this flag is read while the thread runs. The thread also writes posted and failure,
    // which are plain variables and may be read only after join().
    std::atomic<bool> done{false};
    books::InterestPosted posted;
    QString failure;
    std::thread run([&] {
        try {
            // The thread opens its own connection to the same database, so the run and the
            // deposits meet there as two separate users would.
            auto connection = data::Connection::open(db.path());
            posted = books::postInterest(*connection, kFrom, kTo, today);
        } catch (const data::Error &e) {
            // An exception that left the thread's function would end the whole test program, so
            // its message is kept and checked after join().
            failure = e.message();
        }
        // Set after a failure too; otherwise the loop below would go on to its limit of 100000
        // turns.
        done = true;
    });
    int during = 0;
    // Goes on until the run is over, for at least 5 turns, so some deposits are tried even if the
    // run finishes at once. The upper limit ends the loop if the run never does.
    for (int n = 0; (!done || n < 5) && n < 100000; ++n) {
        // Looked at before the deposit and again after it: the deposit counts as made during the
        // run only if the run was open both times.
        const bool open = db.count("tblOpenInterestRuns") > 0;
        try {
            // The step of 37 shares no factor with 1200, so the deposits jump about and reach
            // every customer before repeating one: 3000000, 3000037, 3000074 and so on. The code
            // is asked for anew at each turn, and the run may still take it before the deposit is
            // saved.
            books::Post(
                *Mdl::cnDatabase,
                {books::Kind::Deposit,
                 QString::number(*data::nextCode(*Mdl::cnDatabase, QStringLiteral("tblDeposits"),
                                                 QStringLiteral("TransactionID"), 1000)),
                 QString::number(3000000 + n * 37 % kCustomers), QStringLiteral("DEPOSITO"),
                 QStringLiteral("%1.01").arg(n + 1), QStringLiteral("CASH"), QStringLiteral("N/A"),
                 today});
        } catch (const books::CodeTaken &) {
            continue; // a code the run took first: the clerk saves again with the next one
        }
        during += open && db.count("tblOpenInterestRuns") > 0;
    }
    run.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Without a deposit made while the run was open, the sums below would prove nothing about the
    // two working together.
    QVERIFY(during > 0);
    QCOMPARE(posted.total, computed);
    QCOMPARE(sum("SELECT sum(Interest) FROM tblInterestRuns"), computed.tenThousandths());
    // The cash deposits are summed from the table, so a turn given up because its code was taken
    // does not upset the figure. If the run or a deposit overwrote the other's change to a
    // balance, this sum would come out wrong.
    QCOMPARE(sum("SELECT sum(Balance) FROM tblBalances"),
             before + computed.tenThousandths() +
                 sum("SELECT sum(AmountDeposited) FROM tblDeposits WHERE Mode = 'CASH'"));
    // An open run leaves a row here while it works; a finished one must leave none.
    QCOMPARE(db.count("tblOpenInterestRuns"), 0);
    QCOMPARE(findings(), QStringList());
}

void tst_interest::an_overlapping_period_is_refused_for_the_customers_it_credited() {
    TestDatabase db;
    addSavers(db);
    books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
    db.addCustomer(QStringLiteral("2004004"), QStringLiteral("Lia"), QStringLiteral("A4"),
                   QStringLiteral("1000"), QStringLiteral("Poupança"));
    // This period shares 15 to 30 June with the run before. The refusal goes by customer and does
    // not stop the run: Ana and Rui are listed in refused, while the new customer is credited.
    const books::InterestPosted again = books::postInterest(*Mdl::cnDatabase, QDate(2025, 6, 15),
                                                            QDate(2025, 7, 14), QDate(2025, 7, 15));
    QCOMPARE(again.count, 1); // only the customer who was not credited yet
    QCOMPARE(again.refused.size(), 2);
    QVERIFY(again.refused[0].startsWith("2004001 (já creditado de "));
    // Two deposits of the first run and one of the second.
    QCOMPARE(db.count("tblDeposits"), 3);
    QCOMPARE(findings(), QStringList());
}

void tst_interest::a_run_that_fails_on_one_customer_writes_nothing() {
    if (TestDatabase::onServer()) QSKIP("a server's amount columns hold only whole numbers");
    TestDatabase db;
    addSavers(db);
    // Only the second saver's balance is spoilt. The first saver could be credited, so the checks
    // below show that one customer's failure leaves nothing behind for the others either.
    db.execUnchecked("UPDATE tblBalances SET Balance = 'abc' WHERE CustomerID = '2004002'");
    try {
        books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
        QFAIL("the run was posted");
    } catch (const data::Error &e) {
        QVERIFY2(e.message().startsWith("Cliente 2004002: "), qPrintable(e.message()));
    }
    QCOMPARE(db.count("tblDeposits"), 0);
    QCOMPARE(db.count("tblTransactions"), 0);
    QCOMPARE(db.count("tblInterestRuns"), 0);
    // Still 1000, without the 4.93 this customer would have earned.
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances WHERE CustomerID = '2004001'").toLongLong(),
             10000000);
}

void tst_interest::a_run_out_of_date_is_refused_and_writes_nothing_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("dated");
    QTest::addColumn<QString>("message");
    // The last row depends on the present day, as the rule it tests does; fixed dates would stop
    // breaking it once they had passed.
    const QDate today = QDate::currentDate();
    QTest::newRow("dated before a customer's movement")
        << kFrom << kTo << QDate(2025, 7, 5)
        << "A data do lançamento (05/07/2025) é anterior ao último movimento do cliente 2004002, "
           "de 10/07/2025: os juros devem ser lançados nessa data ou depois. Nada foi gravado.";
    // This date also lies before the movement of 10 July, yet the message expected is the one
    // about the end of the period, so that rule is answered first.
    QTest::newRow("dated before the period ends")
        << kFrom << kTo << QDate(2025, 6, 29)
        << "A data do lançamento (29/06/2025) é anterior ao fim do período (30/06/2025). Nada foi "
           "gravado.";
    // The posting date equals the end of the period, so the rule on posting before the end is kept
    // and the one about today is what refuses the run.
    QTest::newRow("a period that ends after today")
        << today.addDays(-10) << today.addDays(1) << today.addDays(1)
        << QStringLiteral("O período dos juros termina em %1, depois de hoje: só um período já "
                          "terminado pode ser creditado. Nada foi gravado.")
               .arg(today.addDays(1).toString("dd/MM/yyyy"));
}

void tst_interest::a_run_out_of_date_is_refused_and_writes_nothing() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, dated);
    QFETCH(QString, message);
    TestDatabase db;
    addSavers(db);
    // A later movement of the second saver, and one of the current account, which earns nothing.
    db.addLedgerRow("2004002", "A2", "2025-07-10", "0", "100", "1900");
    // This movement is later than the other, but the account earns nothing, so the refusal must
    // name customer 2004002 and not this one.
    db.addLedgerRow("2004003", "A3", "2025-08-01", "0", "100", "4900");
    // 1000000 is 100 in ten-thousandths. It brings the balances into line with the two withdrawals
    // just added to the ledger: 1900 and 4900.
    db.exec("UPDATE tblBalances SET Balance = Balance - 1000000 WHERE CustomerID IN ('2004002', "
            "'2004003')");
    // Taken after the set-up, so only something written by the refused run could make a
    // difference.
    const QByteArray before = db.bytes();
    try {
        books::postInterest(*Mdl::cnDatabase, from, to, dated);
        QFAIL("the run was posted");
    } catch (const books::Refusal &refusal) {
        QCOMPARE(refusal.message(), message);
    }
    QCOMPARE(db.bytes(), before);
}

void tst_interest::a_negative_rate_stops_the_run_naming_its_type() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    addSavers(db);
    // The type changed is the one that normally earns nothing. Its negative rate must stop the
    // whole run, although the savers' own rate is in order.
    db.exec("UPDATE tblAccTypes SET InterestRate = -0.5 WHERE AccountID = '1002'");
    const QByteArray before = db.bytes();
    // Proposing and posting must refuse alike. Both go in turn over the same database, and the
    // comparison after the loop covers the two.
    for (const auto &run : std::initializer_list<std::function<void()>>{
             [] { books::computeInterest(*Mdl::cnDatabase, kFrom, kTo); },
             [] { books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted); }}) {
        try {
            run();
            QFAIL("the run started");
        } catch (const books::Refusal &refusal) {
            QCOMPARE(refusal.message(),
                     QStringLiteral("A taxa de juros do tipo de conta \"Corrente\" é negativa "
                                    "(-0.5): as taxas devem ser zero ou positivas. Corrija-a em "
                                    "Tipos de Contas. Nada foi gravado."));
        }
    }
    QCOMPARE(db.bytes(), before);
}

namespace {

// The run's credit of the customer, corrected to `amount` as the correction window saves it.
void correctCredit(const QString &customerId, const QString &amount) {
    const auto row = data::Cursor::open(
        Mdl::cnDatabase, {"tblTransactions", "CustomerID = ? AND Mode = 'JUROS'", {customerId}});
    // There must be exactly one interest row for the customer, since the fields below are read
    // from it. A QCOMPARE that fails here leaves only this helper: the test is marked as failed,
    // but its caller goes on.
    QCOMPARE(row->recordCount(), 1);
    // The other fields are copied as they stand, so the amount, and the balance that follows from
    // it, are all that the correction changes.
    books::LedgerRow corrected{.customerId = row->text("CustomerID"),
                               .accountNo = row->text("AccountNo"),
                               .narration = row->text("Narration"),
                               .checkNo = row->text("CheckNO"),
                               .dated = row->value("Dated").toDate(),
                               .debit = *Money::parse(amount, QLocale::c()),
                               .credit = Money(),
                               .balance = row->value("Balance").value<Money>(),
                               .mode = row->text("Mode")};
    const Money credited = row->value("Debit").value<Money>();
    // The row's balance moves by the difference between new and old credit. With 10.19 corrected
    // to 5, it goes from 2076.61 by -5.19 to 2071.42, which is the opening 2066.42 plus 5.
    corrected.balance = *corrected.balance.plus(*corrected.debit.minus(credited));
    // Correct is given both the row as it was read and the row as it should become.
    books::Correct(*Mdl::cnDatabase, row->held(), corrected);
}

} // namespace

void tst_interest::a_reversal_takes_back_the_credit_as_last_corrected() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    db.addCustomer("2004001", "Ana", "A1", "2066.42", "Poupança"); // 10.19 for June
    Mdl::OpenDatabase();
    const books::InterestPosted posted = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
    QCOMPARE(posted.total.toString(), QStringLiteral("10.19"));
    correctCredit("2004001", "5");
    // The reversal must follow the ledger as it now stands, not the 10.19 first posted.
    QCOMPARE(
        books::reverseInterest(*Mdl::cnDatabase, posted.run, QDate(2025, 7, 2)).total.toString(),
        QStringLiteral("5"));
    QCOMPARE(db.scalar("SELECT AmountWithdrawn FROM tblWithdrawals").toLongLong(), 50000);
    // Back at the opening 2066.42. Taking 10.19 back after the correction to 5 would have left
    // 2061.23.
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances").toLongLong(), 20664200); // not short
    QCOMPARE(findings(), QStringList());
}

void tst_interest::reversed_interest_earns_nothing_in_later_runs() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    db.addCustomer("2004001", "Ana", "A1", "1000000", "Poupança");
    Mdl::OpenDatabase();
    // June credited on its last day, so that it stands in the balance of 30 June and of July
    // until its reversal.
    const QString run = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kTo).run;
    // The credit of 4931.51 stood in the balance from 30 June until this day. If it counted, 1 to
    // 19 July would earn about 15.40 more and July would come to 5111.29.
    books::reverseInterest(*Mdl::cnDatabase, run, QDate(2025, 7, 20));
    // 31 days of July on 1000000 alone; and 1000000 × 6% × 30/365 for June again.
    QCOMPARE(books::computeInterest(*Mdl::cnDatabase, QDate(2025, 7, 1), QDate(2025, 7, 31))
                 .front()
                 .line.interest.toString(),
             QStringLiteral("5095.89"));
    // Dated on the day of the reversal, as an earlier date would fall before the customer's last
    // movement. If the reversed credit counted on 30 June, the total would be 4932.32.
    QCOMPARE(books::postInterest(*Mdl::cnDatabase, kFrom, kTo, QDate(2025, 7, 20)).total.toString(),
             QStringLiteral("4931.51"));
    QCOMPARE(findings(), QStringList());
}

void tst_interest::a_customer_code_change_takes_the_interest_runs_along() {
    TestDatabase db;
    addSavers(db);
    const QString run = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted).run;
    // Ana's code changes, as the customer window saves it.
    data::Cursor &rs = *Mdl::rsCustomers;
    // The held row of this cursor is what the rewrite below replaces, so the test first makes sure
    // that it stands on Ana.
    rs.moveFirst();
    QCOMPARE(rs.text("CustomerID"), QStringLiteral("2004001"));
    // Everything but the code is carried over from the row, so the change of code is all that is
    // tested.
    books::CustomerFields ana{.customerId = "2004009",
                              .firstName = rs.text("FirstName"),
                              .lastName = rs.text("LastName"),
                              .contactTitle = rs.text("ContactTitle"),
                              .idNo = rs.text("IDNO"),
                              .accountNo = rs.text("AccountNo"),
                              .address = rs.text("Address"),
                              .postalCode = rs.text("PostalCode"),
                              .location = rs.text("Location"),
                              .phoneNo = rs.text("PhoneNo"),
                              .mobileNo = rs.text("MobileNo"),
                              .email = rs.text("Email"),
                              .dateJoined = rs.value("DateJoined").toDate(),
                              .openingBalance = rs.value("OpeningBalance").value<Money>(),
                              .accountType = rs.text("AccountType")};
    books::CustomerStore(*Mdl::cnDatabase).rewrite(Mdl::rsCustomers->held(), ana);
    // In order of Code, so Ana's row comes first: it has taken the new customer code, and Rui's is
    // untouched.
    QCOMPARE(db.column("SELECT CustomerID FROM tblInterestRuns ORDER BY Code"),
             (QVariantList{"2004009", "2004002"}));

    // The same period again. If the record of the first run had kept the old code, Ana would look
    // as though she had never been credited and would get June's interest twice.
    const books::InterestPosted again = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
    QCOMPARE(again.count, 0);
    QStringList refused = again.refused;
    // Sorted because the test does not rely on the order in which the refusals are listed.
    refused.sort();
    QCOMPARE(refused, (QStringList{"2004002 (já creditado de 01/06/2025 a 30/06/2025)",
                                   "2004009 (já creditado de 01/06/2025 a 30/06/2025)"}));
    // The reversal must reach Ana under her new code; both customers are taken back, and the
    // balances below are the openings again.
    QCOMPARE(books::reverseInterest(*Mdl::cnDatabase, run, QDate(2025, 7, 2)).count, 2);
    QCOMPARE(db.column("SELECT Balance FROM tblBalances ORDER BY CustomerID"),
             (QVariantList{20000000, 50000000, 10000000})); // 2004002, 2004003, 2004009
    QCOMPARE(findings(), QStringList());
}

void tst_interest::a_reversal_takes_the_whole_run_back_and_frees_its_period() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    addSavers(db);
    const QString run = books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted).run;
    QCOMPARE(int(books::interestRuns(*Mdl::cnDatabase).size()), 1);
    const books::InterestPosted back =
        books::reverseInterest(*Mdl::cnDatabase, run, QDate(2025, 7, 2));
    QCOMPARE(back.count, 2);
    QCOMPARE(back.total.toString(), QStringLiteral("14.79"));
    QCOMPARE(db.column("SELECT Balance FROM tblBalances ORDER BY CustomerID"),
             (QVariantList{10000000, 20000000, 50000000}));
    QCOMPARE(db.count("tblDeposits"), 2); // nothing deleted
    // The reversal is written as withdrawals, whose narration is that of the credit with ESTORNO
    // in front.
    QCOMPARE(db.column("SELECT Narration FROM tblWithdrawals").first().toString(),
             QStringLiteral("ESTORNO JUROS 01/06/2025 A 30/06/2025"));
    QCOMPARE(findings(), QStringList());
    QVERIFY(books::interestRuns(*Mdl::cnDatabase).front().reversed);
    // A run can be taken back only once; a second reversal would withdraw the same interest again.
    QVERIFY_THROWS_EXCEPTION(books::Refusal,
                             books::reverseInterest(*Mdl::cnDatabase, run, QDate(2025, 7, 3)));
    // The period is free again, credited on or after the reversal.
    QCOMPARE(books::postInterest(*Mdl::cnDatabase, kFrom, kTo, QDate(2025, 7, 2)).count, 2);
}

// The last code is 2147483647, the largest signed 32-bit integer. A run or a reversal needs two
// vouchers here, one for each saver. After 2147483645 they take 2147483646 and 2147483647 and just
// fit; after 2147483646 only one code is left for two vouchers.
void tst_interest::a_run_takes_codes_up_to_the_last_and_is_refused_past_it_data() {
    QTest::addColumn<bool>("reversal");
    QTest::addColumn<QString>("largest"); // the vouchers' largest code before the run
    QTest::addColumn<bool>("posted");
    QTest::newRow("run, its last voucher the last code") << false << "2147483645" << true;
    QTest::newRow("run, one code past the last") << false << "2147483646" << false;
    QTest::newRow("reversal, its last voucher the last code") << true << "2147483645" << true;
    QTest::newRow("reversal, one code past the last") << true << "2147483646" << false;
}

void tst_interest::a_run_takes_codes_up_to_the_last_and_is_refused_past_it() {
    QFETCH(bool, reversal);
    QFETCH(QString, largest);
    QFETCH(bool, posted);
    TestDatabase db;
    addSavers(db);
    // A reversal needs a run to take back, posted before the large code is put in. A run numbers
    // its vouchers in tblDeposits and a reversal in tblWithdrawals, so the large code goes into
    // the table the tested step will number from.
    const QString run =
        reversal ? books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted).run : QString();
    // A voucher of the current account's, for nothing, holding the largest code.
    db.exec(QStringLiteral("INSERT INTO %1 (TransactionID, CustomerID, AccountNo, Narration, %2, "
                           "Dated) VALUES (?, '2004003', 'A3', 'X', 0, '2025-06-01')")
                .arg(reversal ? "tblWithdrawals" : "tblDeposits",
                     reversal ? "AmountWithdrawn" : "AmountDeposited"),
            {largest});
    // Taken after the preparation, so in the reversal rows it already includes the run that is to
    // stay in place.
    const QStringList before = db.dump("tblTransactions") + db.dump("tblBalances");
    auto runIt = [&] {
        return reversal ? books::reverseInterest(*Mdl::cnDatabase, run, QDate(2025, 7, 2))
                        : books::postInterest(*Mdl::cnDatabase, kFrom, kTo, kPosted);
    };
    if (posted) {
        QCOMPARE(runIt().count, 2);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(data::Error, runIt());
    // One saver could still have had a code, but neither may be written without the other: ledger
    // and balances stay as they were.
    QCOMPARE(db.dump("tblTransactions") + db.dump("tblBalances"), before);
}

void tst_interest::month_end_command_posts_the_run_and_says_by_its_exit_code() {
    TestDatabase db;
    addSavers(db);
    // The program started below is another process and opens the database for itself, so this one
    // gives up its shared connection first.
    Mdl::ReleaseDatabase();
    // Runs the program, found relative to the test's own folder, on the test database. It waits at
    // most 30 seconds, returns what was printed and passes the exit code back through the
    // reference.
    auto run = [&](const QStringList &arguments, int &exitCode) {
        QProcess program;
        program.start(QDir(QCoreApplication::applicationDirPath()).filePath("../caixolo"),
                      QStringList{"--database", db.path()} + arguments);
        program.waitForFinished(30000);
        exitCode = program.exitCode();
        return QString::fromUtf8(program.readAllStandardOutput());
    };
    const QStringList june{"--post-interest", "2025-06-01", "2025-06-30", "--date", "2025-07-01"};
    int code = -1;
    QCOMPARE(run(june, code), QStringLiteral("Juros lançados (nº 1): 14.79 para 2 cliente(s).\n"));
    QCOMPARE(code, 0);
    QCOMPARE(db.count("tblDeposits"), 2);
    // DISTINCT leaves a single row, so the history entries for both deposits name the command as
    // their source.
    QCOMPARE(db.column("SELECT DISTINCT WindowName || ' ' || Action FROM tblHistory WHERE "
                       "TableName = 'tblDeposits'"),
             QVariantList{"caixolo --post-interest"});
    // June again: nobody is left to credit, so the program lists each refused customer and ends
    // with 1 instead of 0.
    QCOMPARE(run(june, code), QStringLiteral("Nenhum juro foi lançado.\n"
                                             "Não creditado: 2004001 (já creditado de 01/06/2025 a "
                                             "30/06/2025)\n"
                                             "Não creditado: 2004002 (já creditado de 01/06/2025 a "
                                             "30/06/2025)\n"));
    QCOMPARE(code, 1);
    // July posted before its end: refused, nothing written.
    run({"--post-interest", "2025-07-01", "2025-07-31", "--date", "2025-07-30"}, code);
    QCOMPARE(code, 1);
    QCOMPARE(db.count("tblDeposits"), 2);
    // 31 June does not exist, and no --date is given. These arguments end with 2, where a run that
    // is refused or credits nobody ends with 1.
    run({"--post-interest", "2025-06-31", "2025-07-30"}, code);
    QCOMPARE(code, 2);
    QCOMPARE(db.count("tblDeposits"), 2);
}

void tst_interest::each_customer_code_finds_its_own_movements_whatever_its_shape() {
    QLocale::setDefault(QLocale::c());
    TestDatabase db;
    db.addAccountType("1001", "Poupança", "0", "6");
    // Codes are compared as texts: "0123" is not "123".
    const QStringList codes{"123", "0123", "X-9", "123456789012345678"};
    for (int i = 0; i < codes.size(); ++i) {
        // The opening is 0, so the interest comes from the ledger row alone. Each customer has a
        // different amount, which makes movements given to the wrong code show in the result.
        db.addCustomer(codes[i], "Cliente", QString("A%1").arg(i), "0", "Poupança");
        // Deposited before the period: 1000, 2000, 3000, 4000.
        db.addLedgerRow(codes[i], QString("A%1").arg(i), "2025-05-01",
                        QString::number(1000 * (i + 1)), "0", QString::number(1000 * (i + 1)));
    }
    Mdl::OpenDatabase();
    QStringList interest;
    for (const books::InterestProposal &p : books::computeInterest(*Mdl::cnDatabase, kFrom, kTo))
        interest << p.customerId + "=" + p.line.interest.toString();
    // For 1000, 2000, 3000 and 4000 over 30 days at 6%. The proposals come in the order the
    // customers were added; sorted as text, "0123" would be first.
    QCOMPARE(interest,
             (QStringList{"123=4.93", "0123=9.86", "X-9=14.79", "123456789012345678=19.73"}));
}

// QTEST_MAIN supplies main(). The class with Q_OBJECT is declared in this source and not in a
// header, so the code moc generates for it has to be included here, after the class.
QTEST_MAIN(tst_interest)
#include "tst_interest.moc"
