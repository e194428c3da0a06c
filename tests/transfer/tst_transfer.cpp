/*
 * Checks the transfer library end to end: its readers, the copy into a bank and the CSV export,
 * run on Jet/Access files, CSV folders and bank files. Results are held against an outside
 * witness, such as mdb-export's output, a dump of the bank or stored CSV files. Data goes from a
 * RowSource through copyFile or copyInto into a bank, or from a bank through exportCsv into a
 * folder. Tests make their own files, so they share constants but no state. Several read the
 * source's bytes again at the end, because reading must leave a source as it was.
 */
#include "TestDatabase.h"
#include "data/Connection.h"
#include "data/RowBlock.h"
#include "data/WriteContext.h"
#include "transfer/BankTables.h"
#include "transfer/Csv.h"
#include "transfer/CsvExport.h"
#include "transfer/CsvSource.h"
#include "transfer/Import.h"
#include "transfer/JetSource.h"
#include "transfer/SqliteSource.h"
#include "transfer_helper.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <mdbtools.h>

using transfer::Value;

namespace {

// The order counts: one test compares the list as a whole with JetSource::tableNames(), and
// another makes one data row from each name.
const QStringList kNwindTables = {"Order Details", "Orders",     "Products",
                                  "Shippers",      "Categories", "Customers",
                                  "Employees",     "Suppliers",  "Umsätze"};
// OLE pictures, which the reader leaves out and mdb-export -b strip prints empty.
const QStringList kBinaryColumns = {"Picture", "Photo"};
// Days libmdb cannot place (it prints day 0 of 1900 for them), as the stored day counts give
// them: (row, column) -> value.
const QMap<QPair<int, QString>, QString> kBeyondLibmdb = {
    {{2, "DateTimeCol"}, "9999-01-01 00:00:00"}, {{2, "DateCol"}, "9999-01-01 00:00:00"},
    {{2, "TimeCol"}, "9999-01-01 00:00:00"},     {{3, "DateTimeCol"}, "1898-01-01 00:00:00"},
    {{3, "DateCol"}, "1899-01-01 00:00:00"},     {{4, "DateTimeCol"}, "0632-01-01 00:00:00"},
    {{4, "DateCol"}, "0633-01-01 00:00:00"},     {{4, "TimeCol"}, "0634-01-01 00:00:00"}};
// When mdb-export prints this text, the expected value is looked up in kBeyondLibmdb by row and
// column instead. A position not listed there gives an empty string to compare with, so a newly
// unplaced date has to be added to the map.
const QString kLibmdbUnplaced = QStringLiteral("1900-01-00 00:00:00");
// Given to mdb-export for dates and for dates with times alike, so that every date comes out with
// its year in four digits and its time, the form in which textOf's dates are compared with it.
const QString kIsoFormat = QStringLiteral("%Y-%m-%d %H:%M:%S");

// One table as CSV records. The fields stay as CsvField, not text, because the quoted flag is what
// tells an empty text from a missing value.
struct Exported {
    QStringList header;
    std::vector<std::vector<transfer::CsvField>> rows;
};

// mdb-export's reading of the table, four-digit years, binary fields left out.
Exported mdbExport(const QString &file, const QString &table) {
    // The program is named without a path, so it is looked up in PATH, and the table's name is
    // passed as one argument, which lets "Order Details" keep its space.
    QProcess p;
    p.start(QStringLiteral("mdb-export"),
            {"-b", "strip", "-D", kIsoFormat, "-T", kIsoFormat, file, table});
    // waitForFinished is also false when the program could not be started. qFatal ends the run
    // here because the QVERIFY macros return nothing and cannot be used in a function with a
    // result.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        qFatal("mdb-export failed: %s", p.readAllStandardError().constData());
    QByteArray out = p.readAllStandardOutput();
    // The buffer reads from out through a pointer without copying it, so out has to live until the
    // last record is read.
    QBuffer buffer(&out);
    buffer.open(QIODevice::ReadOnly);
    transfer::CsvReader reader(buffer, table);
    Exported e;
    std::vector<transfer::CsvField> record;
    // The first record holds the column names. It is taken off before the loop so that rows[0] is
    // the table's first row.
    reader.next(record);
    for (const auto &f : record)
        e.header << reader.text(f);
    while (reader.next(record))
        e.rows.push_back(record);
    return e;
}

// A value as mdb-export prints it: Currency with four places, dates with the format above.
QString asMdbExport(const Value &v) {
    if (const auto *m = std::get_if<data::Money>(&v)) {
        // The sign is written apart because integer division drops it: -1 gives 0 and 0001,
        // printed "-0.0001". The remainder is padded to four digits, so 127500 becomes "12.7500".
        const qint64 u = m->tenThousandths();
        return QStringLiteral("%1%2.%3")
            .arg(u < 0 ? "-" : "")
            .arg(std::abs(u) / 10000)
            .arg(std::abs(u) % 10000, 4, 10, QChar(u'0'));
    }
    return transfer::textOf(v);
}

// Collects a table in memory in the order the source gives it. The callback gets each row by
// reference, so the row is copied to outlive the call; an exception from the source passes through
// to the caller.
std::vector<std::vector<Value>> readAll(transfer::RowSource &source, const QString &table) {
    std::vector<std::vector<Value>> rows;
    source.readRows(table, [&](const std::vector<Value> &row) { rows.push_back(row); });
    return rows;
}

// A small bank as mdb-export prints a Jet dbBank.mdb by default: two-digit years, Currency with
// four places, codes as Long Integer in some tables and as Text in others.
QMap<QString, QByteArray> mdbExportBank() {
    // The figures agree with one another: 1500 at opening + 300 deposited - 100 withdrawn = 1700,
    // the customer's balance and that of the last ledger row, so the balance check finds nothing.
    // The fault tests replace exact pieces of these bytes; a change here has to be made in their
    // "from" values too.
    return {
        {"tblAccTypes", "AccountID,AccountName,Description,InterestRate,MinBalance\n"
                        "1001,\"CORRENTE\",\"Conta corrente\",0,500.0000\n"
                        "1002,\"POUPANÇA\",\"Caderneta de poupança\",6.17,1000.0000\n"},
        {"tblCustomers",
         "CustomerID,FirstName,LastName,ContactTitle,IDNO,AccountNo,Address,PostalCode,Location,"
         "PhoneNo,MobileNo,Email,DateJoined,OpeningBalance,AccountType\n"
         "2004001,\"JOSÉ\",\"D'ÁVILA\",\"Sr.\",\"12345678\",\"0012004001\",\"RUA SÃO BENTO, "
         "12\",\"01010-000\",\"SÃO PAULO\",\"(011)-12345678\",\"(0911)-(123456)\","
         "\"jose@example.com\",\"03/15/04 00:00:00\",1500.0000,\"CORRENTE\"\n"
         "2004002,\"O'NEIL\",\"SOUZA\",\"Sra.\",\"87654321\",\"0012004002\",\"AV. BRASIL "
         "\"\"CENTRO\"\"\",\"20000-000\",\"RIO DE JANEIRO\",,,\"N/A\",\"11/20/98 00:00:00\","
         "1234.5678,\"POUPANÇA\"\n"},
        {"tblBalances", "CustomerID,AccountNo,Balance\n"
                        "2004001,\"0012004001\",1700.0000\n"
                        "2004002,\"0012004002\",1234.5678\n"},
        {"tblDeposits", "TransactionID,CustomerID,AccountNo,Narration,AmountDeposited,Mode,"
                        "CheckNO,Dated\n"
                        "1001,\"2004001\",\"0012004001\",\"DEPÓSITO EM DINHEIRO\",300.0000,"
                        "\"DINHEIRO\",\"N/A\",\"03/16/04 10:30:00\"\n"},
        {"tblWithdrawals", "TransactionID,CustomerID,AccountNo,Narration,AmountWithdrawn,Dated\n"
                           "1001,\"2004001\",\"0012004001\",\"SAQUE NO CAIXA\",100.0000,"
                           "\"03/17/04 00:00:00\"\n"},
        {"tblTransactions",
         "Code,CustomerID,AccountNo,Narration,CheckNO,Dated,Debit,Mode,Credit,Balance\n"
         "1,\"2004001\",\"0012004001\",\"DEPÓSITO EM DINHEIRO\",\"N/A\",\"03/16/04 10:30:00\","
         "300.0000,\"DINHEIRO\",0.0000,1800.0000\n"
         "2,\"2004001\",\"0012004001\",\"SAQUE NO CAIXA\",\"N/A\",\"03/17/04 00:00:00\",0.0000,"
         "\"N/A\",100.0000,1700.0000\n"},
    };
}

// Writes one CSV file per map entry, the key being the table's name. A file that cannot be opened
// marks the test as failed and returns from this helper.
void writeFolder(const QString &folder, const QMap<QString, QByteArray> &files) {
    QDir().mkpath(folder);
    for (auto it = files.begin(); it != files.end(); ++it) {
        // The file is flushed and closed as f goes out of scope at the end of each turn, so the
        // folder is complete when the function returns.
        QFile f(QDir(folder).filePath(it.key() + ".csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
}

// The inverse of writeFolder: the name without ".csv" becomes the key, so two folders can be
// compared as maps, by names and bytes at once. Files with another ending are ignored.
QMap<QString, QByteArray> readFolder(const QString &folder) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo &info : QDir(folder).entryInfoList({"*.csv"}, QDir::Files))
        files[info.completeBaseName()] = fileBytes(info.filePath());
    return files;
}

// One problem per line, used both as the message of a failed check and as the text searched for an
// expected problem.
QString problemsText(const transfer::ImportReport &report) {
    QStringList lines;
    for (const auto &p : report.problems)
        lines << p.toString();
    return lines.join(u'\n');
}

// Writes rows straight into a new bank file, as another program could.
void fillEdgeBank(const QString &path) {
    // The tables are filled without being created here, so opening a new path has to give a bank
    // with its tables in place.
    auto bank = data::Connection::open(path);
    // Amounts are written with "." whatever the machine's locale, hence QLocale::c(). value()
    // throws on an amount that does not parse, so a typing error here cannot turn into an empty
    // cell.
    auto money = [](const char *amount) {
        return QVariant::fromValue(data::Money::parse(amount, QLocale::c()).value());
    };
    data::Connection::WriteTransaction t(*bank);
    // A text with both quotes and a comma, a rate that binary floating point cannot hold exactly,
    // and the smallest amount above zero, one ten-thousandth.
    bank->execute("INSERT INTO tblAccTypes VALUES (?, ?, ?, ?, ?)",
                  {"1001", "POUPANÇA", "Taxa \"especial\", ao ano", 0.1, money("0.0001")});
    // An empty text next to a NULL: the two must stay apart through CSV. The rate 1e-7 is small
    // enough to be printed with an exponent.
    bank->execute("INSERT INTO tblAccTypes VALUES (?, ?, ?, ?, ?)",
                  {"1002", "", QVariant(), 1e-7, QVariant()});
    // The opening balance is 9223372036854759999 ten-thousandths, just below the largest qint64,
    // 9223372036854775807, so a detour through double would change it. The address mixes both
    // kinds of line break inside one field, and the date is in year 1, which needs its leading
    // zeros.
    bank->execute("INSERT INTO tblCustomers VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {"2004001", "O'NEIL", "D'ÁVILA, JR.", "Sr.", "1", "0012004001",
                   "RUA A\r\nAPTO. 2\nFUNDOS", "", "SÃO LUÍS", QVariant(), "(0911)-(123456)", "N/A",
                   QDate(1, 1, 1), money("922337203685475.9999"), "POUPANÇA"});
    bank->execute("INSERT INTO tblBalances VALUES (?, ?, ?)",
                  {"2004001", "0012004001", money("-0.0001")});
    // The narration is two quote characters, which CSV has to double inside the quotes around the
    // field. The date is the last one with a year of four digits.
    bank->execute("INSERT INTO tblDeposits VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  {"1001", "2004001", "0012004001", "\"\"", money("1234.5678"), "CHEQUE", "",
                   QDate(9999, 12, 31)});
    // The account number is NULL, and the date is a leap day, 29 February 2004.
    bank->execute("INSERT INTO tblWithdrawals VALUES (?, ?, ?, ?, ?, ?)",
                  {"1001", "2004001", QVariant(), "SAQUE", money("0.5"), QDate(2004, 2, 29)});
    // The codes have gaps, and their order as numbers (5, 9, 100) differs from their order as
    // text. The day is code % 28, giving 5, 9 and 16, all valid in March.
    for (const int code : {5, 9, 100})
        bank->execute("INSERT INTO tblTransactions VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      {code, "2004001", "0012004001", "MOVIMENTO", "N/A", QDate(2004, 3, code % 28),
                       money("10"), "DINHEIRO", money("0"), money("-12.3456")});
    bank->execute("INSERT INTO tblInterestRuns VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  {7, "1", "2004001", QDate(2004, 1, 1), QDate(2004, 1, 31), "1001",
                   money("0.1234"), QVariant()});
    t.commit();
}

