#pragma once

#include <QString>
#include <optional>

namespace toolkit {

// Asks the clerk for the database server's password in a modal dialog whose box hides what is
// typed, saying so when the server refused the last one; no value when cancelled.
std::optional<QString> askServerPassword(const QString &server, bool refused);

} // namespace toolkit
