#pragma once

#include <QLineEdit>

namespace toolkit {

// A masked edit box: '#' marks a digit position, every other mask character is a literal.
// text() holds the literals and the typed digits; positions not typed are left out.
class MaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskedEdit(QWidget *parent = nullptr);

    void setMask(const QString &mask, QChar prompt);
    QString mask() const { return m_mask; }
    QChar promptChar() const { return m_prompt; }
    // The text as shown: literals, typed digits and prompt characters.
    QString displayedText() const { return displayText(); }
    int selStart() const;
    int selLength() const;
    void setSelStart(int start);
    void setSelLength(int length);

signals:
    void GotFocus();

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_mask;
    QChar m_prompt = u'_';
};

} // namespace toolkit
