/*
 * Seals a fixed-size secret with a password and opens it again, under a Kind that gives the magic,
 * the size and the error texts. seal writes the header and a fresh salt and nonce, derives a key
 * into locked memory and encrypts. open checks the length, magic and cost bounds before spending
 * any work on derivation, then authenticates and decrypts. The derived key lives only in a
 * LockedBytes for the length of the call.
 */
#include "users/PasswordSeal.h"

#include "core/DataError.h"
#include "users/Sodium.h"

#include <QtEndian>
#include <cstring>
#include <sodium.h>

namespace PasswordSeal {

namespace {

constexpr std::size_t MagicBytes = 4;
constexpr std::size_t CostBytes = 16;
// With libsodium's 16-byte salt, 24-byte nonce and 16-byte tag, the magic sits at 0, the cost at
// 4, the salt at 20, the nonce at 36 and the box at 60. A 64-byte secret seals to 4+16+16+24+16+64
// = 140 bytes.
constexpr std::size_t SaltOffset = MagicBytes + CostBytes;
constexpr std::size_t NonceOffset = SaltOffset + crypto_pwhash_SALTBYTES;
constexpr std::size_t BoxOffset = NonceOffset + crypto_secretbox_NONCEBYTES;

constexpr unsigned long long MaxOpsLimit = crypto_pwhash_OPSLIMIT_SENSITIVE;
constexpr std::size_t MaxMemLimit = crypto_pwhash_MEMLIMIT_SENSITIVE;

QString outOfMemory() {
    return QStringLiteral("内存不足，无法处理密钥。");
}

// The sealing key derived from password and salt at cost.
void deriveKey(LockedBytes& key, const QString& password, const unsigned char* salt, unsigned long long opsLimit,
               std::size_t memLimit) {
    const Sodium::Utf8Secret utf8(password);
    if (crypto_pwhash(key.data(), key.size(), utf8.data(), utf8.size(), salt, opsLimit, memLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DataError(outOfMemory());
}

} // namespace

LockedBytes::LockedBytes(std::size_t size) : m_size(size), m_data(nullptr) {
    Sodium::initialise();
    m_data = static_cast<unsigned char*>(sodium_malloc(size));
    if (!m_data)
        throw DataError(outOfMemory());
}

LockedBytes::~LockedBytes() {
    sodium_free(m_data);
}

std::size_t sealedBytes(const Kind& kind) {
    return BoxOffset + crypto_secretbox_MACBYTES + kind.secretBytes;
}

QByteArray seal(const Kind& kind, const unsigned char* secret, const QString& password,
                const PasswordHash::Cost& cost) {
    Sodium::initialise();
    QByteArray sealed(static_cast<qsizetype>(sealedBytes(kind)), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::memcpy(out, kind.magic, MagicBytes);
    // Both limits are written as 64-bit little-endian numbers, so the sealed form reads the same
    // on any platform.
    qToLittleEndian<quint64>(cost.opsLimit, out + MagicBytes);
    qToLittleEndian<quint64>(cost.memLimit, out + MagicBytes + 8);
    // A fresh salt and nonce on every seal mean that sealing the same secret twice gives different
    // bytes.
    randombytes_buf(out + SaltOffset, crypto_pwhash_SALTBYTES);
    randombytes_buf(out + NonceOffset, crypto_secretbox_NONCEBYTES);
    LockedBytes key(crypto_secretbox_KEYBYTES);
    deriveKey(key, password, out + SaltOffset, cost.opsLimit, cost.memLimit);
    crypto_secretbox_easy(out + BoxOffset, secret, kind.secretBytes, out + NonceOffset, key.data());
    return sealed;
}

void open(const Kind& kind, const QByteArray& sealed, const QString& password, LockedBytes& secret) {
    Sodium::initialise();
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    if (static_cast<std::size_t>(sealed.size()) != sealedBytes(kind) || std::memcmp(in, kind.magic, MagicBytes) != 0 ||
        secret.size() != kind.secretBytes)
        throw DataError(kind.damaged);
    const quint64 opsLimit = qFromLittleEndian<quint64>(in + MagicBytes);
    const quint64 memLimit = qFromLittleEndian<quint64>(in + MagicBytes + 8);
    // The cost is bounded before deriveKey runs, because argon2id's time and memory follow these
    // values directly.
    if (opsLimit < crypto_pwhash_OPSLIMIT_MIN || opsLimit > MaxOpsLimit || memLimit < crypto_pwhash_MEMLIMIT_MIN ||
        memLimit > MaxMemLimit)
        throw DataError(kind.damaged);
    LockedBytes key(crypto_secretbox_KEYBYTES);
    deriveKey(key, password, in + SaltOffset, opsLimit, static_cast<std::size_t>(memLimit));
    if (crypto_secretbox_open_easy(secret.data(), in + BoxOffset, crypto_secretbox_MACBYTES + kind.secretBytes,
                                   in + NonceOffset, key.data()) != 0) {
        // Zeroed so that a failed authentication leaves nothing behind in secret.
        sodium_memzero(secret.data(), secret.size());
        throw DataError(kind.wrongPassword);
    }
}

} // namespace PasswordSeal
