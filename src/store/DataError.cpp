/*
 * Keeps the user's message and a UTF-8 copy whose pointer what() returns.
 */
#include "store/DataError.h"

DataError::DataError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

const char* DataError::what() const noexcept {
    return m_utf8.constData();
}
