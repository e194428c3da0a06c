#pragma once

#include "data/Money.h"

namespace forms {

// The cash drawer's rules of the books in use, [Caixa] in their Caixolo.ini: Obrigatorio=sim
// refuses a posting without the clerk's open session; LimiteDiferenca= (an amount, 50 unless
// set) is the largest difference a closing takes without a supervisor's confirmation.
struct CashRules {
    bool sessionRequired = false;
    data::Money differenceLimit = data::Money::fromWhole(50);
};
CashRules cashRules();

} // namespace forms
