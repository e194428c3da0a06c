#include "toolkit/KeyPress.h"

#include "toolkit/Handler.h"
#include "toolkit/MsgBox.h"
#include "toolkit/TextLimit.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWidget>

namespace toolkit {

namespace {

constexpr char16_t kEnter = 13;
constexpr char16_t kPaste = 22;

// The 16-bit code of a key press, or 0 for an editing key (arrows, Home/End, Delete, Tab,
// function keys, Ctrl+A/Z and the like): those always edit and are not key presses of the box.
// The clipboard shortcuts arrive as the control characters they type.
char16_t keyCode(const QKeyEvent &event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        switch (event.key()) {
        case Qt::Key_C:
            return 3;
        case Qt::Key_V:
            return kPaste;
        case Qt::Key_X:
            return 24;
        default:
            return 0;
        }
    }
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return 0;
    switch (event.key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const QString text = event.text();
    if (text.size() != 1 || !text.at(0).isPrint()) return 0;
    return text.at(0).unicode();
}

// Where inserted text lands: the box itself, the text part of a combo box, none for a date picker.
QWidget *textPartOf(QWidget *widget) {
    if (auto *combo = qobject_cast<QComboBox *>(widget)) return combo->lineEdit();
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)) return widget;
    return nullptr;
}

bool isReadOnly(const QWidget *text) {
    if (auto *edit = qobject_cast<const QLineEdit *>(text)) return edit->isReadOnly();
    return qobject_cast<const QPlainTextEdit *>(text)->isReadOnly();
}

// The standard menu's "Paste": the entry that shows the paste key after its caption.
QAction *pasteActionOf(const QMenu &menu) {
    const QString key =
        u'\t' + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu.actions())
        if (action->text().endsWith(key)) return action;
    return nullptr;
}

void insertInto(QWidget *text, const QString &admitted) {
    if (auto *edit = qobject_cast<QLineEdit *>(text))
        edit->insert(admitted);
    else
        qobject_cast<QPlainTextEdit *>(text)->insertPlainText(admitted);
}

// Every way text gets into the box passes here: typed characters, input-method commits, paste
// by key, menu or middle button, and drops. Each inserted character goes through the handler
// as if typed (a paste or drop unless unfiltered); a refused character is left out, and each
// message shows once per insertion.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QWidget *box, KeyPressHandler handler, Pasted pasted)
        : QObject(box), m_box(box), m_text(textPartOf(box)), m_handler(std::move(handler)),
          m_pasted(pasted) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease) m_passedOn = nullptr;
        if (m_replaying) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::InputMethod:
            return inputMethod(watched, static_cast<QInputMethodEvent *>(event));
        case QEvent::ContextMenu:
            return isTextArea(watched) && contextMenu(static_cast<QContextMenuEvent *>(event));
        case QEvent::Drop:
            return isTextArea(watched) && drop(watched, static_cast<QDropEvent *>(event));
        case QEvent::MouseButtonRelease:
            return isTextArea(watched) && middleButtonPaste(static_cast<QMouseEvent *>(event));
        default:
            return false;
        }
    }

