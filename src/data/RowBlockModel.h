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

    // Named "textKeys": asked of a column's header, a QList<quint64> with a key per row, equal
    // keys only for equal texts (0: none), so that a view ranking the column's texts reads each
    // repeated text once. Given for the columns shown as stored whose repeated texts the block
    // holds once.
    static constexpr int TextKeysRole = Qt::UserRole;

    // The block's own columns, each cell as its stored text.
    explicit RowBlockModel(std::shared_ptr<const RowBlock> rows);
    // One column per formatter; an empty one shows the block's column of the same place as
    // stored.
    RowBlockModel(RowBlock &&rows, std::vector<CellFormatter> columns);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // The cell's text for the display and edit roles.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool showsStored(int column) const;

    std::shared_ptr<const RowBlock> m_rows;
    std::vector<CellFormatter> m_columns; // empty: the block's own columns
};

} // namespace data
