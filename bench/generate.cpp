// Makes a dbBank.mdb of a given size with realistic, consistent data: account types, customers
// with their balance rows, and a chronological ledger whose every row has its voucher. Each
// customer's Balance is opening + deposits - withdrawals, and every ledger row carries the
// running balance. The first customer holds a share of the ledger of its own, for statements.
// The history holds one sealed row per ledger row, as the posting windows leave them; reopened
// through the program, the other tables' rows get one each as the rows found.
//
//   generate FILE [--customers N] [--rows M] [--big-rows K]

#include "data/sqlite/SqliteConnection.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Filled by parse(), which refuses negative numbers, so a bigRows of -1 can only mean that the
// option was not given.
struct Options {
    QString path;
    long customers = 100000;
    long rows = 1000000;
    long bigRows = -1; // default: a tenth of the ledger, at least 100,000 when there is room
};

// Names are UTF-8, so an accented letter takes more than one byte. They reach SQL as bound values,
// so the quote in O'NEIL needs no escaping, and ascii() drops it from the e-mail address.
const std::array<const char *, 48> kFirstNames = {
    "JOSÉ",     "MARIA",   "JOÃO",    "ANA",       "ANTÔNIO", "FRANCISCA", "CARLOS",    "ADRIANA",
    "PAULO",    "JULIANA", "PEDRO",   "MÁRCIA",    "LUCAS",   "FERNANDA",  "LUIZ",      "PATRÍCIA",
    "MARCOS",   "ALINE",   "GABRIEL", "SANDRA",    "RAFAEL",  "CAMILA",    "DANIEL",    "AMANDA",
    "MARCELO",  "BRUNA",   "BRUNO",   "JÉSSICA",   "EDUARDO", "LETÍCIA",   "FELIPE",    "JÚLIA",
    "RAIMUNDO", "LUCIANA", "RODRIGO", "VANESSA",   "MANOEL",  "MARIANA",   "SEBASTIÃO", "GABRIELA",
    "FÁBIO",    "VERA",    "ANDRÉ",   "CONCEIÇÃO", "SÉRGIO",  "TERESA",    "O'NEIL",    "BEATRIZ"};
const std::array<const char *, 32> kLastNames = {
    "SILVA",   "SANTOS",     "OLIVEIRA", "SOUZA",     "RODRIGUES", "FERREIRA", "ALVES",
    "PEREIRA", "LIMA",       "GOMES",    "COSTA",     "RIBEIRO",   "MARTINS",  "CARVALHO",
    "ALMEIDA", "LOPES",      "SOARES",   "FERNANDES", "VIEIRA",    "BARBOSA",  "ROCHA",
    "DIAS",    "NASCIMENTO", "ANDRADE",  "MOREIRA",   "NUNES",     "MARQUES",  "MACHADO",
    "MENDES",  "FREITAS",    "CARDOSO",  "CONCEIÇÃO"};
const std::array<const char *, 16> kCities = {
    "SÃO PAULO", "RIO DE JANEIRO", "BELO HORIZONTE", "SALVADOR", "FORTALEZA", "RECIFE",
    "BELÉM",     "CURITIBA",       "PORTO ALEGRE",   "GOIÂNIA",  "MANAUS",    "SÃO LUÍS",
    "MACEIÓ",    "NATAL",          "TERESINA",       "VITÓRIA"};
const std::array<const char *, 12> kStreets = {
    "RUA DAS FLORES",    "AV. BRASIL",           "RUA SETE DE SETEMBRO", "AV. PAULISTA",
    "RUA DA CONSOLAÇÃO", "TRAVESSA DO COMÉRCIO", "RUA XV DE NOVEMBRO",   "AV. GETÚLIO VARGAS",
    "RUA DO ROSÁRIO",    "AV. BEIRA MAR",        "RUA SÃO BENTO",        "ALAMEDA SANTOS"};
const std::array<const char *, 10> kDepositNarrations = {"DEPÓSITO EM DINHEIRO",
                                                         "SALÁRIO",
                                                         "VENDA DE MERCADORIAS",
                                                         "ALUGUEL RECEBIDO",
                                                         "PAGAMENTO DE CLIENTE",
                                                         "RESGATE POUPANÇA",
                                                         "TRANSFERÊNCIA RECEBIDA",
                                                         "HONORÁRIOS",
                                                         "REEMBOLSO",
                                                         "DÉCIMO TERCEIRO"};
