/*
 * Exercises books::Post against a test database: each test seeds customers through TestDatabase,
 * calls Mdl::OpenDatabase(), posts vouchers over Mdl::cnDatabase and reads the tables back. An
 * accepted voucher must leave a deposit or withdrawal row, a ledger row in tblTransactions and a
 * new figure in tblBalances, while a refused or failed one must leave the stored data as it was.
 * Refusals arrive as books::Refusal, carrying a field and a message, and database failures as
 * data::DatabaseError. The default QLocale is state shared by the tests, because it decides how a
 * typed amount is read.
 */
#include "TestDatabase.h"
#include "books/Posting.h"
#include "data/Errors.h"
#include "data/Mdl.h"

#include <QtTest>

using books::Kind;
using books::Voucher;

namespace {

// The two locales disagree on the decimal sign: a comma in pt_BR, a point in en_US.
const QLocale ptBR(QLocale::Portuguese, QLocale::Brazil);
const QLocale enUS(QLocale::English, QLocale::UnitedStates);

// Builds a voucher that posts cleanly as long as the customer is seeded and code 1001 is free for
// that kind, so a test needs to change only the field it is about. Mode and check number are
// filled for deposits only; the ledger shows N/A for both on a withdrawal.
Voucher voucher(Kind kind, const QString &amount, const QString &customer = "2004001") {
    Voucher v;
    v.kind = kind;
    v.transactionId = "1001";
    v.customerId = customer;
    v.narration = "PAGAMENTO";
    v.amount = amount;
    if (kind == Kind::Deposit) {
        v.mode = "CHEQUE";
        v.checkNo = "778";
    }
    v.dated = QDate(2026, 12, 22);
    return v;
}

QString voucherTable(Kind kind) {
    return kind == Kind::Deposit ? "tblDeposits" : "tblWithdrawals";
}

// Every row of the three tables a posting writes, as text, to compare before and after.
QStringList contents(TestDatabase &db) {
    QStringList out;
    for (const char *sql :
         {"SELECT TransactionID||'|'||CustomerID||'|'||AmountDeposited FROM tblDeposits",
          "SELECT TransactionID||'|'||CustomerID||'|'||AmountWithdrawn FROM tblWithdrawals",
          "SELECT Code||'|'||CustomerID||'|'||Debit||'|'||Credit||'|'||Balance FROM "
          "tblTransactions",
          "SELECT CustomerID||'|'||Balance FROM tblBalances"})
        for (const QVariant &v : db.column(sql))
            out << v.toString();
    return out;
}

} // namespace

// QtTest runs the private slots as tests and feeds each one from the slot of the same name ending
// in _data, where there is one. init() and cleanup() run around every data row, not just once per
// function.
class TestPosting : public QObject {
    Q_OBJECT

private slots:
    // Resetting here rather than at the end of a test matters because a failing QCOMPARE returns
    // early, which would leave en_US set for the tests that follow.
    void init() { QLocale::setDefault(ptBR); }
    void cleanup() { QLocale::setDefault(ptBR); }

    void posting_writes_voucher_ledger_row_and_balance_data();
    void posting_writes_voucher_ledger_row_and_balance();
    void refused_voucher_writes_nothing_data();
    void refused_voucher_writes_nothing();
    void posting_stores_the_account_number_of_the_customer_row();
    void wrong_typed_balance_is_refused_naming_customer_and_column_data();
    void wrong_typed_balance_is_refused_naming_customer_and_column();
    void posting_is_all_or_nothing();
    void postings_on_one_customer_add_up_from_the_stored_balance();
};