private:
    // The text part itself or, for a multi-line box, its viewport.
    bool isTextArea(const QObject *watched) const {
        if (!m_text) return false;
        if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text);
            memo && watched == memo->viewport())
            return true;
        return watched == m_text;
    }

    // The handler's verdict on one code; 0 when it refused the code or failed.
    char16_t rule(char16_t code) {
        if (!runHandler([&] { m_handler(code); }, m_box)) return 0;
        return code;
    }

    // The insertion as the box takes it, no longer than the room the box has left. A line break
    // in it becomes a blank (Enter types none). Unfiltered, the handler is not asked.
    QString admit(QString insertion, bool filtered = true) {
        insertion.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EachMessageOnce once;
        const int room = m_text ? roomLeft(m_text) : -1;
        QString admitted;
        for (QChar ch : insertion) {
            if (room >= 0 && admitted.size() >= room) {
                tellCut(m_text);
                break;
            }
            if (ch == u'\n' || ch == u'\r') ch = u' ';
            if (!filtered)
                admitted += ch;
            else if (const char16_t code = rule(ch.unicode()))
                admitted += QChar(code);
        }
        return admitted;
    }

    QString admitPasted(const QString &insertion) {
        return admit(insertion, m_pasted == Pasted::AsTyped);
    }

    bool keyPress(QObject *watched, QKeyEvent *key) {
        // A key the text part let through and ignored (Enter) travels on to its combo box or
        // date picker: it has been handled once already.
        if (key == m_passedOn) {
            m_passedOn = nullptr;
            return false;
        }
        const char16_t typed = keyCode(*key);
        if (typed == 0) {
            if (m_text && key->matches(QKeySequence::Paste)) {
                paste(QClipboard::Clipboard);
                return true;
            }
            return false;
        }
        if (typed < 32) {
            const QWidget *focusBefore = m_box->window()->focusWidget();
            const char16_t code = rule(typed);
            if (code != typed) return true;
            if (code == kPaste && m_text) {
                paste(QClipboard::Clipboard);
                return true;
            }
            // The Enter that moved the focus on is spent: it leaves no line break behind.
            if (code == kEnter && m_box->window()->focusWidget() != focusBefore) return true;
            m_passedOn = key;
            return false;
        }
        const QString admitted = admit(QString(QChar(typed)));
        if (admitted == QString(QChar(typed))) {
            m_passedOn = key;
            return false;
        }
        if (!admitted.isEmpty()) {
            QKeyEvent replacement(QEvent::KeyPress, Qt::Key(admitted.at(0).toUpper().unicode()),
                                  key->modifiers(), admitted, key->isAutoRepeat());
            replay(watched, &replacement);
        }
        return true;
    }

    bool inputMethod(QObject *watched, QInputMethodEvent *commit) {
        if (commit->commitString().isEmpty()) return false;
        if (m_text && isReadOnly(m_text)) return true;
        const QString admitted = admit(commit->commitString());
        if (admitted == commit->commitString()) return false;
        QInputMethodEvent replacement(commit->preeditString(), commit->attributes());
        replacement.setCommitString(admitted, commit->replacementStart(),
                                    commit->replacementLength());
        replay(watched, &replacement);
        return true;
    }

    bool contextMenu(QContextMenuEvent *event) {
        QMenu *menu = nullptr;
        if (auto *edit = qobject_cast<QLineEdit *>(m_text))
            menu = edit->createStandardContextMenu();
        else
            menu = qobject_cast<QPlainTextEdit *>(m_text)->createStandardContextMenu(event->pos());
        if (QAction *pasteAction = pasteActionOf(*menu)) {
            pasteAction->disconnect();
            connect(pasteAction, &QAction::triggered, this,
                    [this] { paste(QClipboard::Clipboard); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return true;
    }

    bool drop(QObject *watched, QDropEvent *event) {
        if (!event->mimeData()->hasText() || isReadOnly(m_text)) return false;
        const QString admitted = admitPasted(event->mimeData()->text());
        if (admitted == event->mimeData()->text()) return false;
        if (admitted.isEmpty()) {
            event->ignore();
            return true;
        }
        QMimeData mime;
        mime.setText(admitted);
        QDropEvent replacement(event->position(), event->possibleActions(), &mime, event->buttons(),
                               event->modifiers());
        replay(watched, &replacement);
        event->setDropAction(replacement.dropAction());
        event->setAccepted(replacement.isAccepted());
        return true;
    }

    // On desktops with a selection clipboard the middle button pastes the selection where it
    // is released.
    bool middleButtonPaste(QMouseEvent *event) {
        if (event->button() != Qt::MiddleButton ||
            !QGuiApplication::clipboard()->supportsSelection())
            return false;
        if (auto *edit = qobject_cast<QLineEdit *>(m_text)) {
            edit->deselect();
            edit->setCursorPosition(edit->cursorPositionAt(event->position().toPoint()));
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(m_text)) {
            memo->setTextCursor(memo->cursorForPosition(event->position().toPoint()));
        }
        paste(QClipboard::Selection);
        return true;
    }

    void paste(QClipboard::Mode mode) {
        const QString text = QGuiApplication::clipboard()->text(mode);
        if (text.isEmpty() || isReadOnly(m_text)) return;
        const QString admitted = admitPasted(text);
        if (!admitted.isEmpty()) insertInto(m_text, admitted);
    }

    void replay(QObject *watched, QEvent *replacement) {
        m_replaying = true;
        QCoreApplication::sendEvent(watched, replacement);
        m_replaying = false;
    }

    QWidget *m_box;
    QWidget *m_text;
    KeyPressHandler m_handler;
    Pasted m_pasted;
    bool m_replaying = false;
    const QEvent *m_passedOn = nullptr;
};

} // namespace

void onKeyPress(QWidget *widget, KeyPressHandler handler, Pasted pasted) {
    auto *filter = new KeyPressFilter(widget, std::move(handler), pasted);
    widget->installEventFilter(filter);
    // Keys can reach the edit part of a combo box or a date picker directly (it may hold the
    // focus); the composite forwards the keys it gets by a direct call, which no filter sees.
    if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractSpinBox *>(widget)) {
        if (auto *edit = widget->findChild<QLineEdit *>()) edit->installEventFilter(filter);
    }
    // Mouse, menu and drop events of a multi-line box go to its viewport.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        memo->viewport()->installEventFilter(filter);
}

} // namespace toolkit
