#pragma once

#include "users/PasswordHash.h"
#include "users/PasswordSeal.h"

#include <QByteArray>
#include <QString>
#include <memory>

// A diary file's own database key, for a user who wants his diary to open
// with his password alone: 256 random bits, kept only sealed (PasswordSeal),
// once with his password and once with a recovery key that he writes down,
// and opened in locked memory for as long as the diary is open.
namespace DiaryKey {

constexpr int KeyBytes = 32;

class OpenedKey {
public:
    // A new random key.
    OpenedKey();
    // The key sealed in sealedKey, opened with secret: the user's password or
    // his recovery key (as he types it: letter case, spaces and dashes are
    // ignored). Raises DataError when secret does not open it, or sealedKey is
    // no sealed diary key.
    OpenedKey(const QByteArray& sealedKey, const QString& secret);
    ~OpenedKey();
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    // The key sealed with a password, or with a recovery key, at cost.
    QByteArray seal(const QString& secret, const PasswordHash::Cost& cost) const;
    // The key as SQLCipher takes a raw key, x'<64 hex digits>': what opens the
    // diary instead of the shared database password.
    QString databaseKey() const;

private:
    std::unique_ptr<PasswordSeal::LockedBytes> m_key;
};

// A new recovery key: 256 random bits written as 13 groups of four letters
// and digits (Crockford's base 32, without I, L, O and U), which are easy to
// read out and to type again.
QString newRecoveryKey();

} // namespace DiaryKey
