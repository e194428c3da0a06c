#pragma once

#include "books/AccountTypeStore.h"
#include "data/Mdl.h"
#include "data/Money.h"
#include "forms/entry/Bindings.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The register of account types: browses tblAccTypes through Mdl::rsAccTypes, adds a type or
// edits the shown one.
class frmAccTypes : public QWidget {
    Q_OBJECT
public:
    explicit frmAccTypes(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();

private slots:
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdCancel_Click();
    void cmdSave_Click();
    void cmdQuit_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();

private:
    enum class State { Opened, Browsing, Adding, Editing };

    void buildControls();
    void connectHandlers();

    // One function per window state: all command buttons, navigation and field locks.
    void showOpened();
    void showBrowsing();
    void showAdding();
    void showEditing();
    void setCommands(bool add, bool save, bool cancel, bool edit, bool quit);

    void DisplayaccTypes(const Mdl::CursorPtr &rs);
    bool GenerateNewAccountCode();
    QString statusText() const;
    void navigate(void (*move)(const Mdl::CursorPtr &));
    void standOnShownRow();

    // Save checks: each refusal shows its message, focuses the box and gives no value.
    bool codeIsFree();
    std::optional<double> readInterestRate();
    std::optional<data::Money> readMinBalance();
    void refuse(QLineEdit *box, const QString &message);
    void writeRow(double interestRate, data::Money minBalance);

    using Binding = forms::Binding<books::AccountTypeFields>;
    // The type's columns and the boxes that show them, top to bottom.
    std::array<Binding, 5> m_bindings{};

    State m_state = State::Opened;
    data::Cursor::Held m_shown; // the row on screen, as read

    std::array<QLabel *, 5> lblFieldLabel{};
    QLineEdit *txtAccountID = nullptr;
    QLineEdit *txtAccountName = nullptr;
    QLineEdit *txtDescription = nullptr;
    QLineEdit *txtInterestRate = nullptr;
    QLineEdit *txtMinBalance = nullptr;
    QFrame *fraCommands = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdEdit = nullptr;
    QPushButton *cmdQuit = nullptr;
    QPushButton *cmdFirst = nullptr;
    QPushButton *cmdPrevious = nullptr;
    QPushButton *cmdNext = nullptr;
    QPushButton *cmdLast = nullptr;
    QLabel *lblStatus = nullptr;
};
