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

QVariant RowBlockModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    if (m_columns.empty()) return m_rows->text(index.row(), index.column());
    return m_columns[size_t(index.column())](*m_rows, index.row());
}

} // namespace data
