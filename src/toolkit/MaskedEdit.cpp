/*
 * Turns a '#' mask into the line edit's own input mask and expresses selection as a start and a
 * length. With nothing selected, the start is the cursor position, so setting the start and then
 * the length selects from there.
 */
#include "toolkit/MaskedEdit.h"

#include <QFocusEvent>

namespace toolkit {

namespace {

// The input-mask form of a mask where '#' is a digit position and everything else is literal.
QString inputMaskFor(const QString &mask, QChar prompt) {
    // These characters have a meaning in Qt's input masks, so each gets a backslash to stay
    // literal; "##/##" with prompt '_' becomes "99/99;_".
    static const QString special = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;");
    QString out;
    for (const QChar ch : mask) {
        if (ch == u'#') {
            out += u'9';
            continue;
        }
        if (special.contains(ch)) out += u'\\';
        out += ch;
    }
    return out + u';' + prompt;
}

} // namespace

MaskedEdit::MaskedEdit(QWidget *parent) : QLineEdit(parent) {}

void MaskedEdit::setMask(const QString &mask, QChar prompt) {
    m_mask = mask;
    m_prompt = prompt;
    setInputMask(mask.isEmpty() ? QString() : inputMaskFor(mask, prompt));
}

int MaskedEdit::selStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

int MaskedEdit::selLength() const {
    return selectionLength();
}

void MaskedEdit::setSelStart(int start) {
    setCursorPosition(start);
}

void MaskedEdit::setSelLength(int length) {
    setSelection(selStart(), length);
}

void MaskedEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    emit GotFocus();
}

} // namespace toolkit
