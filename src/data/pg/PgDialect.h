#pragma once

#include "data/Dialect.h"

namespace data {

// PostgreSQL's SQL: columns of the server's own types, a rowid given by an identity, and history
// triggers that take the window and action from the write transaction's own setting
// (pg::kServerContext) and who from the session's role, so that no two clerks' transactions
// see each other's; the history is sealed by the server's own function (pg::kServerSeal),
// just after each commit.
class PgDialect : public Dialect {
public:
    QString columnSql(const Column &column) const override;
    QString rowidSql() const override;
    QString tableNamesSql() const override;
    QString indexNamesSql() const override;
    QString triggerNamesSql() const override;
    QString functionNamesSql() const override;
    QString columnNamesSql() const override;
    QString dropTriggerSql(const QString &name, const QString &table) const override;
    bool updateWritesEveryIndex() const override { return true; }

    QString sameValue(const QString &column) const override;
    QString differs() const override;
    QString lastRowid(const QString &table) const override;
    QString notWhole(const QString &column) const override;
    QString digitsOnly(const QString &column) const override;
    QString lockingClause() const override;

    const HistoryContext &historyContext() const override;
    QString rowJson(const Table &table, const QString &row) const override;
    QStringList historyTablesSql() const override { return {}; }
    QStringList historyPartNames() const override;
    void makeHistoryTriggers(Connection &connection,
                             const std::vector<Trigger> &triggers) const override;
    bool othersRoutines(Connection &connection,
                        const std::vector<Trigger> &triggers) const override;
    void lockForUpgrade(Connection &connection) const override;
    QString who(Connection &connection) const override;
    std::vector<std::pair<QString, QVariantList>>
    contextStatements(const WriteContext &context) const override;
    QString contextClearing() const override { return {}; }
    bool sealsAfterCommit() const override { return true; }
};

} // namespace data
