/*
 * Turns one source value at a time into what a schema column stores, or into a Portuguese sentence
 * saying why it cannot. mapValue chooses a helper by column type, and the helper looks at which
 * alternative the variant holds: typed values are mostly carried over as they are, the rest is
 * parsed from text. A refusal travels in Mapped::problem and not as an exception, so a caller has
 * to look at problem before using value. Between calls only the two compiled date patterns are
 * kept.
 */
#include "transfer/Mapping.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace transfer {

namespace {

using data::ColumnType;
using data::Money;

Mapped refused(const QString &why) {
    return {QVariant(), why};
}

Mapped accepted(const QVariant &value) {
    return {value, QString()};
}

// Both a Date/Time value and a parsed text end here, so the year range holds for either. Only a
// time other than midnight sets timeDropped: 14:30 does, 00:00 loses nothing and does not.
Mapped fromDate(const QDate &date, const QTime &time, bool twoDigitYear = false) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return refused(QStringLiteral("data fora do intervalo de 0001 a 9999"));
    return {date, QString(), twoDigitYear, time.isValid() && time != QTime(0, 0)};
}

// Jet reads a two-digit year 00-29 as 2000-2029 and 30-99 as 1930-1999.
int jetYear(int twoDigits) {
    return twoDigits < 30 ? 2000 + twoDigits : 1900 + twoDigits;
}

Mapped dateFromText(const QString &text) {
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression us(
        QStringLiteral(R"(^(\d{2})/(\d{2})/(\d{2}|\d{4})(?: (\d{2}):(\d{2}):(\d{2}))?$)"));
    const QString s = text.trimmed();
    const QString invalid = QStringLiteral("\"%1\" não é uma data válida").arg(text);
    // A bank file's own dates, "yyyy-MM-dd", read without the patterns.
    if (s.size() == 10 && s[4] == u'-' && s[7] == u'-') {
        // Only digits are stored, so n counts them: "2004-1a-20" stops at 7 and goes on to the
        // patterns, which refuse it.
        int digits[8], n = 0;
        for (const int i : {0, 1, 2, 3, 5, 6, 8, 9})
            if (s[i] >= u'0' && s[i] <= u'9') digits[n++] = s[i].unicode() - u'0';
        if (n == 8) {
            const QDate d(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                          digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
            return d.isValid() ? fromDate(d, QTime(0, 0)) : refused(invalid);
        }
    }
    // first is the group of the hour; minutes and seconds are the two after it. No time at all
    // reads as midnight, missing seconds as 0, and an hour of 25 gives an invalid QTime that the
    // callers refuse.
    auto timeOf = [](const QRegularExpressionMatch &m, int first) {
        if (!m.hasCaptured(first)) return QTime(0, 0);
        return QTime(m.captured(first).toInt(), m.captured(first + 1).toInt(),
                     m.hasCaptured(first + 2) ? m.captured(first + 2).toInt() : 0);
    };
    if (const auto m = iso.match(s); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime t = timeOf(m, 4);
        if (!d.isValid() || !t.isValid()) return refused(invalid);
        return fromDate(d, t);
    }
    if (const auto m = us.match(s); m.hasMatch()) {
        // The groups are month, day, year: "11/20/04" takes jetYear(4) = 2004 and becomes
        // 2004-11-20, marked as a two-digit year.
        const bool twoDigits = m.captured(3).size() == 2;
        const int year = twoDigits ? jetYear(m.captured(3).toInt()) : m.captured(3).toInt();
        const QDate d(year, m.captured(1).toInt(), m.captured(2).toInt());
        const QTime t = timeOf(m, 4);
        if (!d.isValid() || !t.isValid()) return refused(invalid);
        return fromDate(d, t, twoDigits);
    }
    return refused(invalid);
}

Mapped moneyFrom(const Value &value) {
    if (const auto *m = std::get_if<Money>(&value)) return accepted(QVariant::fromValue(*m));
    if (const auto *n = std::get_if<qint64>(&value)) {
        if (std::abs(*n) > std::numeric_limits<qint64>::max() / Money::Scale)
            return refused(QStringLiteral("valor grande demais"));
        return accepted(QVariant::fromValue(Money::fromWhole(*n)));
    }
    // Checked before textOf, which would turn the date into ISO text and have it refused with a
    // message about digits.
    if (std::holds_alternative<QDateTime>(value))
        return refused(QStringLiteral("uma data não é um valor em dinheiro"));
    const QString text = textOf(value);
    if (const auto m = Money::parse(text, QLocale::c())) return accepted(QVariant::fromValue(*m));
    return refused(QStringLiteral("\"%1\" não é um valor em dinheiro (algarismos, \".\" e até "
                                  "quatro casas decimais)")
                       .arg(text));
}

Mapped textFrom(const data::Column &column, const Value &value) {
    if (std::holds_alternative<QDateTime>(value) || std::holds_alternative<double>(value))
        return refused(QStringLiteral("um número ou uma data onde se espera um texto"));
    const QString text = textOf(value);
    // A maxLength of 0 or less sets no limit. QString::size counts UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (column.maxLength > 0 && text.size() > column.maxLength)
        return refused(QStringLiteral("o texto tem %1 caracteres; a coluna aceita no máximo %2")
                           .arg(text.size())
                           .arg(column.maxLength));
    return accepted(text);
}

Mapped numberFrom(const Value &value) {
    if (const auto *d = std::get_if<double>(&value)) return accepted(*d);
    if (const auto *n = std::get_if<qint64>(&value)) return accepted(double(*n));
    if (const auto *m = std::get_if<Money>(&value))
        return accepted(double(m->tenThousandths()) / double(Money::Scale));
    bool ok = false;
    // Parsed in the C locale, so "1.5" reads alike in every region; isfinite turns away texts such
    // as "inf".
    const double d = QLocale::c().toDouble(textOf(value).trimmed(), &ok);
    if (ok && std::isfinite(d)) return accepted(d);
    return refused(QStringLiteral("\"%1\" não é um número").arg(textOf(value)));
}

Mapped wholeFrom(const Value &value) {
    if (const auto *n = std::get_if<qint64>(&value)) return accepted(*n);
    bool ok = false;
    // toLongLong takes neither decimals nor a number beyond 64 bits, so "12" passes and "12.5" is
    // refused.
    const qint64 n = textOf(value).trimmed().toLongLong(&ok);
    if (ok && !std::holds_alternative<QDateTime>(value)) return accepted(n);
    return refused(QStringLiteral("\"%1\" não é um número inteiro").arg(textOf(value)));
}

} // namespace

Mapped mapValue(const data::Column &column, const Value &value) {
    // Nothing in the source is no failure: value stays null and problem empty, whatever the column
    // type.
    if (std::holds_alternative<std::monostate>(value)) return {};
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Code:
        return textFrom(column, value);
    case ColumnType::Money:
        return moneyFrom(value);
    case ColumnType::Date:
        if (const auto *dt = std::get_if<QDateTime>(&value))
            return fromDate(dt->date(), dt->time());
        if (std::holds_alternative<QString>(value)) return dateFromText(std::get<QString>(value));
        // A number is refused here too; it is not read as a Jet day count.
        return refused(QStringLiteral("\"%1\" não é uma data").arg(textOf(value)));
    case ColumnType::Number:
        return numberFrom(value);
    case ColumnType::AutoNumber:
    case ColumnType::Whole:
        return wholeFrom(value);
    }
    // The switch has no default, so a type without a case ends here and is refused.
    return refused(QStringLiteral("tipo de coluna desconhecido"));
}

} // namespace transfer
