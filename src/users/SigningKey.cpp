/*
 * Makes Ed25519 key pairs whose private half is stored only as sealed by PasswordSeal. It opens a
 * sealed key into locked memory for signing or sealing again, and verifies detached signatures
 * against a public key.
 */
#include "users/SigningKey.h"

#include "core/DataError.h"
#include "users/Sodium.h"

#include <sodium.h>

namespace SigningKey {

namespace {

// The sealed-key kind: its four-letter magic, libsodium's secret-key size, and the texts shown
// when a seal is damaged or the password is wrong.
const PasswordSeal::Kind SealedKey{"QSK1", crypto_sign_SECRETKEYBYTES, QStringLiteral("签认密钥已损坏，无法使用。"),
                                   QStringLiteral("密码错误，无法签认。")};

QByteArray bytes(const unsigned char* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace

KeyPair generate(const QString& password, const PasswordHash::Cost& cost) {
    Sodium::initialise();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    PasswordSeal::LockedBytes secretKey(crypto_sign_SECRETKEYBYTES);
    // The secret key is generated straight into locked memory, which is freed when generate
    // returns; only its sealed copy leaves the function.
    crypto_sign_keypair(publicKey, secretKey.data());
    return {bytes(publicKey, sizeof publicKey), PasswordSeal::seal(SealedKey, secretKey.data(), password, cost)};
}

OpenedKey::OpenedKey(const QByteArray& sealedKey, const QString& password)
    : m_secret(std::make_unique<PasswordSeal::LockedBytes>(crypto_sign_SECRETKEYBYTES)) {
    PasswordSeal::open(SealedKey, sealedKey, password, *m_secret);
}

OpenedKey::~OpenedKey() = default;

QByteArray OpenedKey::sign(const QByteArray& message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()), m_secret->data());
    return bytes(signature, sizeof signature);
}

QByteArray OpenedKey::publicKey() const {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // The public key is taken from the opened secret key itself, so no stored copy is needed.
    crypto_sign_ed25519_sk_to_pk(publicKey, m_secret->data());
    return bytes(publicKey, sizeof publicKey);
}

QByteArray OpenedKey::seal(const QString& password, const PasswordHash::Cost& cost) const {
    return PasswordSeal::seal(SealedKey, m_secret->data(), password, cost);
}

bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    // Sizes are checked before libsodium sees the buffers, which it reads at fixed lengths.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    Sodium::initialise();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace SigningKey
