/*
 * what returns a pointer into a UTF-8 copy made once in the constructor, so it stays valid while
 * the exception lives.
 */
#include "core/DataError.h"

DataError::DataError(QString message, QString details)
    : m_message(std::move(message)), m_details(std::move(details)), m_utf8(m_message.toUtf8()) {}

const char* DataError::what() const noexcept {
    return m_utf8.constData();
}

ConflictError::ConflictError(Kind kind, QString message, QString details)
    : DataError(std::move(message), std::move(details)), m_kind(kind) {}
