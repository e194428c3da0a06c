#pragma once

#include "transfer/RowSource.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

// The team's real Jet/Access file of that name (never to be changed).
QString jetFixture(const QString &name);
// A writable copy of the fixture in the folder, under its own name or the one given.
QString copyJetFixture(const QString &name, const QString &folder, const QString &as = QString());
// The bytes of a file that no connection of this process has open (a Jet file, a CSV file).
QByteArray fileBytes(const QString &path);

// Another source's tables presented as the six tables of the bank: each table of the bank read
// from a table of the source, its columns from the source's columns named in the map; a column
// without a source column has no value, a table without a source table no row.
class RenamedSource : public transfer::RowSource {
public:
    struct From {
        QString table;
        QMap<QString, QString> columns; // bank column -> source column
    };
    RenamedSource(std::unique_ptr<transfer::RowSource> inner, QMap<QString, From> tables);

    QString description() const override { return m_inner->description(); }
    QStringList tableNames() override;
    QStringList columnNames(const QString &table) override;
    void readRows(const QString &table,
                  const std::function<void(const std::vector<transfer::Value> &)> &row) override;

private:
    std::unique_ptr<transfer::RowSource> m_inner;
    QMap<QString, From> m_tables;
};

// nwind.mdb's Orders as deposits and its Employees as customers, read through JetSource.
std::unique_ptr<transfer::RowSource> nwindAsBank(const QString &path);

// Every row of the six tables, each value with its storage type (SQLite's quote()), in stored
// order: two banks with the same dump hold the same books.
QStringList bankDump(const QString &path);
