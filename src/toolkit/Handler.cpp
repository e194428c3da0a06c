#include "toolkit/Handler.h"

#include "toolkit/CurrentAction.h"
#include "toolkit/MsgBox.h"

#include <QAction>
#include <QWidget>
#include <exception>
#include <optional>

namespace toolkit {

namespace {

// The nearest widget, from the object up, that is a window: named as its class.
QString windowOf(const QObject *object) {
    for (; object; object = object->parent())
        if (object->isWidgetType() && object->objectName() == object->metaObject()->className())
            return object->objectName();
    return {};
}

Action actionOf(const QObject *sender, const QObject *context) {
    QString window = windowOf(context);
    if (window.isEmpty()) window = windowOf(sender);
    QString action = sender->objectName();
    if (const auto *item = qobject_cast<const QAction *>(sender); item && action.isEmpty())
        action = item->text().remove(u'&');
    return {window, action};
}

} // namespace

bool runHandler(const std::function<void()> &body, const QObject *sender, const QObject *context) {
    std::optional<ActionScope> scope;
    if (sender) scope.emplace(actionOf(sender, context));
    try {
        body();
        return true;
    } catch (const EntryRefused &refused) {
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
