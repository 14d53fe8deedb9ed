#pragma once

#include <QString>

// Passwords are kept only as argon2id strings, which carry their own salt and
// cost; the cost of new hashes comes from the settings.
namespace PasswordHash {

QString hash(const QString& password);
bool verify(const QString& stored, const QString& password);

} // namespace PasswordHash
