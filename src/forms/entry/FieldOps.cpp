/*
 * Holds the field handling shared by the entry windows: emptying and locking whole forms, limiting
 * text lengths from the table's schema, and filtering keys. The three form operations run through
 * one walk over the window's child widgets, which picks the treatment by widget type. The key
 * filters take the key by reference: a key they accept is left as it is, a refused one brings up a
 * warning and is set to 0. The amount filter checks decimals first and leaves the other keys to
 * the numeric filter.
 */
#include "forms/entry/FieldOps.h"

#include "data/Schema.h"
#include "toolkit/ComboBox.h"
#include "toolkit/MaskedEdit.h"
#include "toolkit/MsgBox.h"
#include "toolkit/TextLimit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>

namespace Mdl {

namespace {

enum class FieldOp { Clear, Lock, Unlock };

// The edit part of a combo box or date picker belongs to that control, not to the window.
bool isPartOfControl(const QWidget *widget) {
    const QObject *owner = widget->parent();
    return qobject_cast<const QComboBox *>(owner) || qobject_cast<const QAbstractSpinBox *>(owner);
}

// A template because QLineEdit and QPlainTextEdit both have clear and setReadOnly but share no
// base class that declares them.
template <typename TextBox> void applyToTextBox(TextBox *box, FieldOp op) {
    if (op == FieldOp::Clear)
        box->clear();
    else
        box->setReadOnly(op == FieldOp::Lock);
}

void applyToFields(QWidget *window, FieldOp op) {
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Masked boxes are tested first so that they can't fall through to a later branch and be
        // cleared or made read-only.
        if (auto *masked = qobject_cast<toolkit::MaskedEdit *>(control)) {
            if (op != FieldOp::Clear) masked->setEnabled(true);
        } else if (auto *combo = qobject_cast<toolkit::ComboBox *>(control)) {
            if (op == FieldOp::Clear)
                combo->setText(QString());
            else
                combo->setLocked(op == FieldOp::Lock);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
            applyToTextBox(memo, op);
        } else if (auto *box = qobject_cast<QLineEdit *>(control); box && !isPartOfControl(box)) {
            applyToTextBox(box, op);
        }
    }
}

} // namespace

void ClearFields(QWidget *window) {
    applyToFields(window, FieldOp::Clear);
}
void LockFields(QWidget *window) {
    applyToFields(window, FieldOp::Lock);
}
void UnlockFields(QWidget *window) {
    applyToFields(window, FieldOp::Unlock);
}

// Tries two box names for each column with a length: FirstName limits txtFirstName and
// cboFirstName, whichever the window has. Names are compared without regard to case, and a name
// that matches no widget is passed over.
void LimitTextBoxes(QWidget *window, const QString &table,
                    std::initializer_list<std::pair<const char *, const char *>> others) {
    const data::Table &t = data::schema::table(table);
    auto limit = [&](const QString &boxName, const data::Column &column) {
        for (QWidget *box : window->findChildren<QWidget *>())
            if (box->objectName().compare(boxName, Qt::CaseInsensitive) == 0)
                toolkit::limitLength(box, column.maxLength);
    };
    for (const data::Column &c : t.columns)
        if (c.maxLength > 0)
            for (const char *prefix : {"txt", "cbo"})
                limit(QLatin1String(prefix) + c.name, c);
    // Runs after the columns, so a pair given here has the last word on its box. The column must
    // exist in the table, since its index is used directly.
    for (const auto &[box, column] : others)
        limit(QString::fromLatin1(box), t.columns[size_t(t.indexOf(QString::fromLatin1(column)))]);
}

void SelectAllText(QLineEdit *box) {
    box->setSelection(0, int(box->text().size()));
}

void SelectAllMasked(toolkit::MaskedEdit *box) {
    box->setSelStart(0);
    // Measured on the displayed text, so the selection spans what the mask shows and not just what
    // was typed.
    box->setSelLength(int(box->displayedText().size()));
}

