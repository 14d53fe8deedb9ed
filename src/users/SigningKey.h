#pragma once

#include "users/PasswordHash.h"
#include "users/PasswordSeal.h"

#include <QByteArray>
#include <QString>
#include <memory>

// A user's Ed25519 key pair for signing his days. The private key is never
// stored as it is: it is sealed (XSalsa20-Poly1305) with a key derived from
// his password by argon2id with a salt of its own, and opened only for as long
// as a signing takes, in locked memory that is wiped when it closes. The public
// key is stored as it is, in the registry and in his diary, so that anyone can
// verify a signature without a password.
namespace SigningKey {

constexpr int PublicKeyBytes = 32;
constexpr int SignatureBytes = 64;

struct KeyPair {
    QByteArray publicKey; // PublicKeyBytes
    QByteArray sealedKey; // the private key sealed with the password, as stored
};

// A new key pair, its private key sealed with password at cost. Raises DataError.
KeyPair generate(const QString& password, const PasswordHash::Cost& cost);

// A private key opened with its password, for signing; it is wiped and its
// memory freed when the object goes.
class OpenedKey {
public:
    // Raises DataError when password does not open sealedKey, or sealedKey is
    // not a sealed key of this program (damaged, or a cost out of bounds).
    OpenedKey(const QByteArray& sealedKey, const QString& password);
    ~OpenedKey();
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    // The detached signature (SignatureBytes) of message.
    QByteArray sign(const QByteArray& message) const;
    QByteArray publicKey() const;
    // The private key sealed again with another password (after a change of
    // password), at cost.
    QByteArray seal(const QString& password, const PasswordHash::Cost& cost) const;

private:
    std::unique_ptr<PasswordSeal::LockedBytes> m_secret;
};

// Whether signature is publicKey's signature of message. Never raises: a key
// or signature of the wrong size is simply not valid.
bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

} // namespace SigningKey
