#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

class QWidget;
class QLineEdit;

namespace toolkit {
class MaskedEdit;
}

// The form field helpers every register and posting window uses.
namespace Mdl {

// Walk the window's controls: text boxes (QLineEdit, QPlainTextEdit) and combo boxes
// (toolkit::ComboBox) are emptied / locked / unlocked; masked boxes are set enabled by both
// lock and unlock and are never cleared; every other control is left as it is.
void ClearFields(QWidget *window);
void LockFields(QWidget *window);
void UnlockFields(QWidget *window);

// Holds each text box of the window named after a column of the table ("txt" or "cbo" and the
// column's name, e.g. txtFirstName) to the longest text the column takes, and so each box named
// in others (box name, column name).
void LimitTextBoxes(QWidget *window, const QString &table,
                    std::initializer_list<std::pair<const char *, const char *>> others = {});

void SelectAllText(QLineEdit *box);
void SelectAllMasked(toolkit::MaskedEdit *box);

// Lets 8, 13, 32, 47, 48-57, 97 and 110 through, and the clipboard shortcuts 3, 22 and 24 (a
// paste into an amount box goes in unfiltered: the save converts it); anything else shows
// "Entrada inválida.Informe somente valores numéricos..." (warning) and becomes 0.
void FilterNumericKey(char16_t &keyAscii);

// The installation's optional entry rules; off, the written rules hold.
struct EntryRules {
    bool accents = false; // the letter-only boxes take accented Latin letters too
    bool cents = false;   // amount boxes take the decimal separator once, then up to 4 digits
};

// The letter filter of the name and city boxes, after upper-casing: A-Z, a-z, blank, 13, 8 and
// 127 pass (and accented Latin letters, with the accents rule); anything else shows
// "Entrada Inválida" (warning) and becomes 0.
void FilterLetterKey(char16_t &keyAscii, const EntryRules &rules);

// The keys of an amount box: FilterNumericKey, and with the cents rule the regional decimal
// separator once, followed by at most four digits.
void FilterAmountKey(const QLineEdit &box, char16_t &keyAscii, const EntryRules &rules);

// Shows "Esteja certo de que todos os campos estão completos." (warning).
void WarnIncompleteFields();

} // namespace Mdl
