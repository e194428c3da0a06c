#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

// Answers every message box the program shows while it lives: records its text, icon and title
// and presses OK, or for a question the answer set (by default none: the box is just closed, as
// "Não" does). Install one per test.
class MsgBoxCatcher : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString text;
        QMessageBox::Icon icon;
        QString title;
    };

    MsgBoxCatcher();
    ~MsgBoxCatcher() override;

    const std::vector<Box> &boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    QStringList texts() const;
    // The text of the only box shown; fails the test's expectation by returning "" otherwise.
    QString lastText() const { return m_boxes.empty() ? QString() : m_boxes.back().text; }
    void clear() { m_boxes.clear(); }
    // The button pressed on the questions from now on.
    void answer(QMessageBox::StandardButton button) { m_answer = button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<Box> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::NoButton;
};
