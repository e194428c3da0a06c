#pragma once

#include "data/Connection.h"
#include "reports/ReportData.h"

#include <QString>
#include <memory>

namespace reports {

// The statement's data environment: its own connection to the program's database file and the
// grouped statement command.
class deBank {
public:
    // Created on first use; lives until the program ends.
    static deBank &instance();

    // Runs the statement for the customer code (bound as text) and opens its result: one group
    // per customer with the eight customer fields once and its ledger rows in ascending Dated.
    // A ledger row without a customer row is never part of it. The first rows are read before
    // it returns, the rest in the background (until the result is closed and no preview shows
    // it).
    void cmdStatement_Grouping(const QString &strCustomer);

    bool isStatementOpen() const { return bool(m_rscmdStatement_Grouping); }
    void closeStatement() { m_rscmdStatement_Grouping.reset(); }
    // The result of the last run; null while closed.
    std::shared_ptr<ReportData> rscmdStatement_Grouping() const {
        return m_rscmdStatement_Grouping;
    }

    // The connection, opened on first use on the main connection's file (Mdl::DatabasePath()).
    data::Connection &cnBank();

private:
    deBank() = default;

    std::shared_ptr<data::Connection> m_cnBank;
    std::shared_ptr<ReportData> m_rscmdStatement_Grouping;
};

} // namespace reports
