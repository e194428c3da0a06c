/*
 * Gives a combo a callback that fetches customer codes from the database whenever it asks for a
 * page.
 */
#include "forms/posting/CustomerCodes.h"

#include "books/CustomerList.h"
#include "data/Errors.h"
#include "data/Mdl.h"
#include "toolkit/ComboBox.h"
#include "toolkit/Handler.h"

namespace posting {

void listCustomerCodes(toolkit::ComboBox *combo) {
    combo->setItems([](const QString &prefix, const std::optional<QString> &after, int count) {
        QStringList codes;
        toolkit::runHandler([&] {
            // Tested at each page, not once at set-up; a throw leaves codes empty, and that is
            // returned.
            if (!Mdl::cnDatabase)
                throw data::Error(QStringLiteral("O banco de dados não está aberto."));
            codes = books::customerCodes(*Mdl::cnDatabase, prefix, after, count);
        });
        return codes;
    });
}

} // namespace posting
