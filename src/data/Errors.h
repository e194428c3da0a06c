#pragma once

#include <QString>
#include <stdexcept>

namespace data {

// Every refusal of the data layer is one of these; the event handler boundary shows its message.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A text that does not convert to its column's type.
class ConversionError : public Error {
public:
    using Error::Error;
};

// The row was changed or deleted by someone else since it was read.
class ConflictError : public Error {
public:
    using Error::Error;
};

// The database refused a statement, or the file could not be opened.
class DatabaseError : public Error {
public:
    using Error::Error;
};

// Another clerk's transaction stood in the way (a serialization failure or a deadlock): nothing
// was written, and the whole write can be tried again.
class TransientError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A code that must be unique was written by someone else first: nothing was written.
class DuplicateError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace data
