#include "users/PasswordHash.h"

#include "core/AppSettings.h"
#include "core/DataError.h"

#include <sodium.h>

namespace {

void initialise() {
    static const int ready = sodium_init();
    if (ready < 0)
        throw DataError(QStringLiteral("无法初始化密码库。"));
}

} // namespace

namespace PasswordHash {

namespace {

// The password as UTF-8, zeroed when it goes out of scope.
class Utf8Secret {
public:
    explicit Utf8Secret(const QString& text) : m_bytes(text.toUtf8()) {}
    ~Utf8Secret() { sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    Utf8Secret(const Utf8Secret&) = delete;
    Utf8Secret& operator=(const Utf8Secret&) = delete;

    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

Cost costOf(const AppSettings& settings) {
    return {settings.passwordOpsLimit(), settings.passwordMemLimit()};
}

QString hash(const QString& password, const AppSettings& settings) {
    return hash(password, costOf(settings));
}

QString hash(const QString& password, const Cost& cost) {
    initialise();
    const Utf8Secret bytes(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.data(), bytes.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DataError(QStringLiteral("无法计算密码的散列值：内存不足或设置的参数无效。"));
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& password) {
    initialise();
    const QByteArray hashText = stored.toLatin1();
    if (hashText.isEmpty() || hashText.size() >= crypto_pwhash_STRBYTES)
        return false;
    const Utf8Secret bytes(password);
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
