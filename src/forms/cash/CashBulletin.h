#pragma once

namespace forms {

// "Boletim de caixa": shows the bulletin of the clerk's open session, or else of the last one
// closed; without any, says so.
void showCashBulletin();

} // namespace forms
