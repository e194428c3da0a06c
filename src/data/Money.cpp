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
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++intDigits) {
        const int digit = s[i].unicode() - '0';
        if (units > (maxWhole - digit) / 10) return std::nullopt;
        units = units * 10 + digit;
    }
    units *= Scale;
    int fracDigits = 0;
    if (i < s.size() && s[i] == decimal) {
        ++i;
        qint64 weight = Scale;
        for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i, ++fracDigits) {
            if (fracDigits == 4) return std::nullopt;
            weight /= 10;
            units += (s[i].unicode() - '0') * weight;
        }
    }
    if (i != s.size() || intDigits + fracDigits == 0) return std::nullopt;
    return Money(negative ? -units : units);
}

QString Money::toString(const QLocale &locale) const {
    const bool negative = m_units < 0;
    // Work on the magnitude as unsigned so the most negative value formats too.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    QString out = QString::number(magnitude / Scale);
    quint64 frac = magnitude % Scale;
    if (frac != 0) {
        QString digits = QString::number(frac).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        out += locale.decimalPoint() + digits;
    }
    return negative ? locale.negativeSign() + out : out;
}

QString Money::toGroupedString(const QLocale &locale) const {
    const bool negative = m_units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(m_units) : quint64(m_units);
    // Two decimals, rounded half away from zero.
    const quint64 cents = (magnitude + Scale / 200) / (Scale / 100);
    QString whole = QString::number(cents / 100).rightJustified(2, u'0');
    const QString group = locale.groupSeparator();
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, group);
    const QString out =
        whole + locale.decimalPoint() + QString::number(cents % 100).rightJustified(2, u'0');
    return negative ? locale.negativeSign() + out : out;
}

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