const std::array<const char *, 10> kWithdrawalNarrations = {
    "SAQUE NO CAIXA",     "PAGAMENTO DE ALUGUEL", "CONTA DE LUZ", "CONTA DE ÁGUA",
    "COMPRA DE MATERIAL", "MENSALIDADE ESCOLAR",  "FARMÁCIA",     "SUPERMERCADO",
    "IMPOSTOS",           "FORNECEDORES"};
// Used for the one deposit in ten that is neither cash nor a cheque.
const std::array<const char *, 4> kOtherModes = {"TRANSFERÊNCIA", "Ordem de pagamento", "DOC",
                                                 "Boleto"};

struct AccountType {
    const char *id;
    const char *name;
    const char *description;
    double rate;
    // 500000 stands for 50.00. Balances and ledger amounts use the same unit, so they add up
    // without conversion.
    qint64 minBalance; // ten-thousandths
};
// The order matters: customers() takes index 4 for a business and draws from indexes 0 to 3 for
// everyone else. A new personal type has to go before the last entry, and both index expressions
// must then change.
const std::array<AccountType, 5> kAccountTypes = {{
    {"1001", "CORRENTE", "Conta corrente de movimento", 0.0, 500000},
    {"1002", "POUPANÇA", "Caderneta de poupança", 6.17, 1000000},
    {"1003", "SALÁRIO", "Conta para crédito de salário", 0.0, 0},
    {"1004", "UNIVERSITÁRIA", "Conta para estudantes", 0.5, 200000},
    {"1005", "EMPRESARIAL", "Conta de pessoa jurídica", 1.2, 50000000},
}};

// A prepared statement filled from left to right: each text(), integer() or real() binds the next
// parameter, and run() executes it and starts again at the first. Reset keeps old bindings in
// SQLite, so a round that binds too few values would silently reuse those of the row before.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db) {
        // Preparing checks the SQL against the schema, so the tables must already exist when the
        // object is made.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) fail(sql);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement &text(const std::string &value) {
        // SQLite numbers parameters from 1, hence the increment before use. SQLITE_TRANSIENT makes
        // it copy the bytes, so the string may be a temporary. The length is in bytes, not
        // characters.
        sqlite3_bind_text(m_stmt, ++m_next, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &integer(qint64 value) {
        sqlite3_bind_int64(m_stmt, ++m_next, value);
        return *this;
    }
    Statement &real(double value) {
        sqlite3_bind_double(m_stmt, ++m_next, value);
        return *this;
    }
    void run() {
        // Only SQLITE_DONE counts as success, so this suits statements that return no rows, such
        // as the inserts below.
        if (sqlite3_step(m_stmt) != SQLITE_DONE) fail(sqlite3_sql(m_stmt));
        // Without the reset SQLite would refuse new bindings on the statement that has just run.
        sqlite3_reset(m_stmt);
        m_next = 0;
    }

private:
    // Ends the process with status 1 instead of throwing. During Generator::run() that leaves the
    // transaction uncommitted, so none of its rows are kept.
    [[noreturn]] void fail(const char *what) {
        std::fprintf(stderr, "generate: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::exit(1);
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_next = 0;
};

void exec(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "generate: %s: %s\n", sql, error ? error : "");
        std::exit(1);
    }
}

// The result is text because leading zeros count: six digits may come out as "004217". Each digit
// takes one draw from the generator.
std::string digits(std::mt19937_64 &random, int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += char('0' + random() % 10);
    return s;
}

// What later steps need to know of a customer already inserted. The balance starts as the opening
// balance, follows each ledger row, and ends as the figure balances() writes.
struct Customer {
    std::string id;
    std::string accountNo;
    qint64 balance = 0;
};

// Fills the empty tables from one random sequence with a fixed seed, so the same build and options
// give the same data. Adding, removing or moving a draw changes everything generated after it.
class Generator {
public:
    Generator(sqlite3 *db, const Options &options) : m_db(db), m_options(options) {}

