#pragma once

#include "data/RowBlock.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <vector>

namespace data {

// Rows read in bulk, read-only, for Qt's item views: a cell's text is made only when it is asked
// for (shown, searched or sorted), so a view over a million rows holds little more than the rows.
class RowBlockModel : public QAbstractTableModel {
public:
    // The text of one cell of a row.
    using CellFormatter = std::function<QString(const RowBlock &rows, int row)>;

    // The block's own columns, each cell as its stored text.
    explicit RowBlockModel(std::shared_ptr<const RowBlock> rows);
    // One column per formatter.
    RowBlockModel(RowBlock &&rows, std::vector<CellFormatter> columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // The cell's text for the display and edit roles.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const RowBlock> m_rows;
    std::vector<CellFormatter> m_columns; // empty: the block's own columns
};

} // namespace data
