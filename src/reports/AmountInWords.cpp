#include "reports/AmountInWords.h"

#include <QStringList>
#include <array>

namespace reports {

namespace {

const std::array<const char *, 20> kUnits = {
    "zero",     "um",     "dois",      "três",      "quatro",  "cinco",   "seis",
    "sete",     "oito",   "nove",      "dez",       "onze",    "doze",    "treze",
    "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const std::array<const char *, 10> kTens = {"",         "",          "vinte",    "trinta",
                                            "quarenta", "cinquenta", "sessenta", "setenta",
                                            "oitenta",  "noventa"};
const std::array<const char *, 10> kHundreds = {
    "",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
    "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

// 1 to 999.
QString group(int n) {
    QStringList parts;
    if (n == 100) return QStringLiteral("cem");
    if (n >= 100) parts << QString::fromUtf8(kHundreds[size_t(n / 100)]);
    const int rest = n % 100;
    if (rest >= 20) {
        parts << QString::fromUtf8(kTens[size_t(rest / 10)]);
        if (rest % 10) parts << QString::fromUtf8(kUnits[size_t(rest % 10)]);
    } else if (rest > 0) {
        parts << QString::fromUtf8(kUnits[size_t(rest)]);
    }
    return parts.join(QStringLiteral(" e "));
}

struct Scale {
    const char *one;
    const char *many;
};
// Thousands, millions, billions, trillions: the largest Money is below a quadrillion.
const std::array<Scale, 5> kScales = {{{"", ""},
                                       {"mil", "mil"},
                                       {"milhão", "milhões"},
                                       {"bilhão", "bilhões"},
                                       {"trilhão", "trilhões"}}};

// A whole number above zero. The groups are joined by commas, the last by "e" when it is below
// a hundred or a round hundred ("mil e quinhentos", "mil, duzentos e cinquenta").
QString number(quint64 n) {
    struct Part {
        QString words;
        int value;
    };
    std::vector<Part> parts;
    for (size_t scale = 0; n > 0; ++scale, n /= 1000) {
        const int value = int(n % 1000);
        if (value == 0) continue;
        QString words;
        if (scale == 1 && value == 1)
            words = QStringLiteral("mil");
        else if (scale == 0)
            words = group(value);
        else
            words = group(value) + u' ' +
                    QString::fromUtf8(value == 1 ? kScales[scale].one : kScales[scale].many);
        parts.insert(parts.begin(), {words, value});
    }
    QString out = parts.front().words;
    for (size_t i = 1; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const int value = parts[i].value;
        out += last && (value < 100 || value % 100 == 0) ? QStringLiteral(" e ")
                                                         : QStringLiteral(", ");
        out += parts[i].words;
    }
    return out;
}

} // namespace

QString amountInWords(data::Money amount) {
    const qint64 units = amount.tenThousandths();
    // Half a cent is 50 ten-thousandths; counted in unsigned so the most negative amount fits.
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    const quint64 cents = (magnitude + 50) / 100;
    const quint64 reais = cents / 100;
    const int centavos = int(cents % 100);
    QString out;
    if (reais > 0) {
        out = number(reais);
        // "um milhão de reais": a million or more with nothing below the millions.
        const bool whole = reais >= 1000000 && reais % 1000000 == 0;
        out += reais == 1 ? QStringLiteral(" real")
                          : (whole ? QStringLiteral(" de reais") : QStringLiteral(" reais"));
    }
    if (centavos > 0) {
        if (!out.isEmpty()) out += QStringLiteral(" e ");
        out += number(quint64(centavos)) +
               (centavos == 1 ? QStringLiteral(" centavo") : QStringLiteral(" centavos"));
    }
    if (out.isEmpty()) return QStringLiteral("zero real");
    return units < 0 ? QStringLiteral("menos ") + out : out;
}

} // namespace reports
