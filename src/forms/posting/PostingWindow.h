#pragma once

#include "books/Posting.h"
#include "forms/entry/FieldOps.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace toolkit {
class ComboBox;
class DatePicker;
} // namespace toolkit

namespace posting {

// What the deposit and withdrawal windows share: the voucher's code, date, customer, account,
// description and amount, the customer look-up, the numbering, the checks and the save.
class PostingWindow : public QWidget {
    Q_OBJECT
public:
    // The window's load handler: opens the database, lists the customer codes, dates today.
    // Throws data::Error when the database cannot be read; the frame then drops the window.
    void Form_Load();

protected:
    // The words and names that differ between the twins.
    struct Wording {
        QString customerLabel;
        QString accountLabel;
        QString amountLabel;
        QString amountName;
        QString newVoucherCaption;
        QString newVoucherName;
        QString saveCaption;
    };
    // One emptiness check of a save: the text tested, its message, where the focus goes.
    struct Required {
        QString text;
        QString message;
        QWidget *focus;
    };

    PostingWindow(books::Kind kind, const Wording &wording, QWidget *parent);

    QLineEdit *amountBox() const { return m_amount; }
    // The amount's key rule: FilterNumericKey, and the installation's optional cents rule.
    void filterAmountKey(char16_t &keyAscii) const;
    QPushButton *newVoucherButton() const { return m_newVoucher; }
    // The grid of field rows; the windows add their own rows below the amount.
    QGridLayout *fieldGrid() const { return m_grid; }
    QLabel *addFieldLabel(int index, const QString &caption);
    void setTabOrder(const std::vector<QWidget *> &order);
    // Runs handler when the focus leaves control for another control of this window.
    void onLostFocus(QWidget *control, std::function<void()> handler);

    // "&Deposito" / "Sa&que": a new, empty voucher with the next code; Salvar becomes live,
    // Imprimir waits for its save.
    void startVoucher();
    void GenerateNewTransactCode();
    // Shows the message of the first empty text and moves the focus; true when none is empty.
    bool allFilled(const std::vector<Required> &checks);
    // Posts the voucher with the shared fields as typed (the window sets only its own): a
    // refusal is shown and focuses its field, a stored posting shows the new balance, disables
    // Salvar, enables Imprimir for its receipt and moves the focus to the new-voucher button.
    void save(books::Voucher voucher);

    QLineEdit *txtTransactionID;
    toolkit::DatePicker *txtDated;
    toolkit::ComboBox *cboCustomerNo;
    QLabel *lblBalance;
    QLineEdit *txtAccountNo;
    QPlainTextEdit *txtNarration;
    QPushButton *cmdSave;
    QPushButton *cmdCancel;
    QPushButton *cmdPrint;
    QPushButton *cmdQuit;
    std::map<int, QLabel *> lblFieldLabel;

private slots:
    void cboCustomerNo_Click();
    void cboCustomerNo_KeyPress(char16_t &keyAscii);
    void txtAccountNo_Change();
    void txtNarration_KeyPress(char16_t &keyAscii);
    void cmdPrint_Click();
    void cmdQuit_Click();

private:
    void lookUpCustomer();

    books::Kind m_kind;
    Mdl::EntryRules m_entryRules;
    QLineEdit *m_amount;
    QPushButton *m_newVoucher;
    QGridLayout *m_grid;
    QString m_posted; // the code of the voucher this window saved last: Imprimir's receipt
};

} // namespace posting
