#include "users/PasswordHash.h"

#include "shell/AppSettings.h"
#include "store/DataError.h"

#include <sodium.h>

namespace {

void initialise() {
    static const int ready = sodium_init();
    if (ready < 0)
        throw DataError(QStringLiteral("无法初始化密码库。"));
}

} // namespace

namespace PasswordHash {

QString hash(const QString& password) {
    initialise();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                              AppSettings::passwordOpsLimit(), AppSettings::passwordMemLimit(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DataError(QStringLiteral("无法计算密码的散列值：内存不足或设置的参数无效。"));
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& password) {
    initialise();
    const QByteArray hashText = stored.toLatin1();
    const QByteArray bytes = password.toUtf8();
    if (hashText.isEmpty() || hashText.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hashText.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

} // namespace PasswordHash
