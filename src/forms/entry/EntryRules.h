#pragma once

#include "forms/entry/FieldOps.h"

namespace forms {

// The optional entry rules of the books in use, [Digitacao] in their Caixolo.ini: Acentos=sim
// and Centavos=sim turn them on; any other text, or no such line, keeps the written rules.
Mdl::EntryRules entryRules();

} // namespace forms