// The edge bank with what else another program may leave in a file: a text that is not UTF-8, an
// empty text, no date, a row of every table.
void fillOddBank(const QString &path) {
    // The edge rows go in first, in a transaction of their own; the rows below are added in a
    // second one, with codes above 100 so that they do not clash.
    fillEdgeBank(path);
    auto bank = data::Connection::open(path);
    data::Connection::WriteTransaction t(*bank);
    // The byte C3 opens a two-byte UTF-8 character, but the text ends there. The CAST makes SQLite
    // store the bytes as text without checking them. Amounts are plain ten-thousandths here: 125
    // is 0.0125 and -7 is -0.0007.
    bank->execute("INSERT INTO tblTransactions VALUES (200, '2004001', '', CAST(x'4f4bc3'"
                  " AS TEXT), 'N/A', NULL, 0, 'CAIXA \"A\"', 125, -7)",
                  {});
    // The ledger row with a date but no check number; its debit of 125000 is 12.5000. The
    // narration holds a comma, quotes and accents together.
    bank->execute("INSERT INTO tblTransactions VALUES (201, '2004001', '0012004001', "
                  "'DEPÓSITO, \"ÚNICO\"', NULL, '2004-03-31', 125000, 'DINHEIRO', 0, 0)",
                  {});
    bank->execute("INSERT INTO tblLedgerVouchers VALUES (201, 'D', '1001')", {});
    bank->execute("INSERT INTO tblBalanceMoves VALUES (1, '2004001', 3, -50001)", {});
    t.commit();
}

// What a finished run of the program left: its exit code and both output streams, decoded as
// UTF-8.
struct ProgramRun {
    // -1 stands for a run that did not end normally; the command-line test expects 0, 1 or 2, so a
    // crash can pass for none of them.
    int exitCode = -1;
    QString out, err;
};

// Runs the built program and waits for it to end. Without a locale the child keeps the one of the
// test's environment; with one, LC_ALL is set because it overrides LANG and each single LC_
// variable.
ProgramRun runProgram(const QStringList &arguments, const QString &locale = QString()) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the program start on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!locale.isEmpty()) env.insert("LC_ALL", locale);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CAIXOLO_PROGRAM), arguments);
    if (!p.waitForFinished(300000)) qFatal("caixolo did not finish");
    // exitCode() has a meaning only after a normal exit, so a crash is turned into -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// A sheet's cells as LibreOffice Calc wrote them (flat OpenDocument): each cell's value type and
// its value (office:value or office:date-value, else its text), row by row.
struct SheetCell {
    // The OpenDocument value type, such as "float" or "date"; empty where the cell has none.
    QString type;
    // The typed value as the file writes it, independent of how the cell is displayed:
    // "2026-12-10" for a date.
    QString value;
};
// Walks the XML once: each table-row opens a list, and the cells that follow are added to the last
// list. Rows of all tables in the file land in the same result.
QList<QList<SheetCell>> sheetCells(const QString &fods) {
    QFile file(fods);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(fods));
    QXmlStreamReader xml(&file);
    QList<QList<SheetCell>> rows;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        // name() is without its namespace prefix, while the attributes below are looked up with
        // theirs, as "office:" and "table:".
        if (xml.name() == QLatin1String("table-row")) rows.append(QList<SheetCell>());
        if (xml.name() != QLatin1String("table-cell") || rows.isEmpty()) continue;
        const QXmlStreamAttributes a = xml.attributes();
        // A cell without the attribute gives 0 from toInt(), which max turns into the single cell
        // it is.
        const int repeated = std::max(1, a.value("table:number-columns-repeated").toInt());
        SheetCell cell{a.value("office:value-type").toString(),
                       a.hasAttribute("office:value") ? a.value("office:value").toString()
                                                      : a.value("office:date-value").toString()};
        // Text cells carry no value attribute. Their text sits in child paragraphs, so
        // IncludeChildElements is needed. The call moves the reader to the cell's end, which is
        // why the attributes are read before it.
        if (cell.value.isEmpty())
            cell.value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        // Equal neighbours are stored once with a count and have to be spread out again, or later
        // columns would shift to the left. The empty tail of a row can count thousands of columns;
        // the cap of 64 keeps it short and still exceeds the columns of the table read here.
        for (int i = 0; i < std::min(repeated, 64); ++i)
            rows.last().append(cell);
    }
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table from which the slot of the same name is run once per row, fetching its values
// with QFETCH, so the column names in both have to agree.
class TransferTest : public QObject {
    Q_OBJECT

private slots:
    void jet_table_reads_as_mdb_export_reads_it_data();
    void jet_table_reads_as_mdb_export_reads_it();
    void jet_values_keep_their_kind_exactly();
    void jet_day_counts_become_dates_and_times_data();
    void jet_day_counts_become_dates_and_times();
    void ace_file_is_read();
    void jet_text_libmdb_cannot_decode_and_unknown_column_types_are_named();
    void damaged_jet_file_is_refused_and_left_untouched_data();
    void damaged_jet_file_is_refused_and_left_untouched();
    void mdb_export_csv_of_a_bank_comes_in_whole();
    void faults_in_the_books_are_listed_and_nothing_comes_in_data();
    void faults_in_the_books_are_listed_and_nothing_comes_in();
    void column_the_table_does_not_have_is_left_out_and_said();
    void bank_that_is_not_empty_is_refused();
    void jet_values_map_into_the_six_tables();
    void export_then_copy_gives_the_same_bank_data();
    void export_then_copy_gives_the_same_bank();
    void bank_file_is_read_as_it_was_when_the_copy_began();
    void copy_writes_the_history_its_triggers_would_and_checks_clean();
    void a_copy_refused_as_its_indexes_are_made_leaves_the_bank_empty();
    void command_line_copies_and_exports_data();
    void command_line_copies_and_exports();
    void spreadsheet_export_opens_in_calc_in_brazil_as_numbers_and_dates();
    void export_writes_the_bytes_it_always_wrote_data();
    void export_writes_the_bytes_it_always_wrote();
    void a_table_of_several_pages_is_exported_whole_and_in_order();
};

