#include "toolkit/Handler.h"

#include "toolkit/MsgBox.h"

#include <exception>

namespace toolkit {

bool runHandler(const std::function<void()> &body) {
    try {
        body();
        return true;
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), MsgIcon::Warning);
    } catch (...) {
        MsgBox(QStringLiteral("Ocorreu um erro inesperado."), MsgIcon::Warning);
    }
    return false;
}

} // namespace toolkit
