#pragma once

#include "data/Connection.h"
#include "reports/ReportData.h"

#include <QString>
#include <memory>

namespace reports {

// The statement's data environment: the grouped statement command and its last result.
class deBank {
public:
    // Created on first use; lives until the program ends.
    static deBank &instance();

    // Runs the statement for the customer code (bound as text) on the connection's database,
    // read on a connection of its own, and opens its result: one group per customer with the
    // eight customer fields once and its ledger rows in ascending Dated. A ledger row without a
    // customer row is never part of it. The first rows are read before
    // it returns, the rest in the background (until the result is closed and no preview shows
    // it).
    void cmdStatement_Grouping(data::Connection &connection, const QString &strCustomer);

    bool isStatementOpen() const { return bool(m_rscmdStatement_Grouping); }
    void closeStatement() { m_rscmdStatement_Grouping.reset(); }
    // The result of the last run; null while closed.
    std::shared_ptr<ReportData> rscmdStatement_Grouping() const {
        return m_rscmdStatement_Grouping;
    }

private:
    deBank() = default;

    std::shared_ptr<ReportData> m_rscmdStatement_Grouping;
};

} // namespace reports