// One data row per table, so a failure names the table and the others still run.
void TransferTest::jet_table_reads_as_mdb_export_reads_it_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    for (const QString &t : kNwindTables)
        QTest::newRow(qPrintable("nwind " + t)) << "nwind.mdb" << t;
    QTest::newRow("DateTest") << "DateTestDatabase.mdb"
                              << "DateTest";
}

// Reads the same copy twice, through mdb-export and through JetSource, and compares header, row
// count and then cell by cell. Rows are paired by position, so the reader has to keep mdb-export's
// order.
void TransferTest::jet_table_reads_as_mdb_export_reads_it() {
    QFETCH(QString, file);
    QFETCH(QString, table);
    QTemporaryDir dir;
    const QString copy = copyJetFixture(file, dir.path());
    const Exported expected = mdbExport(copy, table);

    transfer::JetSource source(copy);
    QCOMPARE(source.columnNames(table), expected.header);
    const auto rows = readAll(source, table);
    // Checked before the loop, which uses one index for both lists.
    QCOMPARE(rows.size(), expected.rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < expected.header.size(); ++c) {
            const QString column = expected.header[c];
            const Value &ours = rows[r][size_t(c)];
            const transfer::CsvField &theirs = expected.rows[r][size_t(c)];
            const QString where = QStringLiteral("row %1, %2").arg(r + 1).arg(column);
            // mdb-export prints these columns empty, so there is no content to compare; the reader
            // has to give no value for them.
            if (kBinaryColumns.contains(column)) {
                QVERIFY2(std::holds_alternative<std::monostate>(ours), qPrintable(where));
                continue;
            }
            // Nothing between the commas is a missing value, while "" in quotes is an empty text.
            // The reader has to make the same distinction.
            const bool theirsNull = !theirs.quoted && theirs.bytes.isEmpty();
            QVERIFY2(std::holds_alternative<std::monostate>(ours) == theirsNull, qPrintable(where));
            QString text = QString::fromUtf8(theirs.bytes);
            // The map counts rows from 1, as the messages do, hence r + 1.
            if (text == kLibmdbUnplaced) text = kBeyondLibmdb.value({int(r + 1), column});
            // The printed text need not carry all the digits of a double, so both sides are
            // narrowed to float before they are compared.
            if (const auto *d = std::get_if<double>(&ours))
                QVERIFY2(float(*d) == text.toFloat(), qPrintable(where + ": " + text));
            else
                QVERIFY2(asMdbExport(ours) == text,
                         qPrintable(where + ": " + asMdbExport(ours) + " != " + text));
        }
    }
    // Neither reader may have written to the file: the copy still equals the fixture byte for
    // byte.
    QCOMPARE(fileBytes(copy), fileBytes(jetFixture(file)));
}

// Checks the type of a value as well as its content: std::get throws when the variant holds
// another kind, so a Currency read as a double or a date read as text fails here, though both
// could print alike.
void TransferTest::jet_values_keep_their_kind_exactly() {
    QTemporaryDir dir;
    transfer::JetSource nwind(copyJetFixture("nwind.mdb", dir.path()));
    QCOMPARE(nwind.format(), QString("JET3"));
    QCOMPARE(nwind.tableNames(), kNwindTables);
    const auto orders = readAll(nwind, "Orders");
    QCOMPARE(orders.size(), size_t(830));
    const QStringList columns = nwind.columnNames("Orders");
    const auto &first = orders.front();
    QCOMPARE(std::get<qint64>(first[size_t(columns.indexOf("OrderID"))]), qint64(10330));
    // A freight of 12.75 is held as 127500 ten-thousandths, an integer, so the comparison is
    // exact.
    QCOMPARE(std::get<data::Money>(first[size_t(columns.indexOf("Freight"))]).tenThousandths(),
             qint64(127500));
    QCOMPARE(std::get<QDateTime>(first[size_t(columns.indexOf("OrderDate"))]),
             QDateTime(QDate(1994, 11, 16), QTime(0, 0)));
    QCOMPARE(std::get<QString>(first[size_t(columns.indexOf("ShipAddress"))]),
             QString("Carrera 52 con Ave. Bolívar #65-98 Llano Largo"));

    transfer::JetSource dates(copyJetFixture("DateTestDatabase.mdb", dir.path()));
    QCOMPARE(dates.format(), QString("JET4"));
    const auto rows = readAll(dates, "DateTest");
    // Index 1 is row 2 of kBeyondLibmdb, whose date in the year 9999 is checked here as a
    // QDateTime and not as text.
    QCOMPARE(std::get<QDateTime>(rows[1][1]), QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
    // A line break inside a field has to come through as both characters, CR and LF.
    QCOMPARE(std::get<QString>(rows[5][4]), QString("New line\r\nin field"));
}

void TransferTest::jet_day_counts_become_dates_and_times_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<QDateTime>("expected");
    // Jet counts days from 30 December 1899; a value with only a time of day has 0 as its whole
    // part.
    QTest::newRow("the day 0") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    QTest::newRow("time only") << 0.5 << QDateTime(QDate(1899, 12, 30), QTime(12, 0));
    // 10:20:30 is 37230 seconds, and 37230 / 86400 has no exact binary form, so the conversion has
    // to round to the second instead of cutting off.
    QTest::newRow("time only, seconds") << (10 * 3600 + 20 * 60 + 30) / 86400.0
                                        << QDateTime(QDate(1899, 12, 30), QTime(10, 20, 30));
    // Day 34654 is 16 November 1994, and 0.75 of 24 hours is 18:00.
    QTest::newRow("a day with its time")
        << 34654.75 << QDateTime(QDate(1994, 11, 16), QTime(18, 0));
    // The whole part -1 gives 29 December, and the fraction 0.25 is added to it as 06:00. Plain
    // arithmetic on -1.25 would land on 28 December at 18:00.
    QTest::newRow("before 1899: time counts forward")
        << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    // Day 2958465 is 31 December 9999; rounding must not carry its last second into the year
    // 10000.
    QTest::newRow("last second of 9999")
        << 2958465 + 86399 / 86400.0 << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
    // The fraction is 1e-10 of a day, about 8.6 microseconds, short of midnight. Rounding it has
    // to move the date as well, from the 16th to the 17th, and not leave a time of 24:00.
    QTest::newRow("a hair before midnight rounds to the next day")
        << 34654.9999999999 << QDateTime(QDate(1994, 11, 17), QTime(0, 0));
}

void TransferTest::jet_day_counts_become_dates_and_times() {
    QFETCH(double, serial);
    QFETCH(QDateTime, expected);
    QCOMPARE(transfer::jetDateTime(serial), expected);
}

// The .accdb format goes through the same reader. Here the number of rows and the Cost of the
// first row are compared with mdb-export's.
void TransferTest::ace_file_is_read() {
    QTemporaryDir dir;
    const QString copy = copyJetFixture("ASampleDatabase.accdb", dir.path());
    transfer::JetSource source(copy);
    QCOMPARE(source.format(), QString("ACE12"));
    QCOMPARE(source.tableNames(), QStringList{"Asset Items"});
    const Exported expected = mdbExport(copy, "Asset Items");
    const auto rows = readAll(source, "Asset Items");
    QCOMPARE(rows.size(), expected.rows.size());
    const int cost = expected.header.indexOf("Cost");
    QCOMPARE(asMdbExport(rows[0][size_t(cost)]),
             QString::fromUtf8(expected.rows[0][size_t(cost)].bytes));
    QCOMPARE(fileBytes(copy), fileBytes(jetFixture("ASampleDatabase.accdb")));
}

