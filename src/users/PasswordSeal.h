#pragma once

#include "users/PasswordHash.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

// Secrets kept only sealed with a password: XSalsa20-Poly1305 under a key
// that argon2id derives from the password with a salt of its own. The sealed
// form is a four-letter magic naming what it holds, the argon2id cost (two
// little-endian 64-bit numbers), the salt, the nonce, then the sealed secret
// with its tag. A stored cost beyond libsodium's "sensitive" limits is refused
// before any work, so that a damaged or hostile store cannot make opening take
// minutes or all the memory.
namespace PasswordSeal {

// Bytes in locked memory (sodium_malloc), wiped and freed when it goes.
class LockedBytes {
public:
    explicit LockedBytes(std::size_t size);
    ~LockedBytes();
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;

    unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    unsigned char* m_data;
};

// What is sealed, and what the user is told when it cannot be opened.
struct Kind {
    const char* magic; // four letters
    std::size_t secretBytes;
    QString damaged;       // the sealed form is not one of this kind
    QString wrongPassword; // the password does not open it
};

// How many bytes a sealed secret of kind takes.
std::size_t sealedBytes(const Kind& kind);
// secret (kind.secretBytes) sealed with password at cost. Raises DataError.
QByteArray seal(const Kind& kind, const unsigned char* secret, const QString& password, const PasswordHash::Cost& cost);
// Opens sealed with password into secret (kind.secretBytes). Raises DataError.
void open(const Kind& kind, const QByteArray& sealed, const QString& password, LockedBytes& secret);

} // namespace PasswordSeal
