/*
 * Checks how Money turns typed text into a count of ten-thousandths, turns it back into plain or
 * grouped text, and adds and subtracts. Most tests are table-driven: Qt calls the slot ending in
 * _data first to fill named columns, then runs the slot of the matching name once per row, and
 * that slot fetches the columns by name. The locale travels in the rows as a name and becomes a
 * QLocale inside the test. Refused text comes back as an empty optional, and refused arithmetic as
 * a result that tests false.
 */
#include "data/Money.h"

#include <QtTest>

using data::Money;

class TestMoney : public QObject {
    Q_OBJECT

private slots:
    void parse_reads_amounts_by_the_locale_data();
    void parse_reads_amounts_by_the_locale();
    void text_form_is_plain_with_no_trailing_zeros_data();
    void text_form_is_plain_with_no_trailing_zeros();
    void grouped_form_has_two_integer_digits_and_two_decimals_data();
    void grouped_form_has_two_integer_digits_and_two_decimals();
    void arithmetic_refuses_overflow();
};

namespace {

// The stream operator fills columns by position, so the order locale, text, valid, units must
// follow the addColumn calls of the parse table.
void addAcceptable(const char *locale, const QString &text, qint64 units) {
    QTest::addRow("%s ok \"%s\"", locale, qPrintable(text))
        << QString(locale) << text << true << units;
}

// The zero only fills the units column, since a row has to give a value for each column; the test
// does not compare it when valid is false.
void addInvalid(const char *locale, const QString &text) {
    QTest::addRow("%s refused \"%s\"", locale, qPrintable(text))
        << QString(locale) << text << false << qint64(0);
}

} // namespace

void TestMoney::parse_reads_amounts_by_the_locale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");

    for (const char *locale : {"pt_BR", "en_US"}) {
        const QString sep = QLocale(locale).decimalPoint();
        // The other sign is the one the locale groups thousands with, so for en_US the rows below
        // refuse 12,5 and 1,500.00: grouping is not accepted on input.
        const QString other = sep == "," ? "." : ",";
        addAcceptable(locale, "00", 0);
        addAcceptable(locale, "0", 0);
        // One unit is a ten-thousandth, so 1500 becomes 1500 * 10000 = 15000000.
        addAcceptable(locale, "1500", 15000000);
        addAcceptable(locale, "1500" + sep + "5", 15005000);
        addAcceptable(locale, "  250 ", 2500000);
        addAcceptable(locale, "-5", -50000);
        addAcceptable(locale, "0" + sep + "0001", 1);
        addAcceptable(locale, sep + "5", 5000);
        // The largest qint64 is 9223372036854775807, which makes 922337203685477 the greatest
        // whole amount that fits; this row sits one below it.
        addAcceptable(locale, "922337203685476", 9223372036854760000);
        addInvalid(locale, "");
        addInvalid(locale, "   ");
        addInvalid(locale, "abc");
        addInvalid(locale, "12a");
        addInvalid(locale, "1/2");
        addInvalid(locale, "1" + sep + "2" + sep + "3");
        // A fifth decimal is refused, not rounded away, because a unit holds just four.
        addInvalid(locale, "1" + sep + "23456");
        addInvalid(locale, "12" + other + "5");
        addInvalid(locale, "1" + other + "500" + sep + "00");
        // Times 10000 this is about 10^21, past qint64, so it has to be refused and not wrap
        // round.
        addInvalid(locale, "99999999999999999");
        addInvalid(locale, "-");
        addInvalid(locale, sep);
        addInvalid(locale, QString::fromUtf8("١٢"));
    }
}

void TestMoney::parse_reads_amounts_by_the_locale() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const auto m = Money::parse(text, QLocale(locale));
    QCOMPARE(m.has_value(), valid);
    // A failed comparison above returns from the test, so the value is read only when there is
    // one.
    if (valid) QCOMPARE(m->tenThousandths(), units);
}

void TestMoney::text_form_is_plain_with_no_trailing_zeros_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<QString>("text");
    QTest::newRow("pt whole") << "pt_BR" << qint64(15000000) << "1500";
    QTest::newRow("pt half") << "pt_BR" << qint64(15005000) << "1500,5";
    QTest::newRow("pt small") << "pt_BR" << qint64(1) << "0,0001";
    QTest::newRow("pt negative") << "pt_BR" << qint64(-2000000) << "-200";
    QTest::newRow("pt zero") << "pt_BR" << qint64(0) << "0";
    QTest::newRow("en half") << "en_US" << qint64(15005000) << "1500.5";
    QTest::newRow("en million") << "en_US" << qint64(12345678900000) << "1234567890";
    QTest::newRow("en most negative")
        << "en_US" << std::numeric_limits<qint64>::min() << "-922337203685477.5808";
}

void TestMoney::text_form_is_plain_with_no_trailing_zeros() {
    QFETCH(QString, locale);
    QFETCH(qint64, units);
    QFETCH(QString, text);
    const QLocale l(locale);
    const Money m = Money::fromTenThousandths(units);
    QCOMPARE(m.toString(l), text);
    // The smallest qint64 has no positive counterpart, so the way back through parse is checked
    // for the other rows only.
    if (units != std::numeric_limits<qint64>::min())
        QCOMPARE(Money::parse(m.toString(l), l), std::optional<Money>(m));
}

void TestMoney::grouped_form_has_two_integer_digits_and_two_decimals_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("en zero") << "en_US"
                             << "0"
                             << "00.00";
    QTest::newRow("en five") << "en_US"
                             << "5"
                             << "05.00";
    QTest::newRow("en 1500.5") << "en_US"
                               << "1500.5"
                               << "1,500.50";
    // The stored 8910 ten-thousandths show as .89, since the grouped form has room for two
    // decimals.
    QTest::newRow("en million") << "en_US"
                                << "1234567.891"
                                << "1,234,567.89";
    QTest::newRow("pt zero") << "pt_BR"
                             << "0"
                             << "00,00";
    QTest::newRow("pt 1500.5") << "pt_BR"
                               << "1500.5"
                               << "1.500,50";
    QTest::newRow("en negative") << "en_US"
                                 << "-1500"
                                 << "-1,500.00";
}

void TestMoney::grouped_form_has_two_integer_digits_and_two_decimals() {
    QFETCH(QString, locale);
    QFETCH(QString, amount);
    QFETCH(QString, text);
    // Amounts in the table are written with a point in the pt_BR rows too, because they are parsed
    // with the C locale; the row's locale shapes only the output.
    QCOMPARE(Money::parse(amount, QLocale::c())->toGroupedString(QLocale(locale)), text);
}

void TestMoney::arithmetic_refuses_overflow() {
    const Money max = Money::fromTenThousandths(std::numeric_limits<qint64>::max());
    const Money min = Money::fromTenThousandths(std::numeric_limits<qint64>::min());
    const Money one = Money::fromWhole(1);
    // Each limit is pushed one whole unit of money past its end, so the exact sum would not fit a
    // qint64.
    QVERIFY(!max.plus(one));
    QVERIFY(!min.minus(one));
    QCOMPARE(Money::fromWhole(1500).plus(Money::fromWhole(250)), Money::fromWhole(1750));
    QCOMPARE(Money::fromWhole(300).minus(Money::fromWhole(500)), Money::fromWhole(-200));
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