// "amount" is written as a user of that locale would type it; "opening", "stored" and "balance"
// always use a decimal point, because they go to TestDatabase.
void TestPosting::posting_writes_voucher_ledger_row_and_balance_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("balance");

    // The kind travels as an int, a type QtTest can store in a column without any metatype
    // declaration.
    const int d = int(Kind::Deposit), w = int(Kind::Withdrawal);
    QTest::newRow("deposit 1500 + 250") << ptBR << d << "1500"
                                        << "250"
                                        << "250"
                                        << "1750";
    // A withdrawal larger than the balance is accepted: 300 - 500 is stored as -200.
    QTest::newRow("withdrawal 300 - 500 goes negative") << ptBR << w << "300"
                                                        << "500"
                                                        << "500"
                                                        << "-200";
    QTest::newRow("pt_BR decimal comma") << ptBR << d << "10"
                                         << "0,5"
                                         << "0.5"
                                         << "10.5";
    QTest::newRow("en_US decimal point") << enUS << w << "10"
                                         << "2.25"
                                         << "2.25"
                                         << "7.75";
    QTest::newRow("blanks around the amount") << ptBR << d << "0"
                                              << " 12 "
                                              << "12"
                                              << "12";
}

void TestPosting::posting_writes_voucher_ledger_row_and_balance() {
    QFETCH(QLocale, locale);
    QFETCH(int, kind);
    QFETCH(QString, opening);
    QFETCH(QString, amount);
    QFETCH(QString, stored);
    QFETCH(QString, balance);
    // Has to be set before Post, which gets no locale from the voucher.
    QLocale::setDefault(locale);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", opening);
    // A bystander: the balance of 77 must still be there at the end, which shows that the update
    // touches only the customer being posted.
    db.addCustomer("2004002", "RUI", "CC-2", "77");
    Mdl::OpenDatabase();

    const Kind k = Kind(kind);
    const data::Money result = books::Post(*Mdl::cnDatabase, voucher(k, amount)).balance;
    // Money is compared as whole ten-thousandths, so 1750 is 17500000 and no rounding can blur the
    // result.
    QCOMPARE(result.tenThousandths(), TestDatabase::units(balance));

    const bool deposit = k == Kind::Deposit;
    QCOMPARE(db.count(voucherTable(k)), 1);
    QCOMPARE(db.count(deposit ? "tblWithdrawals" : "tblDeposits"), 0);
    const QString columns =
        deposit ? "TransactionID, CustomerID, AccountNo, Narration, AmountDeposited, Mode, "
                  "CheckNO, Dated"
                : "TransactionID, CustomerID, AccountNo, Narration, AmountWithdrawn, Dated";
    // Must follow the order of the column list above; mode and check number come between the
    // amount and the date, hence the appends in two steps.
    QStringList expected{"1001", "2004001", "CC-1", "PAGAMENTO",
                         QString::number(TestDatabase::units(stored))};
    if (deposit)
        expected << "CHEQUE"
                 << "778";
    expected << "2026-12-22";
    // The column list is turned into one concatenated expression, so a deposit of 250 reads
    // 1001|2004001|CC-1|PAGAMENTO|2500000|CHEQUE|778|2026-12-22.
    QCOMPARE(db.scalar(QString("SELECT %1 FROM %2")
                           .arg(columns.split(", ").join("||'|'||"), voucherTable(k)))
                 .toString(),
             expected.join('|'));

    const QString units = QString::number(TestDatabase::units(stored));
    // In the ledger a deposit goes to Debit with Credit 0, and a withdrawal the other way round.
    QCOMPARE(db.scalar("SELECT CustomerID||'|'||AccountNo||'|'||Narration||'|'||CheckNO||'|'||"
                       "Dated||'|'||Debit||'|'||Mode||'|'||Credit||'|'||Balance FROM "
                       "tblTransactions")
                 .toString(),
             QStringList({"2004001", "CC-1", "PAGAMENTO", deposit ? "778" : "N/A", "2026-12-22",
                          deposit ? units : "0", deposit ? "CHEQUE" : "N/A", deposit ? "0" : units,
                          QString::number(TestDatabase::units(balance))})
                 .join('|'));
    QCOMPARE(db.column("SELECT Balance FROM tblBalances ORDER BY CustomerID"),
             QVariantList({TestDatabase::units(balance), TestDatabase::units("77")}));
}

