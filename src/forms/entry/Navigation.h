#pragma once

#include "data/Mdl.h"

// The record navigation of the module shared by every window: it tells the clerk, in a message,
// when there is no record or no record further.
namespace Mdl {

// Shows "Não há registros disponíveis para este módulo." when the cursor holds no rows; returns
// whether it holds any.
bool CheckRecordsAvailable(const CursorPtr &cursor);
void MoveToFirst(const CursorPtr &cursor);
void MoveToPrevious(const CursorPtr &cursor);
void MoveToNext(const CursorPtr &cursor);
void MoveToLast(const CursorPtr &cursor);

} // namespace Mdl
