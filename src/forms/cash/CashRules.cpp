#include "forms/cash/CashRules.h"

#include "data/Mdl.h"
#include "reports/Institution.h"

namespace forms {

CashRules cashRules() {
    const auto section = reports::settingsSection(Mdl::DatabasePath(), QStringLiteral("Caixa"));
    CashRules rules;
    rules.sessionRequired = section.value(QStringLiteral("obrigatorio"))
                                .compare(QLatin1String("sim"), Qt::CaseInsensitive) == 0;
    const QString limit = section.value(QStringLiteral("limitediferenca"));
    // Typed by the regional rules or with a point, as an installer may write it.
    auto amount = data::Money::parse(limit);
    if (!amount) amount = data::Money::parse(limit, QLocale::c());
    if (amount && *amount >= data::Money()) rules.differenceLimit = *amount;
    return rules;
}

} // namespace forms
