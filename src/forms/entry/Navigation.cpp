/*
 * Moves a record cursor for the windows and keeps it on a row: a step past either end is taken
 * back before the clerk is told.
 */
#include "forms/entry/Navigation.h"

#include "toolkit/MsgBox.h"

namespace Mdl {

bool CheckRecordsAvailable(const CursorPtr &cursor) {
    // Both flags are set together only when there are no rows.
    if (cursor->bof() && cursor->eof()) {
        toolkit::MsgBox(QStringLiteral("Não há registros disponíveis para este módulo."));
        return false;
    }
    return true;
}

void MoveToFirst(const CursorPtr &cursor) {
    if (CheckRecordsAvailable(cursor)) cursor->moveFirst();
}

void MoveToPrevious(const CursorPtr &cursor) {
    if (!CheckRecordsAvailable(cursor)) return;
    if (!cursor->bof()) cursor->movePrevious();
    if (cursor->bof()) {
        // Stepping back from the first row sets bof; the cursor returns to that row before the
        // message opens.
        cursor->moveFirst();
        toolkit::MsgBox(QStringLiteral("Este é o primeiro registro...."));
    }
}

void MoveToNext(const CursorPtr &cursor) {
    if (!CheckRecordsAvailable(cursor)) return;
    if (!cursor->eof()) cursor->moveNext();
    if (cursor->eof()) {
        cursor->moveLast();
        toolkit::MsgBox(QStringLiteral("Este é o último registro...."));
    }
}

void MoveToLast(const CursorPtr &cursor) {
    if (CheckRecordsAvailable(cursor)) cursor->moveLast();
}

} // namespace Mdl