// Makes two kinds of unreadable content by changing bytes in copies of healthy files, then checks
// that the rows still arrive and that the warning names table, row and column. The healthy files
// come first, to show that the warnings stem from the changed bytes.
void TransferTest::jet_text_libmdb_cannot_decode_and_unknown_column_types_are_named() {
    QTemporaryDir dir;
    // The healthy files read without a warning.
    transfer::JetSource healthy(copyJetFixture("nwind.mdb", dir.path()));
    readAll(healthy, "Customers");
    readAll(healthy, "Orders");
    QCOMPARE(healthy.warnings(), QStringList());

    // A byte no Windows code page 1252 character has (0x81) in place of the í of "Bolívar", and
    // an emoji in a Jet 4 text (two UCS-2 halves after the switch to two bytes a character):
    // libmdb puts a "?" for each.
    struct Undecodable {
        const char *fixture, *table, *column;
        // Both have the same length, since the bytes are replaced in place: a longer or shorter
        // text would shift everything behind it in the file.
        QByteArray from, to;
        QString read;
    };
    // The Jet 4 pair is given with its length of 11 because it contains a zero byte, at which a
    // plain C string would end.
    const Undecodable cases[] = {
        {"nwind.mdb", "Customers", "Address", "Bol\xedvar", "Bol\x81var",
         "Carrera 52 con Ave. Bol?var #65-98 Llano Largo"},
        {"DateTestDatabase.mdb", "DateTest", "ShortTextCol", QByteArray("\xff\xfeYear 1999", 11),
         QByteArray("\xff\xfeYear\x00\x3d\xd8\x01\xde", 11), "Year??"},
    };
    for (const Undecodable &c : cases) {
        const QString file = copyJetFixture(c.fixture, dir.path(), QStringLiteral("patched.mdb"));
        // Read inside a lambda so that the file is closed again before it is rewritten below.
        QByteArray bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Without this check a pattern that is not in the fixture would leave the file healthy,
        // and the failure would show up only later and less clearly.
        QVERIFY(bytes.contains(c.from));
        // Replaces each occurrence in the file. Just c.table is read afterwards, and one warning
        // is expected from it.
        bytes.replace(c.from, c.to);
        {
            // WriteOnly empties the file before writing. The block ends before JetSource opens the
            // file, so the bytes are on disk by then.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        transfer::JetSource source(file);
        const auto rows = readAll(source, c.table);
        const qsizetype column = source.columnNames(c.table).indexOf(c.column);
        // Finds the row by its decoded text; its position is needed for the row number in the
        // expected warning.
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto &row) {
            return transfer::textOf(row[size_t(column)]) == c.read;
        });
        QVERIFY(found != rows.end());
        // The whole list is compared: exactly one warning, with the row counted from 1.
        QCOMPARE(source.warnings(),
                 QStringList{QStringLiteral("%1, linha %2, coluna %3: caracteres que o leitor não "
                                            "pôde decodificar vieram como \"?\": \"%4\".")
                                 .arg(c.table)
                                 .arg(found - rows.begin() + 1)
                                 .arg(c.column, c.read)});
        // Each turn of the loop makes its own patched.mdb under the same name.
        QFile::remove(file);
    }

    // A column whose type byte in the table's definition is one libmdb does not know (0x11).
    const QString dates = copyJetFixture("DateTestDatabase.mdb", dir.path(), "tipo.mdb");
    // Offset in the file of the first column entry: the definition's page times the page size,
    // plus where the columns begin in this format, plus the index entries that stand before them,
    // each of a fixed size.
    qint64 at = -1;
    QString patched;
    {
        // libmdb is used directly here because the offsets of its format table are needed, which
        // JetSource does not hand out.
        MdbHandle *mdb = mdb_open(QFile::encodeName(dates).constData(), MDB_NOFLAGS);
        QVERIFY(mdb);
        MdbTableDef *table = mdb_read_table_by_name(mdb, const_cast<char *>("DateTest"), MDB_TABLE);
        QVERIFY(table && mdb_read_columns(table));
        // The first column entry of the definition page, and the column it describes.
        at = qint64(table->entry->table_pg) * mdb->fmt->pg_size + mdb->fmt->tab_cols_start_offset +
             qint64(table->num_real_idxs) * mdb->fmt->tab_ridx_entry_size;
        // The offset is worked out before this, since it reads from the table and the handle. Both
        // are released before the file is written.
        mdb_free_tabledef(table);
        mdb_close(mdb);
    }
    {
        QFile f(dates);
        // The type is the first byte of a column entry, so one byte at this offset changes the
        // type and nothing else. 0x11 is the 17 in the expected warning.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(at) && f.write("\x11", 1) == 1);
    }
    {
        MdbHandle *mdb = mdb_open(QFile::encodeName(dates).constData(), MDB_NOFLAGS);
        MdbTableDef *table = mdb_read_table_by_name(mdb, const_cast<char *>("DateTest"), MDB_TABLE);
        QVERIFY(table && mdb_read_columns(table));
        // The changed column is found by its type and not taken to be the first one: libmdb's list
        // need not follow the order of the entries in the file.
        for (guint i = 0; i < table->num_cols; ++i) {
            const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            if (col->col_type == 0x11) patched = QString::fromUtf8(col->name);
        }
        mdb_free_tabledef(table);
        mdb_close(mdb);
    }
    // If the byte had gone to another place, no column would have the type, and the checks below
    // would say nothing about it.
    QVERIFY(!patched.isEmpty());
    transfer::JetSource unknown(dates);
    const QStringList columns = unknown.columnNames("DateTest");
    const auto rows = readAll(unknown, "DateTest");
    // A column that cannot be read must not cost any rows: the count equals that of an unchanged
    // copy, made under another name.
    QCOMPARE(rows.size(),
             mdbExport(copyJetFixture("DateTestDatabase.mdb", dir.path(), "o.mdb"), "DateTest")
                 .rows.size());
    for (const auto &row : rows)
        QVERIFY(std::holds_alternative<std::monostate>(row[size_t(columns.indexOf(patched))]));
    QCOMPARE(unknown.warnings(),
             QStringList{QStringLiteral("DateTest, coluna %1: o leitor de arquivos Jet não conhece "
                                        "o tipo de coluna 17 (o arquivo não está danificado); a "
                                        "coluna foi lida vazia.")
                             .arg(patched)});
}

// Each row cuts nwind.mdb to a size. Jet 3 pages have 2048 bytes: 1000 is less than one page,
// 20480 is ten pages, 1500000 is 732 pages and 864 bytes, and 1499136 is exactly 732 pages, so its
// length alone does not give the damage away.
void TransferTest::damaged_jet_file_is_refused_and_left_untouched_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("less than a page") << qint64(1000) << "truncado ou danificado";
    QTest::newRow("cut inside the catalog") << qint64(20480) << "\"MSysObjects\" do arquivo";
    QTest::newRow("cut inside a page") << qint64(1500000) << "não é um número inteiro de páginas";
    QTest::newRow("cut at a page boundary") << qint64(1499136) << "truncado ou danificado";
}

void TransferTest::damaged_jet_file_is_refused_and_left_untouched() {
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString copy = copyJetFixture("nwind.mdb", dir.path(), "dbBank.mdb");
    QVERIFY(QFile::resize(copy, size));
    const QByteArray before = fileBytes(copy);
    QString error;
    try {
        // Depending on the cut, the damage is met when the file is opened, when the tables are
        // listed or when the rows are read. All three are inside the try, and any of them may
        // throw.
        transfer::JetSource source(copy);
        for (const QString &t : source.tableNames())
            readAll(source, t);
    } catch (const transfer::SourceError &e) {
        error = e.message();
    }
    // With no exception the text stays empty and this check fails, so a damaged file that is read
    // without complaint is caught.
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(error.contains("Nada foi alterado."));
    // Compared with the bytes after the cut, not with the fixture.
    QCOMPARE(fileBytes(copy), before);
}

