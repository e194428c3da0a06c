#pragma once

#include "data/Errors.h"

#include <QString>

namespace books {

// An operation of the books refused before anything was written, with the clerk's message and
// the column it is about, so the window can put the focus on that column's control.
class Refusal : public data::Error {
public:
    Refusal(QString field, const QString &message)
        : data::Error(message), m_field(std::move(field)) {}
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

// The code was written by another clerk a moment before, as the save ran: nothing was written, and
// the window proposes a fresh code.
class CodeTaken : public Refusal {
public:
    using Refusal::Refusal;
};

} // namespace books
