#include "toolkit/ComboBox.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace toolkit {

// The list's entries: texts, one column of another model, its texts asked for when needed, or
// pages of entries read as the list is scrolled.
class ComboBox::Entries : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void set(const QStringList &texts) {
        beginResetModel();
        clear();
        m_texts = texts;
        endResetModel();
    }
    void set(std::shared_ptr<const QAbstractItemModel> rows, int column) {
        beginResetModel();
        clear();
        m_rows = std::move(rows);
        m_column = column;
        endResetModel();
    }
    // The first page of the entries that begin with prefix; with more, the next page is read
    // when the list asks for it. (A completer asks at once and again after each page: its list
    // holds the first page only.)
    void set(Pages pages, const QString &prefix, bool more) {
        beginResetModel();
        clear();
        m_pages = std::move(pages);
        m_prefix = prefix;
        m_texts = m_pages(m_prefix, std::nullopt, kPage);
        m_more = more && m_texts.size() == kPage;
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
    bool canFetchMore(const QModelIndex &parent) const override {
        return !parent.isValid() && m_more;
    }
    void fetchMore(const QModelIndex &parent) override {
        if (!canFetchMore(parent)) return;
        const QStringList next = m_pages(m_prefix, m_texts.last(), kPage);
        m_more = next.size() == kPage;
        if (next.isEmpty()) return;
        beginInsertRows({}, int(m_texts.size()), int(m_texts.size() + next.size()) - 1);
        m_texts += next;
        endInsertRows();
    }

private:
    static constexpr int kPage = 100;

    void clear() {
        m_texts.clear();
        m_rows.reset();
        m_pages = nullptr;
        m_more = false;
    }

    QStringList m_texts;
    std::shared_ptr<const QAbstractItemModel> m_rows;
    int m_column = 0;
    Pages m_pages;
    QString m_prefix;
    bool m_more = false;
};

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent), m_entries(new Entries(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
    // Making the box editable gives it a completer, which would fill in typed text from the
    // entries.
    setCompleter(nullptr);
    // Sizing to the contents would measure every entry.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setModel(m_entries);
    // The view then measures one row and takes the others to be as high, instead of asking for
    // every entry's text.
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
    // Setting the text from code must not look like an edit by the user, so the combo box's own
    // signals are held back.
    QSignalBlocker block(this);
    lineEdit()->setText(text);
}

template <typename Replace> void ComboBox::replaceEntries(Replace replace) {
    const QString kept = text();
    QSignalBlocker block(this);
    replace();
    // Resetting the model can select an entry and overwrite the text. Clearing the index and then
    // restoring the kept text, in this order, leaves the text as it was with no entry selected.
    setCurrentIndex(-1);
    lineEdit()->setText(kept);
}

void ComboBox::setItems(const QStringList &items) {
    replaceEntries([&] { m_entries->set(items); });
}

void ComboBox::setItems(std::shared_ptr<const QAbstractItemModel> rows, int column) {
    replaceEntries([&] { m_entries->set(std::move(rows), column); });
}

void ComboBox::setItems(Pages pages) {
    replaceEntries([&] { m_entries->set(pages, QString(), true); });
    m_pages = std::move(pages);
    if (m_completer) return;
    m_completions = new Entries(this);
    m_completer = new QCompleter(m_completions, this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(this);
    // Installed after the completer's own filter, so it sees the list's keys first.
    m_completer->popup()->installEventFilter(this);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &entry) {
                hideCompletions();
                setText(entry);
                emit Click();
            });
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboBox::offerCompletions);
    // A handler that moves the focus on leaves no list behind.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now != this && now != lineEdit()) hideCompletions();
    });
}

void ComboBox::offerCompletions(const QString &typed) {
    if (typed.isEmpty() || m_locked) {
        hideCompletions();
        return;
    }
    m_completions->set(m_pages, typed, false);
    const int offered = m_completions->rowCount();
    if (offered == 0 || (offered == 1 && m_completions->index(0).data().toString() == typed)) {
        hideCompletions();
        return;
    }
    m_completer->complete();
    // Nothing chosen until the clerk steps into the list: Enter goes on as typed.
    m_completer->popup()->setCurrentIndex({});
}

void ComboBox::hideCompletions() {
    if (m_completer && m_completer->popup()->isVisible()) m_completer->popup()->hide();
}

// A key that reached the list of completions: the list keeps the keys that move in it, Escape,
// and Enter on an entry (a pick); every other key goes to the combo, the list closed first for
// an Enter.
bool ComboBox::completionKey(QKeyEvent &event) {
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    if (isEnterKey(event)) {
        if (m_completer->popup()->currentIndex().isValid()) return false;
        hideCompletions();
    }
    QKeyEvent key(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                  event.count());
    QCoreApplication::sendEvent(this, &key);
    return true;
}

void ComboBox::setLocked(bool locked) {
    m_locked = locked;
    if (locked) hideCompletions();
    lineEdit()->setReadOnly(locked);
}

bool ComboBox::isLocked() const {
    return m_locked;
}

void ComboBox::showPopup() {
    if (m_locked) return;
    hideCompletions();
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
    // The earlier value is restored, not false, because calls can nest: if handling Enter moves
    // the focus away, the inner call must not lift the flag while the outer one is still running.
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
    if (m_completer && watched == m_completer->popup()) {
        return event->type() == QEvent::KeyPress && completionKey(static_cast<QKeyEvent &>(*event));
    }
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
