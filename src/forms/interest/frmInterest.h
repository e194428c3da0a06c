#pragma once

#include "books/Interest.h"

#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace toolkit {
class DatePicker;
class ListView;
} // namespace toolkit

// An interest run: the period, the posting date and the account types' yearly rates; "Calcular"
// lists what each customer earns, "Lançar" credits it as deposits in one transaction. A run
// already made can be taken back whole ("Estornar") or its list shown again ("Ver"); the list
// shown prints as a report ("Relatório"). Nothing is written before "Lançar" or "Estornar".
class frmInterest : public QWidget {
    Q_OBJECT
public:
    explicit frmInterest(QWidget *parent = nullptr);

    void Form_Load();

private slots:
    void cmdCalculate_Click();
    void cmdPost_Click();
    void cmdReverse_Click();
    void cmdShowRun_Click();
    void cmdReport_Click();

private:
    // Every run made, newest first, in cboRuns.
    void listRuns();
    // A past run's list in lvwInterest, for its report.
    void showListing(books::InterestListing listing);

    toolkit::DatePicker *dtpFrom;
    toolkit::DatePicker *dtpTo;
    toolkit::DatePicker *dtpPosted;
    toolkit::ListView *lvwAccTypes;
    QLabel *lblRule;
    QPushButton *cmdCalculate;
    toolkit::ListView *lvwInterest;
    QLabel *lblTotal;
    QPushButton *cmdReport;
    QPushButton *cmdPost;
    QComboBox *cboRuns;
    QPushButton *cmdShowRun;
    QPushButton *cmdReverse;
    QPushButton *cmdClose;
    std::vector<books::InterestRunSummary> m_runs;
    std::pair<data::Money, int> m_listed;            // the total and customers "Calcular" listed
    std::optional<books::InterestListing> m_listing; // the list shown, for its report
};
