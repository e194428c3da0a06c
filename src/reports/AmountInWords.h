#pragma once

#include "data/Money.h"

#include <QString>

namespace reports {

// The amount in Portuguese words, as a receipt or a cheque writes it, to the cent (a fraction of
// a cent rounded half up): "um centavo", "um real", "um milhão de reais e cinquenta centavos",
// "dois bilhões, cento e quarenta e sete milhões, quatrocentos e oitenta e três mil, seiscentos e
// quarenta e sete reais"; "zero real" for nothing, "menos " before a negative amount.
QString amountInWords(data::Money amount);

} // namespace reports