// Each row spoils one field of an otherwise valid voucher. "field" selects what to replace, while
// "refusedField" is the column name the refusal must report, which depends on the kind for
// amounts.
void TestPosting::refused_voucher_writes_nothing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("refusedField");
    QTest::addColumn<QString>("message");

    const int d = int(Kind::Deposit), w = int(Kind::Withdrawal);
    const QString code = "TransactionID", customer = "CustomerID";
    const auto amount = [](int kind) {
        return QString(kind == int(Kind::Deposit) ? "AmountDeposited" : "AmountWithdrawn");
    };
    const QString notAmount = "O valor do %1 \"%2\" não é um valor válido. Nada foi gravado.";
    QTest::newRow("empty amount") << d << "amount"
                                  << "" << amount(d) << notAmount.arg("depósito", "");
    // The message quotes an empty string, not three blanks: the amount is trimmed before it is
    // reported.
    QTest::newRow("blank amount") << w << "amount"
                                  << "   " << amount(w) << notAmount.arg("saque", "");
    QTest::newRow("letters after digits") << d << "amount"
                                          << "12a" << amount(d) << notAmount.arg("depósito", "12a");
    QTest::newRow("slash") << w << "amount"
                           << "1/2" << amount(w) << notAmount.arg("saque", "1/2");
    // In pt_BR the dot groups thousands, so "1.5" must be refused rather than taken as 15.
    QTest::newRow("dot in pt_BR") << d << "amount"
                                  << "1.5" << amount(d) << notAmount.arg("depósito", "1.5");
    // Four decimals are the finest step Money holds; a fifth is refused, not rounded away.
    QTest::newRow("five decimals")
        << d << "amount"
        << "1,00001" << amount(d) << notAmount.arg("depósito", "1,00001");
    QTest::newRow("beyond Money") << d << "amount"
                                  << "99999999999999999" << amount(d)
                                  << notAmount.arg("depósito", "99999999999999999");
    // "-5" is a readable number, so it gets the "greater than zero" message instead of the "not a
    // valid amount" one.
    QTest::newRow("pasted negative")
        << w << "amount"
        << "-5" << amount(w) << "O valor do saque deve ser maior que zero. Nada foi gravado.";
    QTest::newRow("zero") << d << "amount"
                          << "0" << amount(d)
                          << "O valor do depósito deve ser maior que zero. Nada foi gravado.";
    // The amount alone still fits: 922337203685476 in ten-thousandths is just under the 64-bit
    // limit of 9223372036854775807. Added to the seeded 922337203685000 it goes far past it, so
    // only the sum can be the reason for refusal.
    QTest::newRow("balance overflow")
        << d << "amount"
        << "922337203685476" << amount(d)
        << "O valor do depósito levaria o saldo além do limite que o sistema registra. Nada foi "
           "gravado.";

    const QString notCode = "O código da transação \"%1\" não é válido: informe um número inteiro "
                            "de 0 a 2147483647. Nada foi gravado.";
    QTest::newRow("code with letters") << d << "code"
                                       << "10a1" << code << notCode.arg("10a1");
    QTest::newRow("negative code") << w << "code"
                                   << "-1" << code << notCode.arg("-1");
    // One more than 2147483647, the highest code accepted.
    QTest::newRow("code beyond 32 bits") << d << "code"
                                         << "2147483648" << code << notCode.arg("2147483648");
    QTest::newRow("code used by a deposit")
        << d << "code"
        << "900" << code
        << "O código da transação 900 já foi usado em outro depósito. Nada foi gravado: "
           "confira o novo código proposto e salve de novo.";
    // Codes are compared as numbers: "0901" meets the seeded withdrawal 901, and the message shows
    // it without the zero.
    QTest::newRow("code used, written with a leading zero")
        << w << "code"
        << "0901" << code
        << "O código da transação 901 já foi usado em outro saque. Nada foi gravado: "
           "confira o novo código proposto e salve de novo.";
    QTest::newRow("unknown customer")
        << d << "customer"
        << "2009999" << customer << "O cliente \"2009999\" não está cadastrado. Nada foi gravado.";
    // Pasted into SQL text, this value would match every customer; bound as a value it is merely
    // an unknown code.
    QTest::newRow("quote in customer code")
        << w << "customer"
        << "1' OR '1'='1" << customer
        << "O cliente \"1' OR '1'='1\" não está cadastrado. Nada foi gravado.";
    QTest::newRow("customer without balance row")
        << w << "customer"
        << "2004003" << customer
        << "O cliente \"2004003\" não tem saldo registrado. Nada foi gravado.";
    QTest::newRow("customer whose balance is empty")
        << d << "customer"
        << "2004004" << customer
        << "O cliente \"2004004\" não tem saldo registrado. Nada foi gravado.";
    QTest::newRow("narration longer than its column")
        << d << "narration" << QString(4001, 'N') << "Narration"
        << "O campo Narration aceita no máximo 4000 caracteres; o texto tem 4001. Nada foi "
           "gravado.";
    // The value is ignored here, since the test puts a null QDate in the voucher for this field.
    QTest::newRow("invalid date") << d << "date"
                                  << ""
                                  << "Dated"
                                  << "A data da transação não é válida. Nada foi gravado.";
}

