#pragma once

#include "books/CustomerStore.h"
#include "data/Cursor.h"
#include "forms/entry/Bindings.h"
#include "forms/entry/FieldOps.h"

#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace toolkit {
class ComboBox;
class DatePicker;
class MaskedEdit;
} // namespace toolkit

namespace books {
struct AccountType;
}

namespace data {
class Money;
}

// The customer register: shows one customer at a time, the current row of Mdl::rsCustomers,
// and adds, edits and deletes customers with their accounts.
class frmCustomers : public QWidget {
    Q_OBJECT
public:
    explicit frmCustomers(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void Form_Unload();

    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdCancel_Click();
    void cmdSave_Click();
    void cmdDelete_Click();
    void cmdQuit_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void cboAccType_Click();

    void txtFirstName_KeyPress(char16_t &keyAscii);
    void txtLastName_KeyPress(char16_t &keyAscii);
    void cboContactTitle_KeyPress(char16_t &keyAscii);
    void txtIDNO_KeyPress(char16_t &keyAscii);
    void cboAccType_KeyPress(char16_t &keyAscii);
    void txtAccountNo_KeyPress(char16_t &keyAscii);
    void txtOpeningBal_KeyPress(char16_t &keyAscii);
    void txtAddress_KeyPress(char16_t &keyAscii);
    void txtPostalCode_KeyPress(char16_t &keyAscii);
    void txtLocation_KeyPress(char16_t &keyAscii);
    void txtPhoneNo_KeyPress(char16_t &keyAscii);
    void txtMobileNo_KeyPress(char16_t &keyAscii);
    void txtEmail_KeyPress(char16_t &keyAscii);
    void txtDateJoined_KeyPress(char16_t &keyAscii);
    void txtIDNO_Change();
    void txtPostalCode_Change();
    void txtPhoneNo_GotFocus();
    void txtMobileNo_GotFocus();

private:
    enum class Mode { Browse, Adding, Editing };
    using CursorPtr = std::shared_ptr<data::Cursor>;

    // Shows the cursor's current row through the bindings; a null column or a value its control
    // refuses leaves that control as it was.
    void DisplayCustomers(const CursorPtr &cursor);
    // The next customer code, or none when it cannot be formed. Leaves rsCustomers on its
    // last row.
    std::optional<QString> GenerateNewCustomerCode();

    void buildLayout();
    void connectHandlers();

    // The three window states: every button and every field lock.
    void setBrowseState(bool editEnabled, bool deleteEnabled);
    void setAddingState();
    void setEditingState();
    void setButtons(bool add, bool save, bool del, bool cancel, bool edit, bool quit);

    void setStatus();
    // Puts rsCustomers back on the customer shown; false when none is shown or it is gone.
    bool locateShown();
    void navigate(void (*move)(const CursorPtr &));
    // Runs the save's checks in order; no value when one stopped it.
    std::optional<books::CustomerFields> checkedFields();
    // The registered account type the box names (in any case, with or without accents) and its
    // minimum, read now; no value (and the clerk told) when the type is not registered or has
    // no minimum.
    std::optional<books::AccountType> typedAccountType();
    // The minimum balance is an account-opening rule: a new customer meets it, and an edit only
    // when it changes the account type or the opening balance.
    bool opensAccount(data::Money opening);
    // Reads the customers again after a save that wrote nothing; redisplay shows the edited row
    // as it is stored now.
    void showStoredRow(bool redisplay);

    using Binding = forms::Binding<books::CustomerFields>;
    // The customer's columns and their controls, in the order they are shown.
    std::array<Binding, 15> m_bindings{};

    Mode m_mode = Mode::Browse;
    Mdl::EntryRules m_entryRules;
    data::Cursor::Held m_shown; // the customer on screen, as read

    std::array<QLabel *, 15> lblFieldLabel{};
    QLabel *Label1;
    QLineEdit *txtCustomerID;
    QLineEdit *txtFirstName;
    QLineEdit *txtLastName;
    toolkit::ComboBox *cboContactTitle;
    QLineEdit *txtIDNO;
    toolkit::DatePicker *txtDateJoined;
    toolkit::ComboBox *cboAccType;
    QLabel *lblMin;
    QLineEdit *txtAccountNo;
    QLineEdit *txtOpeningBal;
    QLineEdit *txtAddress;
    QLineEdit *txtPostalCode;
    QLineEdit *txtLocation;
    toolkit::MaskedEdit *txtPhoneNo;
    toolkit::MaskedEdit *txtMobileNo;
    QLineEdit *txtEmail;
    QPushButton *cmdAdd;
    QPushButton *cmdSave;
    QPushButton *cmdCancel;
    QPushButton *cmdEdit;
    QPushButton *cmdDelete;
    QPushButton *cmdQuit;
    QToolButton *cmdFirst;
    QToolButton *cmdPrevious;
    QToolButton *cmdNext;
    QToolButton *cmdLast;
    QLabel *lblStatus;
};
