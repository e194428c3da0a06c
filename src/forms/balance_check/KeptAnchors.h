#pragma once

#include "books/BalanceCheck.h"

#include <QString>
#include <vector>

// The anchors kept for a database that the balance check compares its history with: on a file,
// those beside its copies (in the usual backups folder and in the one its settings name), and
// those of `anchorFile` when one is named, which must then be there (data::Error).
std::vector<books::ChainHead> keptAnchors(const QString &databasePath,
                                          const QString &anchorFile = {});
