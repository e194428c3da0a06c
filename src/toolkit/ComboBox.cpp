#include "toolkit/ComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QWheelEvent>

namespace toolkit {

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent), m_items(new QStringListModel(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    setCompleter(nullptr);
    // Sizing to the contents would measure every entry.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setModel(m_items);
    if (auto *list = qobject_cast<QListView *>(view())) list->setUniformItemSizes(true);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] {
        if (!m_inEnter) emit Click();
    });
}

QString ComboBox::text() const {
    return lineEdit()->text();
}

void ComboBox::setText(const QString &text) {
    QSignalBlocker block(this);
    lineEdit()->setText(text);
}

void ComboBox::setItems(const QStringList &items) {
    const QString kept = text();
    QSignalBlocker block(this);
    m_items->setStringList(items);
    setCurrentIndex(-1);
    lineEdit()->setText(kept);
}

void ComboBox::addListItem(const QString &item) {
    const QString kept = text();
    const bool noEntryChosen = currentIndex() < 0;
    QSignalBlocker block(this);
    const int row = m_items->rowCount();
    m_items->insertRows(row, 1);
    m_items->setData(m_items->index(row), item);
    if (noEntryChosen) {
        // The first entry would otherwise become the current one and replace the text.
        setCurrentIndex(-1);
        lineEdit()->setText(kept);
    }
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

void ComboBox::keyPressEvent(QKeyEvent *event) {
    if (m_locked && isListKey(*event)) {
        event->accept();
        return;
    }
    const bool enter = isEnterKey(*event);
    m_inEnter = m_inEnter || enter;
    QComboBox::keyPressEvent(event);
    if (enter) m_inEnter = false;
}

void ComboBox::wheelEvent(QWheelEvent *event) {
    if (m_locked) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event) {
    // Enter typed straight into the text part must not count as a pick either.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        isEnterKey(static_cast<QKeyEvent &>(*event))) {
        m_inEnter = true;
        const bool handled = lineEdit()->event(event);
        m_inEnter = false;
        return handled;
    }
    return QComboBox::eventFilter(watched, event);
}

} // namespace toolkit
