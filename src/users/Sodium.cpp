/*
 * Initialises libsodium once per process, and holds passwords as UTF-8 bytes that are zeroed when
 * they go.
 */
#include "users/Sodium.h"

#include "core/DataError.h"

#include <sodium.h>

namespace Sodium {

void initialise() {
    // A failed result is kept, so every later call raises too.
    static const int ready = sodium_init();
    if (ready < 0)
        throw DataError(QStringLiteral("无法初始化密码库。"));
}

Utf8Secret::Utf8Secret(const QString& text) : m_bytes(text.toUtf8()) {}

Utf8Secret::~Utf8Secret() {
    sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size()));
}

} // namespace Sodium
