#include "toolkit/TextLimit.h"

#include "toolkit/MsgBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <memory>

namespace toolkit {

namespace {

constexpr char kLimit[] = "caixoloMaxLength";

int limitOf(const QWidget *box) {
    const QVariant limit = box->property(kLimit);
    return limit.isValid() ? limit.toInt() : 0;
}

// A multi-line box has no length of its own: what an edit puts past the limit is taken out
// again, from the end of what the edit inserted (found against the text before the edit, as the
// document may report a larger change than was made).
void limitMemo(QPlainTextEdit *memo, int maxLength) {
    auto before = std::make_shared<QString>(memo->toPlainText().left(maxLength));
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength, before] {
        const QString now = memo->toPlainText();
        if (now.size() <= maxLength) {
            *before = now;
            return;
        }
        qsizetype prefix = 0;
        while (prefix < before->size() && now[prefix] == before->at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < before->size() - prefix &&
               now[now.size() - 1 - suffix] == before->at(before->size() - 1 - suffix))
            ++suffix;
        const qsizetype inserted = now.size() - prefix - suffix;
        const qsizetype kept = std::max<qsizetype>(0, inserted - (now.size() - maxLength));
        QTextCursor cursor(memo->document());
        cursor.setPosition(int(prefix + kept));
        cursor.setPosition(int(prefix + inserted), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        tellCut(memo);
    });
}

} // namespace

void limitLength(QWidget *box, int maxLength) {
    if (maxLength <= 0) return;
    if (auto *combo = qobject_cast<QComboBox *>(box)) box = combo->lineEdit();
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        edit->setMaxLength(maxLength);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(box)) {
        memo->setProperty(kLimit, maxLength);
        limitMemo(memo, maxLength);
    }
}

int roomLeft(const QWidget *box) {
    if (auto *edit = qobject_cast<const QLineEdit *>(box))
        return edit->maxLength() - int(edit->text().size() - edit->selectedText().size());
    auto *memo = qobject_cast<const QPlainTextEdit *>(box);
    const int limit = memo ? limitOf(memo) : 0;
    if (limit <= 0) return -1;
    return limit - (memo->document()->characterCount() - 1) +
           int(memo->textCursor().selectedText().size());
}

void tellCut(QWidget *box) {
    const int limit = limitOf(box);
    if (limit <= 0) return;
    // Told once the edit is over, not in the middle of it.
    QTimer::singleShot(0, box, [limit] {
        MsgBox(QStringLiteral("Este campo aceita no máximo %1 caracteres.").arg(limit),
               MsgIcon::Warning);
    });
}

} // namespace toolkit
