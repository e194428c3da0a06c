#pragma once

#include "data/Dialect.h"

namespace data {

// SQLite's SQL: typed columns checked by typeof(), the rowid of its own, and history triggers
// that read the window and action from the context table the program fills in each write
// transaction (and find it empty when another program writes); the seal is the program's own,
// just before each commit (data::history::seal).
class SqliteDialect : public Dialect {
public:
    QString columnSql(const Column &column) const override;
    QString rowidSql() const override { return {}; }
    QString tableNamesSql() const override;
    QString indexNamesSql() const override;
    QString triggerNamesSql() const override;
    QString functionNamesSql() const override { return {}; }
    QString columnNamesSql() const override;
    QString dropTriggerSql(const QString &name, const QString &table) const override;
    bool updateWritesEveryIndex() const override { return false; }

    QString sameValue(const QString &column) const override;
    QString differs() const override;
    QString lastRowid(const QString &table) const override;
    QString notWhole(const QString &column) const override;
    QString digitsOnly(const QString &column) const override;
    QString lockingClause() const override { return {}; }

    const HistoryContext &historyContext() const override;
    QString rowJson(const Table &table, const QString &row) const override;
    QStringList historyTablesSql() const override;
    QStringList historyPartNames() const override;
    void makeHistoryTriggers(Connection &connection,
                             const std::vector<Trigger> &triggers) const override;
    bool othersRoutines(Connection &, const std::vector<Trigger> &) const override { return false; }
    void lockForUpgrade(Connection &) const override {}
    QString who(Connection &connection) const override;
    std::vector<std::pair<QString, QVariantList>>
    contextStatements(const WriteContext &context) const override;
    QString contextClearing() const override;
    bool sealsAfterCommit() const override { return false; }
};

} // namespace data
