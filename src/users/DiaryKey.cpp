/*
 * Holds a diary's database key in locked memory, either made fresh from random bytes or opened
 * from a PasswordSeal blob with the user's password or recovery key. The same key can be sealed
 * again under another secret, or given as the raw key string that opens the diary. Both sealing
 * and opening pass the secret through normalised, so a recovery key typed with other spacing,
 * dashes or letter case still matches. newRecoveryKey makes the recovery key itself from fresh
 * random bits.
 */
#include "users/DiaryKey.h"

#include "users/Sodium.h"

#include <QStringList>
#include <cstring>
#include <sodium.h>

namespace DiaryKey {

namespace {

// The seal kind for diary keys: its tag, the key length, and the messages for a damaged sealed key
// and for a wrong password or recovery key.
const PasswordSeal::Kind SealedKey{"QDK1", KeyBytes, QStringLiteral("日记的密钥已损坏，无法打开日记。"),
                                   QStringLiteral("密码或恢复密钥错误，无法打开日记。")};

// 32 symbols, so each letter carries five bits, and a letter's index in this string is its
// five-bit value.
constexpr char Alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The recovery key's letters as typed, in the form it was sealed with:
// capitals, without the separators; the user's password as it is.
QString normalised(const QString& secret) {
    QString letters;
    for (const QChar c : secret) {
        if (c == u'-' || c.isSpace())
            continue;
        letters += c.toUpper();
    }
    // Only exactly 52 letters, all from Alphabet, count as a recovery key. Any other text, for
    // example "ab-cd", is returned exactly as typed, with its dashes and letter case kept.
    bool recoveryKey = letters.size() == 52;
    for (const QChar c : std::as_const(letters))
        recoveryKey = recoveryKey && c.unicode() < 128 && std::strchr(Alphabet, c.toLatin1()) != nullptr;
    return recoveryKey ? letters : secret;
}

} // namespace

OpenedKey::OpenedKey() : m_key(std::make_unique<PasswordSeal::LockedBytes>(KeyBytes)) {
    randombytes_buf(m_key->data(), m_key->size());
}

OpenedKey::OpenedKey(const QByteArray& sealedKey, const QString& secret)
    : m_key(std::make_unique<PasswordSeal::LockedBytes>(KeyBytes)) {
    // m_key is allocated before open writes the opened key into it.
    PasswordSeal::open(SealedKey, sealedKey, normalised(secret), *m_key);
}

OpenedKey::~OpenedKey() = default;

QByteArray OpenedKey::seal(const QString& secret, const PasswordHash::Cost& cost) const {
    return PasswordSeal::seal(SealedKey, m_key->data(), normalised(secret), cost);
}

QString OpenedKey::databaseKey() const {
    char hex[KeyBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, m_key->data(), m_key->size());
    const QString key = QStringLiteral("x'%1'").arg(QLatin1String(hex));
    // Clears the stack copy of the hex digits; the returned string still holds the key.
    sodium_memzero(hex, sizeof hex);
    return key;
}

QString newRecoveryKey() {
    Sodium::initialise();
    PasswordSeal::LockedBytes bits(KeyBytes);
    randombytes_buf(bits.data(), bits.size());
    // 256 bits, five at a time: 52 letters, the last holding the last bit.
    QString letters;
    for (int i = 0; i < 52; ++i) {
        // 52 letters take 260 bits, but only 256 are random. The last letter (i = 51) takes bit
        // 255 and then four padding zeros, so its value is 0 or 16 and it reads '0' or 'G'.
        int value = 0;
        for (int b = 0; b < 5; ++b) {
            const int bit = i * 5 + b;
            value <<= 1;
            if (bit < KeyBytes * 8)
                value |= (bits.data()[bit / 8] >> (7 - bit % 8)) & 1;
        }
        letters += QLatin1Char(Alphabet[value]);
    }
    QStringList groups;
    // 52 letters in groups of four make 13 groups joined by dashes.
    for (int i = 0; i < letters.size(); i += 4)
        groups << letters.mid(i, 4);
    return groups.join(u'-');
}

} // namespace DiaryKey
