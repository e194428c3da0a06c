#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAbstractItemModel;
class QCompleter;

namespace toolkit {

// A combo box with an editable text part. Click() is raised only when the user picks an entry
// from the list (or steps to one with the arrow keys; from either end of the list when the text
// names no entry); setting the text from code, typing, Enter in the text part or leaving the
// combo raise nothing. Filling the list keeps the text.
// Locked, its text stays focusable and selectable but typing and list picks (popup, arrow keys,
// wheel) are refused.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // Replaces the list entries at once (fast for many thousands of entries).
    void setItems(const QStringList &items);
    // Lists one column of a model whose rows do not change (rows read in bulk, say). An entry's
    // text is asked for only when it is shown or searched, so a list of many thousands costs
    // little more than the rows themselves.
    void setItems(std::shared_ptr<const QAbstractItemModel> rows, int column);
    // Entries too many to read at once, in their order: up to `count` of those that begin with
    // `prefix`, those after `after` when it is given (else from the first).
    using Pages = std::function<QStringList(const QString &prefix,
                                            const std::optional<QString> &after, int count)>;
    // Lists the entries a page at a time, the next page read when the list is scrolled to its
    // end. As the text is typed, the entries that begin with it are offered in a list under the
    // text part: choosing one there is a pick (Click); any other key goes on to the combo as if
    // that list were not there.
    void setItems(Pages pages);

    void setLocked(bool locked);
    bool isLocked() const;

    void showPopup() override;

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isListKey(const QKeyEvent &event);
    static bool isEnterKey(const QKeyEvent &event);

    class Entries;
    template <typename Replace> void replaceEntries(Replace replace);
    // The entries that begin with the typed text, offered under it; hidden when none is
    // more than the text.
    void offerCompletions(const QString &typed);
    void hideCompletions();
    bool completionKey(QKeyEvent &event);
    // Runs body with Qt's activated() taken for no pick.
    template <typename Body> void notAPick(Body body);

    Entries *m_entries;
    Pages m_pages;
    Entries *m_completions = nullptr;
    QCompleter *m_completer = nullptr;
    bool m_locked = false;
    bool m_notAPick = false;
};

} // namespace toolkit
