#include "data/RowWrite.h"

#include "data/Connection.h"
#include "data/Errors.h"
#include "data/Money.h"
#include "data/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace data {

namespace {

QString refused(const Column &column, const QString &text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("O campo %1 não aceita um valor vazio.").arg(column.name);
    return QStringLiteral("O valor \"%1\" não é válido para o campo %2.").arg(text, column.name);
}

} // namespace

int columnIndex(const Table &table, const QString &column) {
    const int i = table.indexOf(column);
    if (i < 0)
        throw Error(QStringLiteral("A tabela %1 não tem o campo %2.").arg(table.name, column));
    return i;
}

QVariant storedForm(const Column &column, const QVariant &value) {
    if (value.isNull() && value.metaType() != QMetaType::fromType<QString>()) return QVariant();
    const bool isText = value.metaType() == QMetaType::fromType<QString>();
    const QString text = value.toString();
    switch (column.type) {
    case ColumnType::Text:
    case ColumnType::Code:
        column.checkLength(text);
        return text;
    case ColumnType::Money:
        if (value.metaType() == QMetaType::fromType<Money>())
            return qint64(value.value<Money>().tenThousandths());
        if (const auto m = Money::parse(text)) return qint64(m->tenThousandths());
        throw ConversionError(refused(column, text));
    case ColumnType::Date: {
        QDate date;
        if (value.metaType() == QMetaType::fromType<QDate>())
            date = value.toDate();
        else if (value.metaType() == QMetaType::fromType<QDateTime>())
            date = value.toDateTime().date();
        else if (isText) {
            date = QDate::fromString(text.trimmed(), Qt::ISODate);
            if (!date.isValid()) date = QLocale().toDate(text.trimmed(), QLocale::ShortFormat);
        }
        if (!date.isValid()) throw ConversionError(refused(column, text));
        return date.toString(Qt::ISODate);
    }
    case ColumnType::Number: {
        if (!isText && value.canConvert<double>()) return value.toDouble();
        bool ok = false;
        const double d = QLocale().toDouble(text.trimmed(), &ok);
        if (!ok) throw ConversionError(refused(column, text));
        return d;
    }
    case ColumnType::Whole:
        return value.toLongLong();
    case ColumnType::AutoNumber:
        throw ConversionError(
            QStringLiteral("O campo %1 é numerado pelo banco de dados.").arg(column.name));
    }
    return value;
}

Assignments assignments(const Table &table,
                        const std::vector<std::pair<QString, QVariant>> &values) {
    Assignments out;
    out.reserve(values.size());
    for (const auto &[column, value] : values) {
        const int i = columnIndex(table, column);
        out.emplace_back(i, storedForm(table.columns[size_t(i)], value));
    }
    return out;
}

qint64 insertRow(Connection &connection, const Table &table, const Assignments &values) {
    QStringList names, marks;
    QVariantList parameters;
    for (const auto &[index, v] : values) {
        names << table.columns[size_t(index)].name;
        marks << QStringLiteral("?");
        parameters << v;
    }
    const QString sql = names.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.name)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table.name, names.join(QStringLiteral(", ")),
                                       marks.join(QStringLiteral(", ")));
    return connection.insert(sql, parameters);
}

void updateRow(Connection &connection, const Table &table, qint64 key,
               const std::vector<QVariant> &asRead, const Assignments &values) {
    QStringList sets, checks;
    QVariantList parameters;
    for (const auto &[index, v] : values) {
        sets << QStringLiteral("%1 = ?").arg(table.columns[size_t(index)].name);
        parameters << v;
    }
    parameters << key;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        checks << connection.dialect().sameValue(table.columns[i].name);
        parameters << asRead[i];
    }
    if (connection.execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ? AND %3")
                               .arg(table.name, sets.join(QStringLiteral(", ")),
                                    checks.join(QStringLiteral(" AND "))),
                           parameters) == 0)
        throw ConflictError(QStringLiteral("O registro foi alterado por outro usuário desde que "
                                           "foi lido; nada foi gravado. Confira os dados e tente "
                                           "de novo."));
}

void deleteRow(Connection &connection, const Table &table, qint64 key) {
    if (connection.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table.name),
                           {key}) == 0)
        throw ConflictError(QStringLiteral("O registro já tinha sido excluído por outro usuário."));
}

} // namespace data
