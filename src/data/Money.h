#pragma once

#include <QLocale>
#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace data {

// Fixed-point currency: a signed 64-bit count of ten-thousandths.
class Money {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromTenThousandths(qint64 units) { return Money(units); }
    static constexpr Money fromWhole(qint64 whole) { return Money(whole * Scale); }

    // Reads a typed amount by the locale's rules: optional sign, digits, the locale's decimal
    // separator and at most four decimals; blanks around it are ignored. Anything else (empty,
    // grouping, letters, out of range) gives no value.
    static std::optional<Money> parse(const QString &text, const QLocale &locale = QLocale());

    // Plain digits, the locale's decimal separator, no grouping, no trailing zeros.
    QString toString(const QLocale &locale = QLocale()) const;
    // Grouped thousands, at least two integer digits, exactly two decimals: "#,###,##00.00".
    QString toGroupedString(const QLocale &locale = QLocale()) const;

    constexpr qint64 tenThousandths() const { return m_units; }

    // Sum and difference, or no value on overflow.
    std::optional<Money> plus(Money other) const;
    std::optional<Money> minus(Money other) const;

    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

} // namespace data

Q_DECLARE_METATYPE(data::Money)
