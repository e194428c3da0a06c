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

QString tooLong(int maxLength) {
    return QStringLiteral("Este campo aceita no máximo %1 caracteres.").arg(maxLength);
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
        // Told once the edit is over, not in the middle of it.
        QTimer::singleShot(0, memo, [maxLength] { MsgBox(tooLong(maxLength), MsgIcon::Warning); });
    });
}

} // namespace

void limitLength(QWidget *box, int maxLength) {
    if (maxLength <= 0) return;
    if (auto *combo = qobject_cast<QComboBox *>(box)) box = combo->lineEdit();
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        edit->setMaxLength(maxLength);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(box)) {
        limitMemo(memo, maxLength);
    }
}

} // namespace toolkit
