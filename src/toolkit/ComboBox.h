#pragma once

#include <QComboBox>
#include <QStringList>

namespace toolkit {

// A combo box with an editable text part. Click() is raised only when the user picks an entry
// from the list; setting the text from code, typing, or Enter in the text part raise nothing.
// Locked, its text stays focusable and selectable but typing and list picks are refused.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // Replaces the list entries at once (fast for many thousands of entries).
    void setItems(const QStringList &items);
    void addListItem(const QString &item);

    void setLocked(bool locked);
    bool isLocked() const;

    void showPopup() override;

signals:
    void Click();
};

} // namespace toolkit