// Takes the small bank through CsvSource and copyFile and compares all that comes out: the counts,
// the notices in their order, the stored rows and the untouched source folder.
void TransferTest::mdb_export_csv_of_a_bank_comes_in_whole() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("export");
    writeFolder(folder, mdbExportBank());
    const auto before = readFolder(folder);
    const QString target = dir.filePath("novo.mdb");

    transfer::CsvSource source(folder);
    const transfer::ImportReport report = transfer::copyFile(source, target);
    QVERIFY2(report.imported(), qPrintable(problemsText(report)));
    QCOMPARE(transfer::countLines(report.counts),
             QStringList({"tblCustomers: 2 linhas", "tblDeposits: 1 linhas",
                          "tblWithdrawals: 1 linhas", "tblBalances: 2 linhas",
                          "tblTransactions: 2 linhas", "tblAccTypes: 2 linhas"}));
    QVERIFY(report.balanceFindings.isEmpty());
    // The list is exact and ordered. Six dates have a year of two digits: two of customers, one
    // deposit, one withdrawal and two of the ledger; 04 becomes 2004 and 98 becomes 1998. Only the
    // two with 10:30:00 lose a time of day; a time of 00:00:00 needs no notice.
    QCOMPARE(report.notices,
             QStringList({"6 datas com o ano em dois algarismos foram lidas como o Jet as lê: 00 a "
                          "29 como 2000 a 2029, 30 a 99 como 1930 a 1999:",
                          "tblCustomers, linha 1, coluna DateJoined: 03/15/04 00:00:00 lida como "
                          "2004-03-15.",
                          "tblCustomers, linha 2, coluna DateJoined: 11/20/98 00:00:00 lida como "
                          "1998-11-20.",
                          "tblDeposits, linha 1, coluna Dated: 03/16/04 10:30:00 lida como "
                          "2004-03-16.",
                          "tblWithdrawals, linha 1, coluna Dated: 03/17/04 00:00:00 lida como "
                          "2004-03-17.",
                          "tblTransactions, linha 1, coluna Dated: 03/16/04 10:30:00 lida como "
                          "2004-03-16.",
                          "tblTransactions, linha 2, coluna Dated: 03/17/04 00:00:00 lida como "
                          "2004-03-17.",
                          "tblDeposits, coluna Dated: 1 datas tinham hora do dia (a primeira na "
                          "linha 1: 03/16/04 10:30:00); foi importada só a data.",
                          "tblTransactions, coluna Dated: 1 datas tinham hora do dia (a primeira "
                          "na linha 1: 03/16/04 10:30:00); foi importada só a data."}));
    // Amounts are stored as whole ten-thousandths, so 1500.0000 shows as 15000000. Customer codes
    // come out as text in each table, although the CSV has them unquoted in some and quoted in
    // others.
    QCOMPARE(
        bankDump(target),
        QStringList({"tblCustomers:'2004001'|'JOSÉ'|'D''ÁVILA'|'Sr.'|'12345678'|'0012004001'|'RUA "
                     "SÃO BENTO, 12'|'01010-000'|'SÃO PAULO'|'(011)-12345678'|'(0911)-(123456)'|"
                     "'jose@example.com'|'2004-03-15'|15000000|'CORRENTE'",
                     "tblCustomers:'2004002'|'O''NEIL'|'SOUZA'|'Sra.'|'87654321'|'0012004002'|'AV. "
                     "BRASIL \"CENTRO\"'|'20000-000'|'RIO DE JANEIRO'|NULL|NULL|'N/A'|'1998-11-20'|"
                     "12345678|'POUPANÇA'",
                     "tblDeposits:'1001'|'2004001'|'0012004001'|'DEPÓSITO EM DINHEIRO'|3000000|"
                     "'DINHEIRO'|'N/A'|'2004-03-16'",
                     "tblWithdrawals:'1001'|'2004001'|'0012004001'|'SAQUE NO CAIXA'|1000000|"
                     "'2004-03-17'",
                     "tblBalances:'2004001'|'0012004001'|17000000",
                     "tblBalances:'2004002'|'0012004002'|12345678",
                     "tblTransactions:1|'2004001'|'0012004001'|'DEPÓSITO EM DINHEIRO'|'N/A'|"
                     "'2004-03-16'|3000000|'DINHEIRO'|0|18000000",
                     "tblTransactions:2|'2004001'|'0012004001'|'SAQUE NO CAIXA'|'N/A'|'2004-03-17'|"
                     "0|'N/A'|1000000|17000000",
                     "tblAccTypes:'1001'|'CORRENTE'|'Conta corrente'|0.0|5000000",
                     "tblAccTypes:'1002'|'POUPANÇA'|'Caderneta de poupança'|6.17|10000000",
                     // Linked by their values: books from before the link have none.
                     "tblLedgerVouchers:1|'Deposit'|'1001'",
                     "tblLedgerVouchers:2|'Withdrawal'|'1001'"}));
    QCOMPARE(readFolder(folder), before);
}

// Each row damages the small bank in one place. The pairs in from and to are replaced in the named
// file. An empty from has two meanings: a file of the bank is taken away, and a name the bank does
// not have is added with to's first entry as its content.
void TransferTest::faults_in_the_books_are_listed_and_nothing_comes_in_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArrayList>("from");
    QTest::addColumn<QByteArrayList>("to");
    QTest::addColumn<QString>("problem");
    QTest::newRow("repeated customer code")
        << "tblCustomers" << QByteArrayList{"2004002,\"O'NEIL\""}
        << QByteArrayList{"2004001,\"O'NEIL\""}
        << "tblCustomers, linha 2, coluna CustomerID: o código 2004001 repete o da linha 1";
    // The name goes from the header and the value from the row, so the record still has as many
    // fields as the header and the missing column is the only fault.
    QTest::newRow("missing column")
        << "tblWithdrawals" << QByteArrayList{"Narration,", "\"SAQUE NO CAIXA\","}
        << QByteArrayList{"", ""}
        << "tblWithdrawals, coluna Narration: a coluna não está na origem";
    QTest::newRow("missing table") << "tblAccTypes" << QByteArrayList{} << QByteArrayList{}
                                   << "tblAccTypes: a tabela não está na origem";
    QTest::newRow("extra table") << "Orders" << QByteArrayList{} << QByteArrayList{"OrderID\n1\n"}
                                 << "Orders: tabela a mais: não é uma das tabelas do Caixolo";
    QTest::newRow("five decimals")
        << "tblDeposits" << QByteArrayList{"300.0000"} << QByteArrayList{"300.00005"}
        << "tblDeposits, linha 1, coluna AmountDeposited: \"300.00005\" não é um valor em dinheiro "
           "(algarismos, \".\" e até quatro casas decimais)";
    QTest::newRow("day that does not exist")
        << "tblWithdrawals" << QByteArrayList{"03/17/04"} << QByteArrayList{"02/30/04"}
        << "tblWithdrawals, linha 1, coluna Dated: \"02/30/04 00:00:00\" não é uma data válida";
    // The quotes are replaced together with the date, so the value arrives as a bare ISO date; the
    // calendar begins with year 1.
    QTest::newRow("year 0")
        << "tblWithdrawals" << QByteArrayList{"\"03/17/04 00:00:00\""}
        << QByteArrayList{"0000-03-17"}
        << "tblWithdrawals, linha 1, coluna Dated: \"0000-03-17\" não é uma data válida";
    QTest::newRow("negative interest rate")
        << "tblAccTypes" << QByteArrayList{",6.17,"} << QByteArrayList{",-6.17,"}
        << "tblAccTypes, linha 2, coluna InterestRate: a taxa de juros -6.17 é negativa: as taxas "
           "devem ser zero ou positivas";
    // "Sr. Doutor Professor." has 21 characters, one more than the column's 20.
    QTest::newRow("text longer than the column")
        << "tblCustomers" << QByteArrayList{"\"Sr.\""}
        << QByteArrayList{"\"Sr. Doutor Professor.\""}
        << "tblCustomers, linha 1, coluna ContactTitle: o texto tem 21 caracteres; a coluna aceita "
           "no máximo 20";
    // The comma in the pattern matters: the account number on the same line also ends in 2004002,
    // but a quote follows it, so it stays as it is.
    QTest::newRow("balance without its customer code")
        << "tblBalances" << QByteArrayList{"2004002,"} << QByteArrayList{","}
        << "tblBalances, linha 2, coluna CustomerID: falta o código";
    // The line break ties the pattern to the start of a record, so that no other 2 in the table is
    // touched.
    QTest::newRow("repeated ledger number")
        << "tblTransactions" << QByteArrayList{"\n2,"} << QByteArrayList{"\n1,"}
        << "tblTransactions, linha 2, coluna Code: o código 1 repete o da linha 1";
    QTest::newRow("record with a field too few")
        << "tblDeposits" << QByteArrayList{",\"N/A\","} << QByteArrayList{","}
        << "tblDeposits.csv\", linha 2: 7 campos, mas o cabeçalho tem 8. Nada foi importado.";
    QTest::newRow("text not in UTF-8")
        << "tblCustomers" << QByteArrayList{"JOSÉ"} << QByteArrayList{"JOS\xC9"}
        << "tblCustomers.csv\", linha 2: o texto não está em UTF-8. Nada foi importado.";
    // Without its closing quote the last field runs on over the line break to the end of the file.
    QTest::newRow("quote left open")
        << "tblWithdrawals" << QByteArrayList{"00:00:00\"\n"} << QByteArrayList{"00:00:00\n"}
        << "tblWithdrawals.csv\", linha 2: aspas abertas e não fechadas. Nada foi importado.";
    QTest::newRow("text after a closing quote")
        << "tblAccTypes" << QByteArrayList{"\"Conta corrente\""}
        << QByteArrayList{"\"Conta\" corrente"}
        << "tblAccTypes.csv\", linha 2: texto depois das aspas que fecham um campo";
}

