#pragma once

#include "books/CashSession.h"

#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;

namespace forms {

// The grid a drawer is counted in: the pieces of each note and coin of the real (txtNotes200 ...
// txtCoins005), or only the total (txtTotal), and the sum of the pieces as typed
// (lblCountSum).
class CashCount : public QWidget {
    Q_OBJECT
public:
    explicit CashCount(QWidget *parent = nullptr);

    books::cash::TypedCount typed() const;
    // The box of a field a refusal names (a face's name or "Total").
    QWidget *boxOf(const QString &field) const;
    void setLocked(bool locked);
    void clear();

private:
    void showSum();

    std::vector<QLineEdit *> m_pieces;
    QLineEdit *txtTotal;
    QLabel *lblCountSum;
};

} // namespace forms
