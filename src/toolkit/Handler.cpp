/*
 * Runs handler bodies, turns what they throw into warnings, and names each one's window and
 * control for an optional scope. runHandler gets that scope through scopeOf before the body starts
 * and holds it past the catch blocks, so the warnings still show inside it.
 */
#include "toolkit/Handler.h"

#include "toolkit/MsgBox.h"

#include <QAction>
#include <QWidget>
#include <exception>
#include <memory>

namespace toolkit {

namespace {

HandlerScope g_scope;

// The nearest widget, from the object up, that is a window: named as its class.
QString windowOf(const QObject *object) {
    for (; object; object = object->parent())
        if (object->isWidgetType() && object->objectName() == object->metaObject()->className())
            return object->objectName();
    return {};
}

// The handler's scope for the control's action in its window.
std::shared_ptr<void> scopeOf(const QObject *sender, const QObject *context) {
    QString window = windowOf(context);
    if (window.isEmpty()) window = windowOf(sender);
    QString action = sender->objectName();
    // A menu command without an object name goes by its caption, less the mnemonic mark: "&Save"
    // gives "Save".
    if (const auto *item = qobject_cast<const QAction *>(sender); item && action.isEmpty())
        action = item->text().remove(u'&');
    return g_scope(window, action);
}

} // namespace

void setHandlerScope(HandlerScope scope) {
    g_scope = std::move(scope);
}

bool runHandler(const std::function<void()> &body, const QObject *sender, const QObject *context) {
    const std::shared_ptr<void> scope = sender && g_scope ? scopeOf(sender, context) : nullptr;
    try {
        body();
        return true;
    } catch (const EntryRefused &refused) {
        // Caught ahead of std::exception, its base, or the focus would never move. box() is null
        // if the widget has been destroyed.
        MsgBox(QString::fromUtf8(refused.what()), MsgIcon::Warning);
        if (refused.box()) refused.box()->setFocus();
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), MsgIcon::Warning);
    } catch (...) {
        MsgBox(QStringLiteral("Ocorreu um erro inesperado."), MsgIcon::Warning);
    }
    return false;
}

} // namespace toolkit
