#include "data/RowBlockModel.h"

namespace data {

RowBlockModel::RowBlockModel(std::shared_ptr<const RowBlock> rows) : m_rows(std::move(rows)) {}

RowBlockModel::RowBlockModel(RowBlock &&rows, std::vector<CellFormatter> columns)
    : m_rows(std::make_shared<const RowBlock>(std::move(rows))), m_columns(std::move(columns)) {}

int RowBlockModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows->rowCount();
}

int RowBlockModel::columnCount(const QModelIndex &parent) const {
    if (parent.isValid()) return 0;
    return m_columns.empty() ? m_rows->columnCount() : int(m_columns.size());
}

bool RowBlockModel::showsStored(int column) const {
    return m_columns.empty() || !m_columns[size_t(column)];
}

QVariant RowBlockModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (showsStored(index.column())) return m_rows->text(index.row(), index.column());
    return m_columns[size_t(index.column())](*m_rows, index.row());
}

QVariant RowBlockModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != TextKeysRole) return QAbstractTableModel::headerData(section, orientation, role);
    // Keys that would hardly repeat are not worth making.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() ||
        !showsStored(section) || !m_rows->sharesTexts(section))
        return {};
    QList<quint64> keys(m_rows->rowCount());
    for (int r = 0; r < m_rows->rowCount(); ++r)
        keys[r] = m_rows->textId(r, section);
    return QVariant::fromValue(keys);
}

QHash<int, QByteArray> RowBlockModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(TextKeysRole, QByteArrayLiteral("textKeys"));
    return names;
}

} // namespace data
