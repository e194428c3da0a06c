#pragma once

namespace toolkit {
class ComboBox;
}

namespace posting {

// Lists the customer codes of the open database in the combo, in code order, from the index a
// page at a time as the list is scrolled, and offers those that begin with what is typed. A page
// that cannot be read shows why and ends the list there.
void listCustomerCodes(toolkit::ComboBox *combo);

} // namespace posting
