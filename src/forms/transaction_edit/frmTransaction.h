#pragma once

#include "data/Mdl.h"
#include "data/Money.h"

#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace toolkit {
class DatePicker;
}

// The correction of one ledger row: shows every field of the row and writes them back.
class frmTransaction : public QWidget {
    Q_OBJECT
public:
    explicit frmTransaction(QWidget *parent = nullptr);
    // The window's load handler: runs once, when the window is first shown.
    void Form_Load();

    // Fills the fields from the ledger row with that code; they stay as they were when no row
    // has it.
    void DisplayTransaction(const QString &code);

signals:
    // A correction was written.
    void Saved();

private slots:
    void cmdSave_Click();
    void cmdClose_Click();

private:
    // The amount typed in the box, or a message naming the field (focus on it) and no value.
    std::optional<data::Money> typedAmount(QLineEdit *box, const QString &caption);
    void refuse(QWidget *box, const QString &message);
    // The control of a column named by a refusal.
    QWidget *boxOf(const QString &column) const;

    QLabel *lblFieldLabel[10];
    QLineEdit *txtCustomerID;
    QLineEdit *txtCode;
    QLineEdit *txtAccountNo;
    QPlainTextEdit *txtNarration;
    QLineEdit *txtCheckNo;
    toolkit::DatePicker *txtDated;
    QLineEdit *txtDebit;
    QLineEdit *txtCredit;
    QLineEdit *txtBalance;
    QLineEdit *txtMode;
    QLabel *Label1;
    QPushButton *cmdSave;
    QPushButton *cmdClose;

    // The row on show, read when shown: a save of that row is refused when someone else changed
    // it since.
    Mdl::CursorPtr m_shown;
    qint64 m_shownCode = -1;
};
