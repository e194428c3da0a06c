#include "toolkit/ComboBox.h"

#include <QAbstractListModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace toolkit {

// The list's entries: texts, or one column of another model, its texts asked for when needed.
class ComboBox::Entries : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void set(const QStringList &texts) {
        beginResetModel();
        m_rows.reset();
        m_texts = texts;
        endResetModel();
    }
    void set(std::shared_ptr<const QAbstractItemModel> rows, int column) {
        beginResetModel();
        m_texts.clear();
        m_rows = std::move(rows);
        m_column = column;
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override {
        if (parent.isValid()) return 0;
        return m_rows ? m_rows->rowCount() : int(m_texts.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        return m_rows ? m_rows->index(index.row(), m_column).data(role)
                      : QVariant(m_texts.at(index.row()));
    }

private:
    QStringList m_texts;
    std::shared_ptr<const QAbstractItemModel> m_rows;
    int m_column = 0;
};

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent), m_entries(new Entries(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setCompleter(nullptr);
    // Sizing to the contents would measure every entry.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setModel(m_entries);
    if (auto *list = qobject_cast<QListView *>(view())) list->setUniformItemSizes(true);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] {
        if (!m_notAPick) emit Click();
    });
}

QString ComboBox::text() const {
    return lineEdit()->text();
}

void ComboBox::setText(const QString &text) {
    QSignalBlocker block(this);
    lineEdit()->setText(text);
}

template <typename Replace> void ComboBox::replaceEntries(Replace replace) {
    const QString kept = text();
    QSignalBlocker block(this);
    replace();
    setCurrentIndex(-1);
    lineEdit()->setText(kept);
}

void ComboBox::setItems(const QStringList &items) {
    replaceEntries([&] { m_entries->set(items); });
}

void ComboBox::setItems(std::shared_ptr<const QAbstractItemModel> rows, int column) {
    replaceEntries([&] { m_entries->set(std::move(rows), column); });
}

void ComboBox::setLocked(bool locked) {
    m_locked = locked;
    lineEdit()->setReadOnly(locked);
}

bool ComboBox::isLocked() const {
    return m_locked;
}

void ComboBox::showPopup() {
    if (m_locked) return;
    QComboBox::showPopup();
}

bool ComboBox::isListKey(const QKeyEvent &event) {
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool ComboBox::isEnterKey(const QKeyEvent &event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

template <typename Body> void ComboBox::notAPick(Body body) {
    const bool outer = m_notAPick;
    m_notAPick = true;
    body();
    m_notAPick = outer;
}

void ComboBox::keyPressEvent(QKeyEvent *event) {
    if (m_locked && isListKey(*event)) {
        event->accept();
        return;
    }
    if (isEnterKey(*event)) {
        notAPick([&] { QComboBox::keyPressEvent(event); });
        return;
    }
    const bool step = (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) &&
                      !(event->modifiers() & Qt::AltModifier);
    if (step && count() > 0 && findText(text(), Qt::MatchExactly) < 0) {
        // The text names no entry (emptied for a new record): Qt would step from the entry
        // picked before, or from none at all; the arrow starts at either end of the list.
        const int to = event->key() == Qt::Key_Down ? 0 : count() - 1;
        setCurrentIndex(to);
        emit activated(to);
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void ComboBox::focusOutEvent(QFocusEvent *event) {
    notAPick([&] { QComboBox::focusOutEvent(event); });
}

void ComboBox::wheelEvent(QWheelEvent *event) {
    if (m_locked) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event) {
    // Qt takes the text part's editing-finished (Enter, or the focus leaving it, to another
    // control or to the opening list) for a pick when the text equals an entry: it is none.
    const bool finishesEditing =
        event->type() == QEvent::FocusOut ||
        (event->type() == QEvent::KeyPress && isEnterKey(static_cast<QKeyEvent &>(*event)));
    if (watched == lineEdit() && finishesEditing) {
        bool handled = false;
        notAPick(
            [&] { handled = QComboBox::eventFilter(watched, event) || lineEdit()->event(event); });
        return handled;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace toolkit
