#pragma once

#include <QString>
#include <QVariantList>
#include <functional>
#include <utility>
#include <vector>

// Another clerk's save racing this one's: on a connection and thread of its own, the writes are
// made in a transaction that is still open when `save` (this clerk's press) starts, and committed
// a moment later.
void whileAnotherClerkWrites(const QString &database,
                             const std::vector<std::pair<QString, QVariantList>> &writes,
                             const std::function<void()> &save);