void TestPosting::refused_voucher_writes_nothing() {
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, refusedField);
    QFETCH(QString, message);
    TestDatabase db;
    // Leaves room for about 477 below the Money limit, so the default amount of 10 fits and only
    // the overflow row runs into it.
    db.addCustomer("2004001", "ANA", "CC-1", "922337203685000");
    db.addCustomer("2004003", "EVA", "CC-3", "5");
    // A missing balance row and, below, a NULL balance are separate cases that must give the same
    // message.
    db.exec("DELETE FROM tblBalances WHERE CustomerID = '2004003'");
    db.addCustomer("2004004", "LIA", "CC-4", "5");
    db.exec("UPDATE tblBalances SET Balance = NULL WHERE CustomerID = '2004004'");
    // Written straight to the table, so 10000 means an amount of 1. Codes 900 and 901 are each
    // taken in one table only.
    db.exec("INSERT INTO tblDeposits (TransactionID, CustomerID, AmountDeposited) "
            "VALUES ('900', '2004001', 10000)");
    db.exec("INSERT INTO tblWithdrawals (TransactionID, CustomerID, AmountWithdrawn) "
            "VALUES ('901', '2004001', 10000)");
    Mdl::OpenDatabase();

    Voucher v = voucher(Kind(kind), "10");
    if (field == "amount")
        v.amount = value;
    else if (field == "code")
        v.transactionId = value;
    else if (field == "customer")
        v.customerId = value;
    else if (field == "narration")
        v.narration = value;
    else
        v.dated = QDate();
    // Taken after seeding and opening, so that any difference found later comes from Post.
    const QByteArray before = db.bytes();
    try {
        books::Post(*Mdl::cnDatabase, v);
        // QFAIL records the failure and returns, so the checks after the catch block are not
        // reached.
        QFAIL("the voucher was posted");
    } catch (const books::Refusal &refusal) {
        QCOMPARE(refusal.field(), refusedField);
        QCOMPARE(refusal.message(), message);
    }
    QVERIFY(db.bytes() == before);
    QCOMPARE(db.count("tblCustomers"), 3); // the quoted code stayed a value
}

// The customer posted to is the second one seeded; picking up the first row's account would give
// ACC1.
void TestPosting::posting_stores_the_account_number_of_the_customer_row() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "ACC1", "100");
    db.addCustomer("2004009", "RUI", "ACC9", "100");
    Mdl::OpenDatabase();
    const books::Posted posted =
        books::Post(*Mdl::cnDatabase, voucher(Kind::Deposit, "5", "2004009"));
    QCOMPARE(posted.accountNo, QStringLiteral("ACC9"));
    // UNION ALL keeps both rows, where a plain UNION would merge the two equal ACC9 values into
    // one. The parentheses around the expected list stop the macro from splitting it at the comma.
    QCOMPARE(db.column("SELECT AccountNo FROM tblDeposits UNION ALL SELECT AccountNo FROM "
                       "tblTransactions"),
             (QVariantList{"ACC9", "ACC9"}));
}

// The values are SQL literals joined into an UPDATE, which is why the text one carries its own
// quotes.
void TestPosting::wrong_typed_balance_is_refused_naming_customer_and_column_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("text") << "'abc'";
    QTest::newRow("real") << "1000.5";
}