    // The order is fixed by what each step reads: ledger() needs the customers in memory,
    // balances() needs their final balances, and history() selects from the finished ledger. One
    // transaction around it all spares a commit for every insert.
    void run() {
        exec(m_db, "BEGIN");
        accountTypes();
        customers();
        ledger();
        balances();
        history();
        exec(m_db, "COMMIT");
    }

private:
    template <size_t N> const char *pick(const std::array<const char *, N> &list) {
        return list[m_random() % N];
    }
    // An amount in whole cents between the bounds, spread over their orders of magnitude, as
    // ten-thousandths.
    qint64 amount(qint64 minCents, qint64 maxCents) {
        // Drawing the logarithm evenly makes small amounts as common as large ones by ratio. For
        // 1000 to 500000 cents the middle value is about 22360, that is 223.60, returned as
        // 2236000. The lower bound must be above zero, since its logarithm is taken.
        std::uniform_real_distribution<double> exponent(std::log(double(minCents)),
                                                        std::log(double(maxCents)));
        return qint64(std::exp(exponent(m_random))) * 100;
    }
    // Lower case without accents: "conceicao".
    static std::string ascii(const std::string &name) {
        std::string s;
        // Form D splits a letter such as Ç into C and a combining mark; the mark lies above 127
        // and is dropped. The letter test also removes the apostrophe, so "O'NEIL" gives "oneil".
        for (QChar ch : QString::fromUtf8(name).normalized(QString::NormalizationForm_D).toLower())
            if (ch.unicode() < 128 && ch.isLetter()) s += char(ch.unicode());
        return s;
    }
    // Gives "2004-11-20". ledger() cuts month and year out by position and history() appends a
    // time, so both depend on this layout.
    static std::string iso(QDate date) { return date.toString(Qt::ISODate).toStdString(); }

    void accountTypes() {
        Statement insert(m_db, "INSERT INTO tblAccTypes (AccountID, AccountName, Description, "
                               "InterestRate, MinBalance) VALUES (?, ?, ?, ?, ?)");
        for (const AccountType &t : kAccountTypes)
            insert.text(t.id)
                .text(t.name)
                .text(t.description)
                .real(t.rate)
                .integer(t.minBalance)
                .run();
    }

