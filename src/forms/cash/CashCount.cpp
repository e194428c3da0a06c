/*
 * Builds a grid with one box for each face of the real plus a box for the total, and hands the
 * typed texts over unread. Reading them is left to books::cash::readCount(), which showSum() also
 * calls after each change to keep the running sum. The boxes stand in m_pieces in the order of
 * books::cash::faces(), and typed() and boxOf() depend on that.
 */
#include "forms/cash/CashCount.h"

#include "toolkit/KeyPress.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace forms {

CashCount::CashCount(QWidget *parent)
    : QWidget(parent), txtTotal(new QLineEdit), lblCountSum(new QLabel) {
    setObjectName(QStringLiteral("CashCount"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto &faces = books::cash::faces();
    // Rounded up so that an odd number of faces still fits in two blocks of caption and box. With
    // 13 faces there are 7 rows, and the face at index 8 goes to row 1, column 2.
    const int rows = int(faces.size() + 1) / 2;
    for (size_t i = 0; i < faces.size(); ++i) {
        auto *box = new QLineEdit;
        box->setObjectName(QStringLiteral("txt") + faces[i].name);
        box->setMaxLength(9);
        box->setAlignment(Qt::AlignRight);
        toolkit::onKeyPress(box, [](char16_t &k) {
            if (k != 8 && (k < u'0' || k > u'9')) k = 0;
        });
        connect(box, &QLineEdit::textChanged, this, [this] { showSum(); });
        const int row = int(i) % rows, column = int(i) / rows * 2;
        grid->addWidget(new QLabel(faces[i].caption + QLatin1Char(':')), row, column,
                        Qt::AlignRight);
        grid->addWidget(box, row, column + 1);
        m_pieces.push_back(box);
    }
    txtTotal->setObjectName(QStringLiteral("txtTotal"));
    txtTotal->setAlignment(Qt::AlignRight);
    lblCountSum->setObjectName(QStringLiteral("lblCountSum"));
    grid->addWidget(new QLabel(QStringLiteral("Total:")), rows, 0, Qt::AlignRight);
    grid->addWidget(txtTotal, rows, 1);
    grid->addWidget(lblCountSum, rows, 2, 1, 2);
    for (size_t i = 1; i < m_pieces.size(); ++i)
        setTabOrder(m_pieces[i - 1], m_pieces[i]);
    setTabOrder(m_pieces.back(), txtTotal);
    // Focus given to the grid as a whole lands in the first box. This and back() above need at
    // least one face.
    setFocusProxy(m_pieces.front());
}

books::cash::TypedCount CashCount::typed() const {
    books::cash::TypedCount count;
    for (const QLineEdit *box : m_pieces)
        count.pieces.push_back(box->text());
    count.total = txtTotal->text();
    return count;
}

// A name that matches no face, "Total" among them, gives the total box, so the caller gets a
// widget to focus for whatever field a refusal names.
QWidget *CashCount::boxOf(const QString &field) const {
    const auto &faces = books::cash::faces();
    for (size_t i = 0; i < faces.size(); ++i)
        if (faces[i].name == field) return m_pieces[i];
    return txtTotal;
}

void CashCount::setLocked(bool locked) {
    for (QLineEdit *box : m_pieces)
        box->setReadOnly(locked);
    txtTotal->setReadOnly(locked);
}

// The sum label needs no line here: a box that loses its text emits textChanged, which runs
// showSum().
void CashCount::clear() {
    for (QLineEdit *box : m_pieces)
        box->clear();
    txtTotal->clear();
}

// The pieces' sum as they stand, or nothing while one is not a number.
void CashCount::showSum() {
    books::cash::TypedCount count = typed();
    // Emptied only in the local copy, so that what stands in the total box does not enter the sum
    // of the pieces.
    count.total.clear();
    try {
        lblCountSum->setText(QStringLiteral("Cédulas e moedas: R$ ") +
                             books::cash::readCount(count).total.toString());
    } catch (const books::Refusal &) {
        lblCountSum->clear();
    }
}

} // namespace forms
