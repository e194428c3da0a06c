#pragma once

#include "forms/customers/frmCustomers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QtTest>
#include <memory>

class TestDatabase;

namespace toolkit {
class ComboBox;
class MaskedEdit;
} // namespace toolkit

// The customer window, loaded and shown offscreen on the test database, found by control names.
class CustomersWindow {
public:
    CustomersWindow();
    ~CustomersWindow();

    frmCustomers &window() { return *m_window; }
    // Closes the window (its unload runs) and forgets it.
    void close();

    template <typename T = QWidget> T *get(const char *name) const {
        T *w = m_window->findChild<T *>(QLatin1String(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    QLineEdit *box(const char *name) const { return get<QLineEdit>(name); }
    toolkit::ComboBox *combo(const char *name) const;
    toolkit::MaskedEdit *masked(const char *name) const;
    QString text(const char *name) const;
    // The control that holds the window's keyboard focus (a combo for its text part).
    QString focusName() const;
    QString status() const { return get<QLabel>("lblStatus")->text(); }
    void click(const char *button) const;
    bool enabled(const char *control) const { return get(control)->isEnabled(); }
    // The enabled command buttons, in the order Novo, Salvar, Cancelar, Editar, Deletar, Sair.
    QString buttons() const;
    // Picks an entry of a combo box's list as the user does.
    void pick(const char *combo, const QString &entry) const;
    // Fills every field with a complete customer (the window must be adding or editing).
    void fillValid(const QString &opening = QStringLiteral("1500"),
                   const QString &accountType = QStringLiteral("Corrente")) const;

private:
    std::unique_ptr<frmCustomers> m_window;
};

// Types a text, accented letters included, into the widget with the keyboard focus rules.
void typeText(QWidget *widget, const QString &text);
