#pragma once

#include <QString>
#include <cstddef>

class AppSettings;

// Passwords are kept only as argon2id strings, which carry their own salt and
// cost; the cost of new hashes comes from the settings.
namespace PasswordHash {

// The argon2id cost of new hashes.
struct Cost {
    unsigned long long opsLimit;
    size_t memLimit;
};
Cost costOf(const AppSettings& settings);

// hash and verify are pure functions of their arguments, safe on any thread.
QString hash(const QString& password, const Cost& cost);
QString hash(const QString& password, const AppSettings& settings);
bool verify(const QString& stored, const QString& password);

// The hash of password, which is wiped whether hashing succeeds or raises.
QString hashAndWipe(QString& password, const AppSettings& settings);

// Overwrites the characters of password with zeros and empties it. Copies the
// text shares are detached first, so only this one is wiped.
void wipe(QString& password);

} // namespace PasswordHash
