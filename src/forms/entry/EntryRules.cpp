/*
 * Builds the entry rules from the settings section that belongs to the current database path; a
 * rule is on only when its value is "sim", in either letter case.
 */
#include "forms/entry/EntryRules.h"

#include "data/Mdl.h"
#include "reports/Institution.h"

namespace forms {

Mdl::EntryRules entryRules() {
    const auto section = reports::settingsSection(Mdl::DatabasePath(), QStringLiteral("Digitacao"));
    const auto on = [&](const char *key) {
        return section.value(QLatin1String(key))
                   .compare(QLatin1String("sim"), Qt::CaseInsensitive) == 0;
    };
    Mdl::EntryRules rules;
    rules.accents = on("acentos");
    rules.cents = on("centavos");
    return rules;
}

} // namespace forms