namespace {

void refuseNumeric(char16_t &keyAscii) {
    toolkit::MsgBox(QStringLiteral("Entrada inválida.Informe somente valores numéricos..."),
                    toolkit::MsgIcon::Warning);
    keyAscii = 0;
}

bool isDigit(char16_t k) {
    return k >= u'0' && k <= u'9';
}

// A Latin letter with a diacritic: one that decomposes into an ASCII letter and its marks.
bool isAccentedLatinLetter(QChar c) {
    // The tag is tested before the decomposition is read, as a character without one has no first
    // element. For example "ã" splits into "a" and a tilde and passes, while "ø" has no
    // decomposition and fails.
    if (c.unicode() < 128 || c.decompositionTag() != QChar::Canonical) return false;
    const QChar base = c.decomposition().at(0);
    return (base >= u'A' && base <= u'Z') || (base >= u'a' && base <= u'z');
}

} // namespace

void FilterNumericKey(char16_t &keyAscii) {
    // The clipboard shortcuts (Ctrl+C, Ctrl+V, Ctrl+X) are editing, not typing.
    const bool allowed = keyAscii == 8 || keyAscii == 13 || keyAscii == 32 || keyAscii == 47 ||
                         isDigit(keyAscii) || keyAscii == 97 || keyAscii == 110 || keyAscii == 3 ||
                         keyAscii == 22 || keyAscii == 24;
    if (!allowed) refuseNumeric(keyAscii);
}

void FilterLetterKey(char16_t &keyAscii, const EntryRules &rules) {
    const char16_t k = keyAscii;
    const bool letter = (k >= u'A' && k <= u'Z') || (k >= u'a' && k <= u'z') ||
                        (rules.accents && isAccentedLatinLetter(QChar(k)));
    if (letter || k == 32 || k == 13 || k == 8 || k == 127) return;
    toolkit::MsgBox(QStringLiteral("Entrada Inválida"), toolkit::MsgIcon::Warning);
    keyAscii = 0;
}

void FilterAmountKey(const QLineEdit &box, char16_t &keyAscii, const EntryRules &rules) {
    // The separator is no key FilterNumericKey lets through, so it has to be accepted here, before
    // the common filter at the end.
    if (rules.cents) {
        // The text as it will be around the key: the selection gives way to it.
        const int at = box.hasSelectedText() ? box.selectionStart() : box.cursorPosition();
        const QString before = box.text().left(at);
        const QString after = box.text().mid(at + int(box.selectedText().size()));
        const QChar decimal = QLocale().decimalPoint().at(0);
        // A selection is left out because the key will replace it: in "1,2345" with the "5"
        // selected, three decimals count and another digit still fits.
        const QString whole = before + after;
        const qsizetype separator = whole.indexOf(decimal);
        const auto digitsFrom = [&](qsizetype from) {
            return std::count_if(whole.begin() + from, whole.end(),
                                 [](QChar c) { return isDigit(c.unicode()); });
        };
        if (keyAscii == decimal.unicode()) {
            // Digits right of the cursor become decimals: in "1250" with the cursor after "12" two
            // follow, giving "12,50" where the comma is the separator. In "1234567" at the same
            // place five follow, and the key is refused.
            if (separator < 0 && digitsFrom(before.size()) <= 4) return;
            refuseNumeric(keyAscii);
            return;
        }
        // Only a digit typed right of the separator is counted against the four: "1,2345" refuses
        // one at its end but takes one before the comma.
        if (isDigit(keyAscii) && separator >= 0 && separator < before.size() &&
            digitsFrom(separator + 1) >= 4) {
            refuseNumeric(keyAscii);
            return;
        }
    }
    FilterNumericKey(keyAscii);
}

void WarnIncompleteFields() {
    toolkit::MsgBox(QStringLiteral("Esteja certo de que todos os campos estão completos."),
                    toolkit::MsgIcon::Warning);
}

} // namespace Mdl
