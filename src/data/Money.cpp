/*
 * Converts amounts between text and a count of ten-thousandths, in integers throughout, so that no
 * binary fraction can creep in. parse builds the count digit by digit and refuses what would not
 * fit. Both text forms split the magnitude into whole and decimal parts and write them through
 * TextBuffer with the separators that separatorsOf caches; only the grouped form rounds. plus and
 * minus report overflow by giving no value.
 */
#include "data/Money.h"

#include <limits>

namespace data {

std::optional<Money> Money::parse(const QString &text, const QLocale &locale) {
    const QString s = text.trimmed();
    const QChar decimal = locale.decimalPoint().at(0);
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+' || s[i] == locale.negativeSign().at(0))) {
        negative = s[i] != u'+';
        ++i;
    }
    // Whole part bounded so that adding any four decimals still fits.
    constexpr qint64 maxWhole = std::numeric_limits<qint64>::max() / Scale - 1;
    qint64 units = 0;
    int intDigits = 0;
    // isDigit also accepts digits of other scripts, whose codes less '0' are not their values, so
    // only ASCII ones pass.
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++intDigits) {
        const int digit = s[i].unicode() - '0';
        // The bound is tested before multiplying, so the sum cannot overflow. maxWhole is
        // 922337203685476: after 92233720368547 a 6 is still taken and a 7 is refused.
        if (units > (maxWhole - digit) / 10) return std::nullopt;
        units = units * 10 + digit;
    }
    units *= Scale;
    int fracDigits = 0;
    if (i < s.size() && s[i] == decimal) {
        ++i;
        qint64 weight = Scale;
        // With a decimal comma, "1,25" starts at 10000, adds 2 x 1000 and 5 x 100, and gives
        // 12500. A fifth decimal is refused even when it is 0.
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++fracDigits) {
            if (fracDigits == 4) return std::nullopt;
            weight /= 10;
            units += (s[i].unicode() - '0') * weight;
        }
    }
    // Text left over, or no digit at all, gives no value: "-" and a lone separator fail, while
    // ",5" and "5," pass where the comma is the decimal separator.
    if (i != s.size() || intDigits + fracDigits == 0) return std::nullopt;
    return Money(negative ? -units : units);
}

namespace {

// The locale's separators, looked up once per locale rather than once per amount.
struct Separators {
    QString decimal, group, minus;
};

const Separators &separatorsOf(const QLocale &locale) {
    // One cache per thread, so no lock is needed. The reference returned holds the same separators
    // only until this thread asks for another locale.
    thread_local QLocale cachedLocale = QLocale::c();
    thread_local Separators cached{QStringLiteral("."), QStringLiteral(","), QStringLiteral("-")};
    if (!(locale == cachedLocale)) {
        cachedLocale = locale;
        cached = {locale.decimalPoint(), locale.groupSeparator(), locale.negativeSign()};
    }
    return cached;
}

// Builds an amount's text in place, then makes one QString of it.
class TextBuffer {
public:
    void append(const QString &s) {
        for (QChar c : s)
            m_text[m_size++] = c.unicode();
    }
    // The decimal digits of value, at least minDigits of them, with a separator between groups
    // of three when group is not empty.
    void appendDigits(quint64 value, int minDigits, const QString &group = QString()) {
        char16_t digits[24];
        int n = 0;
        do {
            digits[n++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value != 0 || n < minDigits);
        // The digits were stored lowest first and are written back to front. A separator follows
        // when the digits left are a multiple of three: 1234567 gets one after the 1 and one after
        // the 4.
        while (n > 0) {
            m_text[m_size++] = digits[--n];
            if (n > 0 && n % 3 == 0) append(group);
        }
    }
    QString toString() const { return QString(reinterpret_cast<const QChar *>(m_text), m_size); }

private:
    // Room for the longest amount: a sign, 15 whole digits, 4 group separators, the decimal
    // separator and up to 4 decimals.
    char16_t m_text[96];
    int m_size = 0;
};

quint64 magnitudeOf(qint64 units) {
    // Unsigned, so the most negative value formats too.
    return units < 0 ? quint64(0) - quint64(units) : quint64(units);
}

} // namespace

QString Money::toString(const QLocale &locale) const {
    const Separators &sep = separatorsOf(locale);
    const quint64 magnitude = magnitudeOf(m_units);
    TextBuffer out;
    if (m_units < 0) out.append(sep.minus);
    out.appendDigits(magnitude / Scale, 1);
    quint64 frac = magnitude % Scale;
    if (frac != 0) {
        // Drops trailing zeros but keeps leading ones: 2500 becomes 25 in two digits, and 500
        // becomes 5 in two digits, written "05".
        int digits = 4;
        for (; frac % 10 == 0; frac /= 10)
            --digits;
        out.append(sep.decimal);
        out.appendDigits(frac, digits);
    }
    return out.toString();
}

// 12345650 units (1234.565) plus 50 is 12345700, which divided by 100 is 123457 cents: whole part
// 1,234 and decimals 57 with English separators.
QString Money::toGroupedString(const QLocale &locale) const {
    const Separators &sep = separatorsOf(locale);
    // Two decimals, rounded half away from zero.
    const quint64 cents = (magnitudeOf(m_units) + Scale / 200) / (Scale / 100);
    TextBuffer out;
    if (m_units < 0) out.append(sep.minus);
    out.appendDigits(cents / 100, 2, sep.group);
    out.append(sep.decimal);
    out.appendDigits(cents % 100, 2);
    return out.toString();
}

// The builtin returns true when the exact sum does not fit in 64 bits.
std::optional<Money> Money::plus(Money other) const {
    qint64 result;
    if (__builtin_add_overflow(m_units, other.m_units, &result)) return std::nullopt;
    return Money(result);
}

std::optional<Money> Money::minus(Money other) const {
    qint64 result;
    if (__builtin_sub_overflow(m_units, other.m_units, &result)) return std::nullopt;
    return Money(result);
}

} // namespace data
