#pragma once

#include <QByteArray>
#include <QString>

// What the password hashing and the signing keys share of libsodium.
namespace Sodium {

// Makes libsodium ready, once per process. Raises DataError when it cannot be.
void initialise();

// A password as UTF-8, zeroed when it goes out of scope.
class Utf8Secret {
public:
    explicit Utf8Secret(const QString& text);
    ~Utf8Secret();
    Utf8Secret(const Utf8Secret&) = delete;
    Utf8Secret& operator=(const Utf8Secret&) = delete;

    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace Sodium