void TransferTest::faults_in_the_books_are_listed_and_nothing_comes_in() {
    QFETCH(QString, file);
    QFETCH(QByteArrayList, from);
    QFETCH(QByteArrayList, to);
    QFETCH(QString, problem);
    QMap<QString, QByteArray> files = mdbExportBank();
    // The order of the two questions decides: the first catches a table the bank does not have,
    // the second a table to be left out. For both, from is empty and the loop below does nothing.
    if (!files.contains(file))
        files[file] = to.value(0);
    else if (from.isEmpty())
        files.remove(file);
    for (qsizetype i = 0; i < from.size(); ++i) {
        // A pattern that no longer occurs in the bank's text would leave the file healthy; the
        // check names the pattern.
        QVERIFY2(files[file].contains(from[i]), from[i].constData());
        files[file].replace(from[i], to[i]);
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("export");
    writeFolder(folder, files);
    const QString target = dir.filePath("novo.mdb");

    QString outcome;
    // A fault may come back in the report or as an exception. Both end up in outcome, so one
    // comparison serves all the rows.
    try {
        transfer::CsvSource source(folder);
        outcome = problemsText(transfer::copyFile(source, target));
    } catch (const data::Error &e) {
        outcome = e.message();
    }
    QVERIFY2(outcome.contains(problem), qPrintable(outcome));
    // copyFile was to create this file; after a fault it must not be left behind, not even empty.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(readFolder(folder), files);
}

void TransferTest::column_the_table_does_not_have_is_left_out_and_said() {
    QMap<QString, QByteArray> files = mdbExportBank();
    // The same balances as in the small bank with a fourth column, so the dump can show that the
    // other three were still assigned to the right places.
    files["tblBalances"] = "CustomerID,AccountNo,Balance,Extra\n"
                           "2004001,\"0012004001\",1700.0000,1\n"
                           "2004002,\"0012004002\",1234.5678,2\n";
    QTemporaryDir dir;
    writeFolder(dir.filePath("export"), files);
    transfer::CsvSource source(dir.filePath("export"));
    const transfer::ImportReport report = transfer::copyFile(source, dir.filePath("novo.mdb"));
    QVERIFY2(report.imported(), qPrintable(problemsText(report)));
    QVERIFY(report.notices.contains(
        "tblBalances, coluna Extra: não faz parte da tabela no Caixolo; não foi importada."));
    const QStringList dump = bankDump(dir.filePath("novo.mdb"));
    QVERIFY(dump.contains("tblBalances:'2004001'|'0012004001'|17000000"));
    QVERIFY(dump.contains("tblBalances:'2004002'|'0012004002'|12345678"));
}

void TransferTest::bank_that_is_not_empty_is_refused() {
    QTemporaryDir dir;
    const QString folder = dir.filePath("export");
    writeFolder(folder, mdbExportBank());
    TestDatabase db;
    db.addAccountType("1001", "CORRENTE", "0");
    transfer::CsvSource source(folder);
    QString error;
    try {
        // copyInto works on a bank that is already open, where copyFile takes a path. The refusal
        // comes as an exception and not in the report.
        auto bank = data::Connection::open(db.path());
        transfer::copyInto(source, *bank);
    } catch (const data::Error &e) {
        error = e.message();
    }
    QVERIFY2(error.contains("não está vazio (tblAccTypes tem 1 linhas)"), qPrintable(error));
    // The one row from before is still there and no customer came in: the check for an empty bank
    // precedes all writing.
    QCOMPARE(db.count("tblAccTypes"), 1);
    QCOMPARE(db.count("tblCustomers"), 0);
}

// Uses real Jet rows under the bank's table names, so the mapping of Currency, dates, numbers and
// texts is tested on data no one prepared for it. nwindAsBank leaves some tables without a source,
// and their absence shows in the balance findings.
void TransferTest::jet_values_map_into_the_six_tables() {
    QTemporaryDir dir;
    const QString copy = copyJetFixture("nwind.mdb", dir.path());
    const QString target = dir.filePath("novo.mdb");
    const auto source = nwindAsBank(copy);
    const transfer::ImportReport report = transfer::copyFile(*source, target);
    QVERIFY2(report.imported(), qPrintable(problemsText(report)));
    // counts follows the bank's order of tables: customers first, here the 9 employees, then
    // deposits, here the 830 orders.
    QCOMPARE(report.counts[0].rows, qint64(9));
    QCOMPARE(report.counts[1].rows, qint64(830));
    QCOMPARE(report.notices.size(), 0);
    // The balance check ran over the books as copied: these have no balance rows nor ledger.
    QCOMPARE(report.balanceFindings.size(), 9 + 830);
    QVERIFY(report.balanceFindings.contains("cliente 9: tem 0 linhas de saldo em vez de uma"));

    const QStringList dump = bankDump(target);
    // OrderID is a number in the source and a text code here, the freight 12.75 is stored as
    // 127500, and the date has lost its time part.
    QVERIFY(dump.contains("tblDeposits:'10330'|'3'|'LILAS'|'Carrera 52 con Ave. Bolívar #65-98 "
                          "Llano Largo'|127500|'Barquisimeto'|'Venezuela'|'1994-11-16'"));
    QVERIFY(dump.contains("tblDeposits:'10331'|'9'|'BONAP'|'12, rue des Bouchers'|101900|"
                          "'Marseille'|'France'|'1994-11-16'"));
    QVERIFY(dump.contains("tblCustomers:'1'|'Nancy'|'Davolio'|'Ms.'|NULL|NULL|'507 - 20th Ave. "
                          "E.\r\nApt. 2A'|'98122'|'Seattle'|'(206) 555-9857'|NULL|NULL|"
                          "'1992-05-01'|NULL|'Sales Representative'"));
    // Every amount comes in to the ten-thousandth: the file's sum is mdb-export's sum.
    qint64 expected = 0;
    const Exported orders = mdbExport(copy, "Orders");
    const int freight = orders.header.indexOf("Freight");
    // Summed as integers, in ten-thousandths, so no rounding can hide a difference; SQLite's sum
    // over the stored integers is exact too.
    for (const auto &row : orders.rows)
        expected += data::Money::parse(QString::fromUtf8(row[size_t(freight)].bytes), QLocale::c())
                        ->tenThousandths();
    auto bank = data::Connection::open(target);
    QCOMPARE(bank->readRow("SELECT sum(AmountDeposited) FROM tblDeposits")->front().toLongLong(),
             expected);
    QCOMPARE(fileBytes(copy), fileBytes(jetFixture("nwind.mdb")));
}

void TransferTest::export_then_copy_gives_the_same_bank_data() {
    QTest::addColumn<bool>("generated");
    QTest::newRow("generated bank") << true;
    QTest::newRow("edge values written by another program") << false;
}

// Takes a bank out to CSV and back, and also straight from file to file, and expects the same dump
// each time. The copy is then exported again and has to give the same bytes as the first export.
void TransferTest::export_then_copy_gives_the_same_bank() {
    QFETCH(bool, generated);
    QTemporaryDir dir;
    const QString original = dir.filePath("dbBank.mdb");
    if (generated) {
        QProcess generate;
        // The bank comes from the separate generator program, in a process of its own, and is
        // complete once that has ended with 0.
        generate.start(CAIXOLO_GENERATE, {original, "--customers", "500", "--rows", "5000"});
        QVERIFY(generate.waitForFinished(120000));
        QCOMPARE(generate.exitCode(), 0);
    } else {
        fillEdgeBank(original);
    }
    const QStringList books = bankDump(original);
    // Guards the comparisons below, which two empty dumps would also pass.
    QVERIFY(books.size() > 6);

    const QString folder = dir.filePath("csv");
    {
        // The block closes the connection when the export is done.
        auto bank = data::Connection::open(original);
        transfer::exportCsv(*bank, folder);
    }
    const QString fromCsv = dir.filePath("from-csv.mdb");
    transfer::CsvSource csv(folder);
    transfer::ImportReport report = transfer::copyFile(csv, fromCsv);
    QVERIFY2(report.imported(), qPrintable(problemsText(report)));
    QCOMPARE(bankDump(fromCsv), books);
    // The export's own CSV leaves nothing to interpret: no two-digit years, times of day or extra
    // columns to report.
    QCOMPARE(report.notices, QStringList());

    const QString again = dir.filePath("again");
    {
        auto bank = data::Connection::open(fromCsv);
        transfer::exportCsv(*bank, again);
    }
    // Compared byte by byte, which also covers what a dump does not show, such as quoting and line
    // ends.
    QCOMPARE(readFolder(again), readFolder(folder));

    const QString fromFile = dir.filePath("from-file.mdb");
    transfer::SqliteSource file(original);
    // The other way in, without CSV between: the same original read directly as a bank file.
    report = transfer::copyFile(file, fromFile);
    QVERIFY2(report.imported(), qPrintable(problemsText(report)));
    QCOMPARE(bankDump(fromFile), books);
}

// Shows that a SqliteSource keeps to one state of the file. The tables are listed before the
// second account type is written, and the rows are read after it: the source still sees one row
// while the database itself has two.
void TransferTest::bank_file_is_read_as_it_was_when_the_copy_began() {
    TestDatabase db;
    db.addAccountType("1001", "CORRENTE", "0");
    transfer::SqliteSource source(db.path());
    QVERIFY(source.tableNames().contains("tblAccTypes"));
    db.addAccountType("1002", "POUPANÇA", "0"); // posted by the program meanwhile
    QCOMPARE(readAll(source, "tblAccTypes").size(), size_t(1));
    QCOMPARE(db.count("tblAccTypes"), 2);
}

// The copy writes its rows with the history triggers off and gives each table's rows their
// history rows in one statement, sealed as they go in: the same rows, in the same order, as the
// triggers write for the same rows inserted one by one, and a chain the check replays.
void TransferTest::copy_writes_the_history_its_triggers_would_and_checks_clean() {
    QTemporaryDir dir;
    const QString original = dir.filePath("dbBank.mdb");
    QProcess generate;
    generate.start(CAIXOLO_GENERATE, {original, "--customers", "200", "--rows", "2000"});
    QVERIFY(generate.waitForFinished(120000));
    QCOMPARE(generate.exitCode(), 0);

    const QString copied = dir.filePath("copia.mdb");
    // The copy under test: all its history rows are written by the import itself. The bank built
    // below has the same rows and gives the history to compare with.
    transfer::SqliteSource source(original);
    const transfer::ImportReport report = transfer::copyFile(source, copied);
    QVERIFY2(report.imported(), qPrintable(problemsText(report)));
    QCOMPARE(bankDump(copied), bankDump(original));

    // The same rows inserted a row at a time, each through its trigger, as the copy's.
    const QString byRows = dir.filePath("linha-a-linha.mdb");
    auto oneByOne = data::Connection::open(byRows);
    // Attaching comes before the transaction, because SQLite does not allow ATTACH or DETACH
    // inside one.
    oneByOne->execute("ATTACH DATABASE ? AS copied", {copied});
    {
        // In force before the first insert and through to the commit, since the triggers run as
        // part of each INSERT.
        const data::WriteContextScope importing({"caixolo", "importação"});
        data::Connection::WriteTransaction t(*oneByOne);
        for (const transfer::BankTable &b : transfer::bankTables()) {
            data::RowBlock keys;
            // The row ids are read in full before any row is inserted, in the order in which the
            // rows are to go in; the history is compared in order, so the order of the inserts
            // matters.
            keys.read(*oneByOne,
                      QString("SELECT rowid FROM copied.%1 ORDER BY rowid").arg(b.table.name), {});
            // SELECT * relies on both files having the same columns in the same order. One
            // statement per row is the point here: each passes through the triggers on its own.
            for (int r = 0; r < keys.rowCount(); ++r)
                oneByOne->execute(QString("INSERT INTO main.%1 SELECT * FROM copied.%1 WHERE "
                                          "rowid = ?")
                                      .arg(b.table.name),
                                  {keys.integer(r, 0)});
        }
        t.commit();
    }
    oneByOne->execute("DETACH DATABASE copied");
    const QStringList triggers = historyDump(*oneByOne);
    // Makes sure there is a history to compare, as two empty lists would be equal too.
    QVERIFY(triggers.size() > 6000);
    QCOMPARE(historyDump(*data::Connection::open(copied)), triggers);
    QCOMPARE(bankDump(byRows), bankDump(copied));

    // The program's own check goes over the copy as well, in a separate process, and has to end
    // with 0.
    const ProgramRun check = runProgram({"--check", "--database", copied});
    QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
}

// A repeated ledger row in the voucher links passes the copy's own checks and is refused by the
// unique index as the indexes are made again after the rows: nothing is written, and the bank's
// triggers record the next write as ever.
void TransferTest::a_copy_refused_as_its_indexes_are_made_leaves_the_bank_empty() {
    QTemporaryDir dir;
    const QString original = dir.filePath("dbBank.mdb");
    {
        auto file = data::Connection::open(original);
        file->execute(
            "INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('1001', 'CORRENTE')");
        // Without its unique index this file accepts what a regular bank refuses, the same ledger
        // code twice.
        file->execute("DROP INDEX ixLedgerVouchersTransactionCode");
        // Code 2 is used twice with different kinds, so only the rule that a code is unique is
        // broken.
        file->execute("INSERT INTO tblLedgerVouchers (TransactionCode, Kind, VoucherID) VALUES "
                      "(2, 'DEPÓSITO', '1001'), (2, 'SAQUE', '1001')");
    }
    TestDatabase db;
    transfer::SqliteSource source(original);
    const transfer::ImportReport report = transfer::copyInto(source, db.connection());
    // The index error does not leave copyInto as an exception; it is reported as a problem that
    // contains SQLite's word UNIQUE.
    QVERIFY(!report.imported());
    QVERIFY2(problemsText(report).contains("UNIQUE"), qPrintable(problemsText(report)));
    // The account types had no fault of their own. That they are gone too shows that the whole
    // copy was undone and not just the failing table.
    QCOMPARE(db.count("tblAccTypes"), 0);
    QCOMPARE(db.count("tblLedgerVouchers"), 0);
    QCOMPARE(db.count("tblHistory"), 0);
    // One insert has to give exactly one history row. None would mean that the triggers, off
    // during the copy, had not been restored.
    db.exec("INSERT INTO tblAccTypes (AccountID) VALUES ('1')");
    QCOMPARE(db.count("tblHistory"), 1);
}

// Exit codes: 0 for work done, 1 for a source or target that is refused, 2 for options that do not
// go together. The expected texts are searched for within the output, so only the telling part is
// given.
void TransferTest::command_line_copies_and_exports_data() {
    QTest::addColumn<QStringList>("arguments"); // %1 is the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("CSV folder into a new file")
        << QStringList{"--copy-from", "%1/export", "--database", "%1/novo.mdb"} << 0
        << "tblAccTypes: 2 linhas\nConferência de saldos: os saldos conferem, nada a apontar.\n"
        << "";
    QTest::newRow("another bank file into a new file")
        << QStringList{"--copy-from", "%1/cheio.mdb", "--database", "%1/novo.mdb"} << 0
        << "tblAccTypes: 1 linhas\n"
        << "";
    QTest::newRow("a file of no known kind")
        << QStringList{"--copy-from", "%1/export/tblAccTypes.csv", "--database", "%1/novo.mdb"} << 1
        << ""
        << "não é uma pasta de arquivos CSV, nem um banco Jet/Access, nem um banco do Caixolo. "
           "Nada foi alterado.";
    QTest::newRow("a source that does not exist")
        << QStringList{"--copy-from", "%1/nenhum", "--database", "%1/novo.mdb"} << 1 << ""
        << "não existe.";
    QTest::newRow("into a bank that is not empty")
        << QStringList{"--copy-from", "%1/export", "--database", "%1/cheio.mdb"} << 1 << ""
        << "não está vazio";
    QTest::newRow("books with problems")
        << QStringList{"--copy-from", "%1/nwind.mdb", "--database", "%1/novo.mdb"} << 1 << ""
        << "problemas:\nOrder Details: tabela a mais";
    QTest::newRow("export") << QStringList{"--export-csv", "%1/saida", "--database", "%1/cheio.mdb"}
                            << 0 << "tblAccTypes: 1 linhas\n"
                            << "";
    QTest::newRow("export of a file that does not exist")
        << QStringList{"--export-csv", "%1/saida", "--database", "%1/nenhum.mdb"} << 1 << ""
        << "não existe";
    // The conflict lies in the options themselves, so the row needs no database.
    QTest::newRow("both at once") << QStringList{"--export-csv", "%1/saida", "--copy-from",
                                                 "%1/export"}
                                  << 2 << ""
                                  << "use só uma destas opções de cada vez";
}

void TransferTest::command_line_copies_and_exports() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    // The same inputs for every row: a CSV folder, a Jet file and a bank with one row. A row names
    // the ones it needs and ignores the rest.
    writeFolder(dir.filePath("export"), mdbExportBank());
    copyJetFixture("nwind.mdb", dir.path());
    {
        // The block closes this bank before the program, which is another process, opens it.
        auto full = data::Connection::open(dir.filePath("cheio.mdb"));
        full->execute("INSERT INTO tblAccTypes (AccountID, AccountName) VALUES ('1001', 'A')");
    }
    // Puts the temporary folder in place of %1; it is not known yet when the data rows are
    // written.
    for (QString &a : arguments)
        a = a.arg(dir.path());
    const ProgramRun run = runProgram(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(out), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // A run that fails must leave no target file behind.
    if (exitCode != 0) QVERIFY(!QFile::exists(dir.filePath("novo.mdb")));
}

// Follows amounts and dates the whole way: written to a bank, exported by the program under a
// Brazilian locale, converted by Calc and read back from its document. It checks the bytes of the
// CSV and then what Calc made of them, since a number taken for text looks right on screen but
// cannot be added up.
void TransferTest::spreadsheet_export_opens_in_calc_in_brazil_as_numbers_and_dates() {
    const QString calc = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (calc.isEmpty()) QSKIP("LibreOffice Calc (soffice) is not installed: run scripts/setup.sh");
    TestDatabase db;
    db.addCustomer(QStringLiteral("2004001"), QStringLiteral("Ana"), QStringLiteral("92004001"));
    // Amounts a spreadsheet misreads when they come as 10.101 or 0.5: four places, thousands,
    // cents, one ten-thousandth; a narration with the separator, quotes and accents.
    const QStringList debits = {"10.101", "13405849.5", "0.0001", "0.5889", "1500", "0"};
    // The rows differ in date and narration, from 2026-12-10 to 2026-12-15, so a swapped or lost
    // row is noticed below.
    for (int i = 0; i < debits.size(); ++i)
        db.addLedgerRow(QStringLiteral("2004001"), QStringLiteral("92004001"),
                        QStringLiteral("2026-12-%1").arg(10 + i), debits[i], QStringLiteral("0"),
                        QStringLiteral("1"), QStringLiteral("DEPÓSITO; \"%1\"").arg(i));
    // Closed before the program opens the same file from its own process.
    db.closeConnection();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("planilha"));
    const ProgramRun run =
        runProgram({"--database", db.path(), "--export-csv", folder, "--spreadsheet"},
                   QStringLiteral("pt_BR.UTF-8"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    const QString csv = QDir(folder).filePath(QStringLiteral("tblTransactions.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file begins with the UTF-8 byte order mark. The literal is split after it because a hex
    // escape takes all hex digits that follow, and the C of "Code" is one.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"
                             "Code;CustomerID;"));
    // 10.101 needs four places and is written 10,1010, while 1500 gets two, 1500,00. Neither has a
    // thousands separator, and dates are day/month/year.
    QVERIFY2(bytes.contains(";10,1010;") && bytes.contains(";1500,00;") &&
                 bytes.contains(";10/12/2026;"),
             bytes.constData());

    // One conversion by Calc, with Brazilian settings (language 1046) for the CSV's numbers.
    QProcess convert;
    convert.start(calc, {QStringLiteral("--headless"),
                         QStringLiteral("-env:UserInstallation=file://") + dir.filePath("perfil"),
                         QStringLiteral("--infilter=CSV:59,34,76,1,,1046"),
                         QStringLiteral("--convert-to"), QStringLiteral("fods"),
                         QStringLiteral("--outdir"), dir.filePath("calc"), csv});
    QVERIFY(convert.waitForFinished(180000));
    const QList<QList<SheetCell>> rows =
        sheetCells(dir.filePath(QStringLiteral("calc/tblTransactions.fods")));
    // Header and one row per amount at least; the loop below reads rows 1 to 6.
    QVERIFY(rows.size() > debits.size());
    const QStringList header = [&] {
        QStringList names;
        for (const SheetCell &c : rows[0])
            names << c.value;
        return names;
    }();
    qint64 sum = 0;
    for (int r = 1; r <= debits.size(); ++r) {
        for (const char *column : {"Debit", "Credit", "Balance"}) {
            // value() gives an empty cell for a column that is not in the header, so the type
            // check fails with a message instead of reading outside the list.
            const SheetCell cell = rows[r].value(header.indexOf(column));
            QVERIFY2(cell.type == QLatin1String("float"),
                     qPrintable(QStringLiteral("%1 of row %2: %3 %4")
                                    .arg(column)
                                    .arg(r)
                                    .arg(cell.type, cell.value)));
        }
        const SheetCell debit = rows[r][header.indexOf("Debit")];
        // Both texts are turned into whole units before comparing, so a different number of
        // trailing zeros makes no difference.
        QCOMPARE(TestDatabase::units(debit.value), TestDatabase::units(debits[r - 1]));
        sum += TestDatabase::units(debit.value);
        const SheetCell dated = rows[r][header.indexOf("Dated")];
        QCOMPARE(dated.type, QStringLiteral("date"));
        // Sheet row 1 is the first amount, whose date is day 10: 10 + r - 1.
        QCOMPARE(dated.value, QStringLiteral("2026-12-%1").arg(10 + r - 1));
        QCOMPARE(rows[r][header.indexOf("Narration")].value,
                 QStringLiteral("DEPÓSITO; \"%1\"").arg(r - 1));
    }
    // 10.101 + 13405849.5 + 0.0001 + 0.5889 + 1500 + 0 = 13407360.19, added up as integers.
    QCOMPARE(sum, TestDatabase::units(QStringLiteral("13407360.19")));
}

// Each style's files of the odd bank, as the export wrote them before it read a page at a time.
void TransferTest::export_writes_the_bytes_it_always_wrote_data() {
    // The value names both the style and the folder of the stored files under
    // CAIXOLO_CSV_FIXTURES.
    QTest::addColumn<QString>("style");
    QTest::newRow("machine") << "machine";
    QTest::newRow("spreadsheet in Brazil") << "spreadsheet";
}

void TransferTest::export_writes_the_bytes_it_always_wrote() {
    QFETCH(QString, style);
    const bool spreadsheet = style == QLatin1String("spreadsheet");
    // A default-constructed QLocale takes the default in force, so this keeps it for the guard
    // below.
    const QLocale before;
    QLocale::setDefault(spreadsheet ? QLocale(QLocale::Portuguese, QLocale::Brazil) : QLocale::c());
    // QCOMPARE and QVERIFY leave the function as soon as they fail. The guard restores the locale
    // on that path too; otherwise the tests after this one would run in Brazilian format.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QTemporaryDir dir;
    fillOddBank(dir.filePath("dbBank.mdb"));
    const QString folder = dir.filePath("csv");
    {
        auto bank = data::Connection::open(dir.filePath("dbBank.mdb"));
        transfer::exportCsv(*bank, folder,
                            spreadsheet ? transfer::CsvStyle::Spreadsheet
                                        : transfer::CsvStyle::Machine);
    }
    const auto written = readFolder(folder);
    const auto expected = readFolder(QDir(CAIXOLO_CSV_FIXTURES).filePath(style));
    // A missing fixture folder would give an empty map, and the loop below would then pass without
    // comparing anything.
    QVERIFY(expected.size() >= 10);
    for (const QString &table : expected.keys())
        QCOMPARE(written[table], expected[table]);
}

// The rows of a table longer than the export's page, each once, in stored order.
void TransferTest::a_table_of_several_pages_is_exported_whole_and_in_order() {
    QTemporaryDir dir;
    const QString path = dir.filePath("dbBank.mdb");
    // Has to stay larger than the export's page for the test to mean anything.
    constexpr int kRows = 140000;
    {
        auto bank = data::Connection::open(path);
        data::Connection::WriteTransaction t(*bank);
        // The recursive query counts from 1 to kRows within SQLite, so one statement makes all the
        // rows. The code is also stored as text in VoucherID, which ties the two columns of a row
        // together.
        bank->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO tblLedgerVouchers (TransactionCode, Kind, VoucherID) SELECT "
                      "i, 'D', CAST(i AS TEXT) FROM n",
                      {kRows});
        // Removes 7, 1007, 2007 and so on up to 139007, 140 rows in all. With gaps in the codes, a
        // page that began at a code worked out from a count of rows would repeat or miss some.
        bank->execute("DELETE FROM tblLedgerVouchers WHERE TransactionCode % 1000 = 7", {});
        t.commit();
    }
    const QString folder = dir.filePath("csv");
    {
        auto bank = data::Connection::open(path);
        transfer::exportCsv(*bank, folder);
    }
    const QList<QByteArray> lines =
        fileBytes(QDir(folder).filePath("tblLedgerVouchers.csv")).split('\n');
    // 140000 - 140 rows remain, plus the header and the empty piece that split leaves after the
    // last line break: 139862.
    QCOMPARE(lines.size(), kRows - kRows / 1000 + 2); // the header, and nothing after the last
    // Lines end in CR LF; splitting at LF leaves the CR on each line.
    QCOMPARE(lines.first(), QByteArray("TransactionCode,Kind,VoucherID\r"));
    QVERIFY(lines.last().isEmpty());
    int code = 0;
    // Begins after the header and stops before the empty last piece.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        // Steps over a deleted code: after 6 comes 7, which is skipped to 8. Deleted codes lie
        // 1000 apart, so one extra step is enough.
        if (++code % 1000 == 7) ++code;
        // The same number fills both places, unquoted as an integer and quoted as a text. Any row
        // lost, doubled or out of order makes the first line that differs fail.
        QCOMPARE(lines[i], QStringLiteral("%1,\"D\",\"%1\"\r").arg(code).toUtf8());
    }
}

// The class with Q_OBJECT is defined in this source file, not in a header, so the code that moc
// generates for it has to be included after it.
QTEST_MAIN(TransferTest)
#include "tst_transfer.moc"