void TestPosting::wrong_typed_balance_is_refused_naming_customer_and_column() {
    if (TestDatabase::onServer()) QSKIP("a server's amount columns hold only whole numbers");
    QFETCH(QString, stored);
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "ACC1", "100");
    db.execUnchecked("UPDATE tblBalances SET Balance = " + stored);
    Mdl::OpenDatabase();
    const int before = db.count("tblTransactions");
    try {
        books::Post(*Mdl::cnDatabase, voucher(Kind::Deposit, "5"));
        QFAIL("posted over a wrong-typed balance");
    } catch (const books::Refusal &refusal) {
        QCOMPARE(refusal.field(), QStringLiteral("Balance"));
        QVERIFY(refusal.message().contains("2004001"));
        QVERIFY(refusal.message().contains("Balance"));
    }
    QCOMPARE(db.count("tblTransactions"), before);
    // The odd balance must survive as it was written, neither converted nor overwritten by the
    // refused posting.
    QCOMPARE(Mdl::OpenQuery({"tblBalances", {}, {}})->text("Balance"),
             stored == "'abc'" ? QStringLiteral("abc") : QStringLiteral("1000.5"));
}

// Makes the balance update fail and checks that the voucher and ledger rows of the same posting do
// not stay behind.
void TestPosting::posting_is_all_or_nothing() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "1500");
    // Gives the ledger a row before the snapshot, so the comparison also shows that existing rows
    // are kept.
    db.addLedgerRow("2004001", "CC-1", "2026-12-01", "1500", "0", "1500");
    Mdl::OpenDatabase();
    db.failWrites("tblBalances", "UPDATE", "disk gone");
    const QStringList before = contents(db);

    for (Kind kind : {Kind::Deposit, Kind::Withdrawal}) {
        QVERIFY_THROWS_EXCEPTION(data::DatabaseError,
                                 books::Post(*Mdl::cnDatabase, voucher(kind, "250")));
        QCOMPARE(contents(db), before);
    }

    // The connection is left usable, with no transaction hanging open.
    db.allowWrites("tblBalances");
    // Reuses code 1001 from the failed attempts: a leftover deposit row would get it refused as
    // already used, and a leftover balance change would make the result differ from 1500 + 250.
    QCOMPARE(books::Post(*Mdl::cnDatabase, voucher(Kind::Deposit, "250")).balance.tenThousandths(),
             TestDatabase::units("1750"));
    QCOMPARE(db.count("tblDeposits"), 1);
    // The seeded ledger row plus the one posting that succeeded.
    QCOMPARE(db.count("tblTransactions"), 2);
}

// Post must read the balance afresh each time: 100 + 50 = 150, an outside change makes it 1150,
// and withdrawing 30 gives 1120. A balance remembered from the first posting would give 120.
void TestPosting::postings_on_one_customer_add_up_from_the_stored_balance() {
    TestDatabase db;
    db.addCustomer("2004001", "ANA", "CC-1", "100");
    Mdl::OpenDatabase();
    books::Post(*Mdl::cnDatabase, voucher(Kind::Deposit, "50"));
    // Another program posts between two of ours.
    db.exec("UPDATE tblBalances SET Balance = Balance + ? WHERE CustomerID = '2004001'",
            {TestDatabase::units("1000")});
    // Carries the same code 1001 as the deposit above, which is accepted because deposits and
    // withdrawals have separate codes.
    Voucher w = voucher(Kind::Withdrawal, "30");
    QCOMPARE(books::Post(*Mdl::cnDatabase, w).balance.tenThousandths(),
             TestDatabase::units("1120"));
    // The outside change wrote no ledger row, so the running balance jumps from 150 to 1120.
    QCOMPARE(db.column("SELECT Balance FROM tblTransactions ORDER BY Code"),
             QVariantList({TestDatabase::units("150"), TestDatabase::units("1120")}));
    QCOMPARE(db.scalar("SELECT Balance FROM tblBalances").toLongLong(),
             TestDatabase::units("1120"));
}

// Supplies main(). The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file rather than a header.
QTEST_MAIN(TestPosting)
#include "tst_posting.moc"