    void customers() {
        Statement insert(m_db,
                         "INSERT INTO tblCustomers (CustomerID, FirstName, LastName, ContactTitle, "
                         "IDNO, AccountNo, Address, PostalCode, Location, PhoneNo, MobileNo, "
                         "Email, DateJoined, OpeningBalance, AccountType) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const QDate first(2004, 11, 20);
        for (long i = 0; i < m_options.customers; ++i) {
            Customer c;
            // Consecutive numbers: the first customer is 2004001, the hundredth 2004100.
            c.id = std::to_string(2004001 + i);
            // The running number makes the account number unique; the two random digits at the end
            // only vary its look. Customer 0 might get "CX10000037".
            c.accountNo = "CX" + std::to_string(100000 + i) + digits(m_random, 2);
            // The first customer is always a business, the others one time in twenty. For index 0
            // the draw is skipped, as the left side already decides.
            const bool business = i == 0 || m_random() % 20 == 0;
            const AccountType &type = business ? kAccountTypes[4] : kAccountTypes[m_random() % 4];
            // The opening balance is the type's minimum plus 1.00 to 20,000.00. For POUPANÇA and a
            // drawn 150.00 that is 1000000 + 1500000 = 2500000, or 250.00.
            c.balance = type.minBalance + amount(100, 2000000);
            const std::string firstName = pick(kFirstNames);
            const std::string lastName = pick(kLastNames);
            const bool woman = firstName.back() == 'A' || firstName == "BEATRIZ" ||
                               firstName == "CONCEIÇÃO" || firstName == "TERESA" ||
                               firstName == "VERA";
            // The calls must follow the column list above exactly, since values are bound by
            // position. The account type is stored by its name, not its id.
            insert.text(c.id)
                .text(firstName)
                .text(lastName)
                .text(woman ? "SRA." : "SR.")
                .text(digits(m_random, 8))
                .text(c.accountNo)
                .text(std::string(pick(kStreets)) + ", " + std::to_string(1 + m_random() % 3000))
                .text(digits(m_random, 5))
                .text(pick(kCities))
                .text("(0" + digits(m_random, 2) + ")-" + digits(m_random, 11))
                .text("(" + digits(m_random, 4) + ")-(" + digits(m_random, 6) + ")")
                .text(ascii(firstName) + "." + ascii(lastName) + std::to_string(i) +
                      "@exemplo.com.br")
                .text(iso(first.addDays(qint64(m_random() % kJoinDays))))
                .integer(c.balance)
                .text(type.name)
                .run();
            // Moved only once the insert has used it. Positions in the vector follow creation
            // order, so index 0 stays the customer with the reserved ledger share.
            m_customers.push_back(std::move(c));
        }
    }

    // Writes each posting as three rows: the voucher, the ledger row with the balance after it,
    // and the link between them. Customers are drawn at random while dates only move forward, so
    // each customer's running balance is also in date order.
    void ledger() {
        Statement deposit(m_db, "INSERT INTO tblDeposits (TransactionID, CustomerID, AccountNo, "
                                "Narration, AmountDeposited, Mode, CheckNO, Dated) VALUES "
                                "(?, ?, ?, ?, ?, ?, ?, ?)");
        Statement withdrawal(m_db, "INSERT INTO tblWithdrawals (TransactionID, CustomerID, "
                                   "AccountNo, Narration, AmountWithdrawn, Dated) VALUES "
                                   "(?, ?, ?, ?, ?, ?)");
        Statement row(m_db, "INSERT INTO tblTransactions (CustomerID, AccountNo, Narration, "
                            "CheckNO, Dated, Debit, Mode, Credit, Balance) VALUES "
                            "(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // Each ledger row linked to its voucher, as a posting links them.
        Statement link(m_db, "INSERT INTO tblLedgerVouchers (TransactionCode, Kind, VoucherID) "
                             "VALUES (last_insert_rowid(), ?, ?)");
        const long rows = m_options.rows;
        // With the default, 1,000,000 rows give the first customer 100,000 and 5,000,000 give
        // 500,000. A ledger of 30,000 rows goes to that customer entirely.
        const long big = m_options.bigRows >= 0 ? m_options.bigRows
                                                : std::max(std::min(100000L, rows), rows / 10);
        // Customers join on days 0 to 364, so starting at day 365, 2005-11-20, puts every ledger
        // row after its customer's joining date.
        const QDate start = QDate(2004, 11, 20).addDays(kJoinDays);
        const long days = 7300;
        // Each date is formatted once here rather than for every ledger row.
        std::vector<std::string> dates(size_t(days) + 1);
        for (long d = 0; d <= days; ++d)
            dates[size_t(d)] = iso(start.addDays(d));
        // Both counters are raised before use, so each series starts at 1001. They run separately
        // and can share a number; the Kind column of the link tells them apart.
        qint64 depositCode = 1000, withdrawalCode = 1000;
        // Capped at the ledger's length. Each row then goes to the first customer with chance
        // bigLeft / (rows - i): 4 due among 10 left is 4 in 10, and 4 among 4 is certain, so the
        // share comes out exact when there are other customers.
        long bigLeft = std::min(big, rows);
        for (long i = 0; i < rows; ++i) {
            // The first customer's rows are spread evenly through the ledger.
            const bool toBig = m_customers.size() == 1 ||
                               (bigLeft > 0 && long(m_random() % quint64(rows - i)) < bigLeft);
            // With a single customer toBig is always true, which also keeps the modulo here from
            // dividing by zero.
            Customer &c =
                toBig ? m_customers[0] : m_customers[1 + m_random() % (m_customers.size() - 1)];
            if (toBig) --bigLeft;
            // Spreads the rows evenly over the period in rising order: row 500,000 of 1,000,000
            // falls on day 3650. The index stays below days, because i is below rows.
            const std::string &dated = dates[size_t(i * days / rows)];
            const qint64 value = amount(1000, 500000);
            // Two in five postings are meant as withdrawals, but one larger than the balance
            // becomes a deposit instead, so no balance goes below zero.
            const bool isWithdrawal = m_random() % 5 < 2 && c.balance >= value;
            // "2005-11-20" becomes " 11/2005", appended to the narration.
            const std::string monthRef = " " + dated.substr(5, 2) + "/" + dated.substr(0, 4);
            if (isWithdrawal) {
                // Changed before the inserts, so the ledger row carries the balance after the
                // posting.
                c.balance -= value;
                const std::string narration = pick(kWithdrawalNarrations) + monthRef;
                withdrawal.text(std::to_string(++withdrawalCode))
                    .text(c.id)
                    .text(c.accountNo)
                    .text(narration)
                    .integer(value)
                    .text(dated)
                    .run();
                // In this ledger a withdrawal fills Credit and leaves Debit at 0, and a deposit
                // does the reverse. history() tells the two apart by Credit = 0, so the columns
                // must not be swapped on one side only.
                row.text(c.id)
                    .text(c.accountNo)
                    .text(narration)
                    .text("N/A")
                    .text(dated)
                    .integer(0)
                    .text("N/A")
                    .integer(value)
                    .integer(c.balance)
                    .run();
                // Must come straight after the ledger insert: last_insert_rowid() refers to the
                // latest insert on the connection, and another one in between would link the
                // voucher to the wrong row.
                link.text("Withdrawal").text(std::to_string(withdrawalCode)).run();
            } else {
                c.balance += value;
                const std::string narration = pick(kDepositNarrations) + monthRef;
                // One draw decides both mode and cheque number: 0 to 5 is cash, 6 to 8 a cheque, 9
                // one of the other modes.
                const unsigned kind = m_random() % 10;
                const std::string mode = kind < 6   ? "DINHEIRO"
                                         : kind < 9 ? "CHEQUE"
                                                    : pick(kOtherModes);
                // Repeats the range used for "CHEQUE" above; change both together, or cheques lose
                // their numbers.
                const std::string checkNo = kind >= 6 && kind < 9 ? digits(m_random, 6) : "N/A";
                deposit.text(std::to_string(++depositCode))
                    .text(c.id)
                    .text(c.accountNo)
                    .text(narration)
                    .integer(value)
                    .text(mode)
                    .text(checkNo)
                    .text(dated)
                    .run();
                row.text(c.id)
                    .text(c.accountNo)
                    .text(narration)
                    .text(checkNo)
                    .text(dated)
                    .integer(value)
                    .text(mode)
                    .integer(0)
                    .integer(c.balance)
                    .run();
                link.text("Deposit").text(std::to_string(depositCode)).run();
            }
        }
    }

    // One row per customer, including those who drew no ledger row and so still have their opening
    // balance.
    void balances() {
        Statement insert(
            m_db, "INSERT INTO tblBalances (CustomerID, AccountNo, Balance) VALUES (?, ?, ?)");
        for (const Customer &c : m_customers)
            insert.text(c.id).text(c.accountNo).integer(c.balance).run();
    }

    // One history row per ledger row, its time the row's date; sealed once the file is reopened.
    void history() {
        // Before is NULL because each ledger row is recorded as newly added, and After holds it
        // whole as JSON. Ordering by Code gives the history the ledger's order.
        exec(m_db, "INSERT INTO tblHistory (At, Who, WindowName, Action, TableName, RowKey, "
                   "CustomerID, Before, After) SELECT Dated || 'T12:00:00.000Z', 'caixa@agencia', "
                   "CASE WHEN Credit = 0 THEN 'frmDeposits' ELSE 'frmWithdrawal' END, 'cmdSave', "
                   "'tblTransactions', CAST(Code AS TEXT), CustomerID, NULL, json_object('Code', "
                   "Code, 'CustomerID', CustomerID, 'AccountNo', AccountNo, 'Narration', "
                   "Narration, 'CheckNO', CheckNO, 'Dated', Dated, 'Debit', Debit, 'Mode', Mode, "
                   "'Credit', Credit, 'Balance', Balance) FROM tblTransactions ORDER BY Code");
    }

    // Shared by customers() and ledger(), so lengthening the joining period also moves the
    // ledger's first day.
    static constexpr long kJoinDays = 365;
    sqlite3 *m_db;
    Options m_options;
    std::mt19937_64 m_random{20041120};
    std::vector<Customer> m_customers;
};

// Returns only usable options: a path and at least one customer. Otherwise it prints a message and
// exits with status 2.
Options parse(const QStringList &args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Reads the value after the current option and moves i past it, so the loop does not take
        // it for a path. The reference a still names the option, which the message relies on.
        auto number = [&] {
            bool ok = false;
            // A missing value leaves ok false, and toLong() rejects text such as "12x", so both
            // end in the same message.
            const long v = i + 1 < args.size() ? args[++i].toLong(&ok) : 0;
            if (!ok || v < 0) {
                std::fprintf(stderr, "generate: %s needs a whole number\n", qPrintable(a));
                std::exit(2);
            }
            return v;
        };
        // The first argument without a leading dash is the path. An unknown option or a second
        // path clears it and ends the loop, which leads to the usage text below.
        if (a == QLatin1String("--customers"))
            o.customers = number();
        else if (a == QLatin1String("--rows"))
            o.rows = number();
        else if (a == QLatin1String("--big-rows"))
            o.bigRows = number();
        else if (o.path.isEmpty() && !a.startsWith(QLatin1Char('-')))
            o.path = a;
        else
            o.path.clear(), i = int(args.size());
    }
    // At least one customer is required because ledger() indexes the first one. Zero rows are
    // allowed: its loop, with the divisions by rows, then never runs.
    if (o.path.isEmpty() || o.customers < 1) {
        std::fprintf(stderr,
                     "usage: generate FILE [--customers N] [--rows M] [--big-rows K]\n"
                     "  makes FILE anew (N >= 1 customers, M ledger rows, K of them for the "
                     "first customer)\n");
        std::exit(2);
    }
    return o;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    // The -wal and -shm files go too, since SQLite could otherwise apply a leftover log to the new
    // database of the same name. Removing a file that does not exist does no harm.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(options.path + QLatin1String(suffix));
    try {
        auto connection =
            data::SqliteConnection::open(options.path); // creates the program's tables
        // Borrowed from the connection, so db must not be used after the reset below; the later
        // calls ask the new connection for its handle.
        sqlite3 *db = connection->handle();
        // Skips waiting for the disk, for speed. The setting belongs to the connection, which is
        // why it is repeated after the reopening.
        exec(db, "PRAGMA synchronous=OFF");
        // A negative size is in KiB, so this is a page cache of up to 512 MiB.
        exec(db, "PRAGMA cache_size=-524288");
        // The rows go in without the history triggers, which the next open puts back.
        std::vector<std::string> triggers;
        // The names are collected first and the triggers dropped afterwards, so the schema does
        // not change while this query is reading it.
        sqlite3_exec(
            db, "SELECT name FROM sqlite_master WHERE type = 'trigger'",
            [](void *names, int, char **values, char **) {
                // A lambda passed as a C callback cannot capture, so the vector arrives through
                // the void pointer. Returning 0 lets the query go on.
                static_cast<std::vector<std::string> *>(names)->emplace_back(values[0]);
                return 0;
            },
            &triggers, nullptr);
        for (const std::string &name : triggers)
            exec(db, ("DROP TRIGGER " + name).c_str());
        // Each step's prepared statements are finalized when it returns, so none is left when the
        // connection goes.
        Generator(db, options).run();
        // Released before the next open, because a plain assignment would open the second
        // connection while the first still existed.
        connection.reset();
        connection = data::SqliteConnection::open(options.path);
        exec(connection->handle(), "PRAGMA synchronous=OFF");
        data::Connection::WriteTransaction(*connection).commit(); // seals the history
        // Copies what the write-ahead log holds into the database and empties the log, so FILE
        // holds the data by itself.
        exec(connection->handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
        connection->close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "generate: %s\n", e.what());
        // The connection was declared inside the try block and is already gone here. Removing the
        // file keeps a half-made database from being used as a finished one.
        QFile::remove(options.path);
        return 1;
    }
    std::printf("%s: %ld customers, %ld ledger rows\n", qPrintable(options.path), options.customers,
                options.rows);
    return 0;
}
