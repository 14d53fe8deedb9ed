/*
 * Turns passwords into self-describing argon2id strings and checks passwords against such strings,
 * taking the cost either directly or from the settings. hashAndWipe and wipe clear the caller's
 * copy of the password after use.
 */
#include "users/PasswordHash.h"

#include "core/AppSettings.h"
#include "core/DataError.h"
#include "users/Sodium.h"

#include <sodium.h>

namespace PasswordHash {

Cost costOf(const AppSettings& settings) {
    return {settings.passwordOpsLimit(), settings.passwordMemLimit()};
}

QString hash(const QString& password, const AppSettings& settings) {
    return hash(password, costOf(settings));
}

QString hash(const QString& password, const Cost& cost) {
    Sodium::initialise();
    const Sodium::Utf8Secret bytes(password);
    char out[crypto_pwhash_STRBYTES];
    // libsodium returns nonzero when it cannot hash, and that is raised as DataError; no empty
    // hash is ever returned.
    if (crypto_pwhash_str_alg(out, bytes.data(), bytes.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DataError(QStringLiteral("无法计算密码的散列值：内存不足或设置的参数无效。"));
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& password) {
    Sodium::initialise();
    const QByteArray hashText = stored.toLatin1();
    // A stored text that is empty, or too long to fit libsodium's buffer with its ending zero, is
    // refused before libsodium is called, so a damaged row reads as a wrong password.
    if (hashText.isEmpty() || hashText.size() >= crypto_pwhash_STRBYTES)
        return false;
    const Sodium::Utf8Secret bytes(password);
    return crypto_pwhash_str_verify(hashText.constData(), bytes.data(), bytes.size()) == 0;
}

QString hashAndWipe(QString& password, const AppSettings& settings) {
    try {
        QString result = hash(password, settings);
        wipe(password);
        return result;
    } catch (...) {
        wipe(password);
        throw;
    }
}

void wipe(QString& password) {
    if (!password.isEmpty())
        sodium_memzero(password.data(), static_cast<size_t>(password.size()) * sizeof(QChar));
    password.clear();
}

} // namespace PasswordHash
