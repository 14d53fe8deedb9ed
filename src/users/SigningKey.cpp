#include "users/SigningKey.h"

#include "core/DataError.h"
#include "users/Sodium.h"

#include <QtEndian>
#include <cstring>
#include <sodium.h>

namespace SigningKey {

namespace {

// The sealed form: magic, the argon2id cost (two little-endian 64-bit
// numbers), the salt, the nonce, then the sealed private key with its tag.
constexpr char Magic[] = "QSK1";
constexpr int MagicBytes = 4;
constexpr int CostBytes = 16;
constexpr int SaltOffset = MagicBytes + CostBytes;
constexpr int NonceOffset = SaltOffset + crypto_pwhash_SALTBYTES;
constexpr int BoxOffset = NonceOffset + crypto_secretbox_NONCEBYTES;
constexpr int SealedBytes = BoxOffset + crypto_secretbox_MACBYTES + crypto_sign_SECRETKEYBYTES;

// A stored cost beyond these is refused rather than run: a damaged or hostile
// registry must not make opening a key take minutes or all the memory.
constexpr unsigned long long MaxOpsLimit = crypto_pwhash_OPSLIMIT_SENSITIVE;
constexpr size_t MaxMemLimit = crypto_pwhash_MEMLIMIT_SENSITIVE;

// Bytes in locked memory, wiped and freed when it goes.
class Secret {
public:
    explicit Secret(size_t size) : m_size(size), m_data(static_cast<unsigned char*>(sodium_malloc(size))) {
        if (!m_data)
            throw DataError(QStringLiteral("内存不足，无法处理签认密钥。"));
    }
    ~Secret() { sodium_free(m_data); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    unsigned char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    size_t m_size;
    unsigned char* m_data;
};

// The sealing key derived from password and salt at cost.
void deriveKey(Secret& key, const QString& password, const unsigned char* salt, unsigned long long opsLimit,
               size_t memLimit) {
    const Sodium::Utf8Secret utf8(password);
    if (crypto_pwhash(key.data(), key.size(), utf8.data(), utf8.size(), salt, opsLimit, memLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DataError(QStringLiteral("内存不足，无法处理签认密钥。"));
}

QByteArray sealSecret(const unsigned char* secretKey, const QString& password, const PasswordHash::Cost& cost) {
    QByteArray sealed(SealedBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::memcpy(out, Magic, MagicBytes);
    qToLittleEndian<quint64>(cost.opsLimit, out + MagicBytes);
    qToLittleEndian<quint64>(cost.memLimit, out + MagicBytes + 8);
    randombytes_buf(out + SaltOffset, crypto_pwhash_SALTBYTES);
    randombytes_buf(out + NonceOffset, crypto_secretbox_NONCEBYTES);
    Secret key(crypto_secretbox_KEYBYTES);
    deriveKey(key, password, out + SaltOffset, cost.opsLimit, cost.memLimit);
    crypto_secretbox_easy(out + BoxOffset, secretKey, crypto_sign_SECRETKEYBYTES, out + NonceOffset, key.data());
    return sealed;
}

QByteArray bytes(const unsigned char* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace

KeyPair generate(const QString& password, const PasswordHash::Cost& cost) {
    Sodium::initialise();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    Secret secretKey(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(publicKey, secretKey.data());
    return {bytes(publicKey, sizeof publicKey), sealSecret(secretKey.data(), password, cost)};
}

OpenedKey::OpenedKey(const QByteArray& sealedKey, const QString& password) {
    Sodium::initialise();
    const auto* in = reinterpret_cast<const unsigned char*>(sealedKey.constData());
    if (sealedKey.size() != SealedBytes || std::memcmp(in, Magic, MagicBytes) != 0)
        throw DataError(QStringLiteral("签认密钥已损坏，无法使用。"));
    const quint64 opsLimit = qFromLittleEndian<quint64>(in + MagicBytes);
    const quint64 memLimit = qFromLittleEndian<quint64>(in + MagicBytes + 8);
    if (opsLimit < crypto_pwhash_OPSLIMIT_MIN || opsLimit > MaxOpsLimit || memLimit < crypto_pwhash_MEMLIMIT_MIN ||
        memLimit > MaxMemLimit)
        throw DataError(QStringLiteral("签认密钥已损坏，无法使用。"));
    Secret key(crypto_secretbox_KEYBYTES);
    deriveKey(key, password, in + SaltOffset, opsLimit, static_cast<size_t>(memLimit));
    m_secret = static_cast<unsigned char*>(sodium_malloc(crypto_sign_SECRETKEYBYTES));
    if (!m_secret)
        throw DataError(QStringLiteral("内存不足，无法处理签认密钥。"));
    if (crypto_secretbox_open_easy(m_secret, in + BoxOffset, crypto_secretbox_MACBYTES + crypto_sign_SECRETKEYBYTES,
                                   in + NonceOffset, key.data()) != 0) {
        sodium_free(m_secret);
        m_secret = nullptr;
        throw DataError(QStringLiteral("密码错误，无法签认。"));
    }
}

OpenedKey::~OpenedKey() {
    sodium_free(m_secret);
}

QByteArray OpenedKey::sign(const QByteArray& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), m_secret);
    return bytes(signature, sizeof signature);
}

QByteArray OpenedKey::publicKey() const {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(publicKey, m_secret);
    return bytes(publicKey, sizeof publicKey);
}

QByteArray OpenedKey::seal(const QString& password, const PasswordHash::Cost& cost) const {
    return sealSecret(m_secret, password, cost);
}

bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    Sodium::initialise();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace SigningKey
