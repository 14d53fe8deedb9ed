#pragma once

#include "cli/Command.h"

#include "cli/Password.h"
#include "core/Session.h"

#include <QCommandLineOption>
#include <QList>
#include <functional>
#include <memory>

class UserRegistry;

namespace SigningKey {
class OpenedKey;
}

// The registry a user was checked against and the session he is signed in to.
struct SignedInUser {
    std::unique_ptr<UserRegistry> registry;
    Session session;
};

// A signed-in user with his signing key, opened with the password he signed in with.
struct SigningUser {
    SignedInUser signedIn;
    std::unique_ptr<SigningKey::OpenedKey> key;
};

// The options of a command that acts for a registered user: --user NAME and
// --password-stdin. The password itself is never an argument.
class SignInOptions {
public:
    QList<QCommandLineOption> options() const { return {m_user, m_passwordStdin}; }

    // Signs the user named by --user in, in the prepared data folder, with the
    // password from the terminal or standard input. Throws UsageError without
    // --user and CommandFailure when the name or the password is wrong.
    SignedInUser signIn(const Invocation& invocation) const;
    // Signs the user in as signIn does and opens his signing key with the same
    // password. Throws CommandFailure when he has no signing key.
    SigningUser signInToSign(const Invocation& invocation) const;

    // The name given with --user. Throws UsageError without one.
    QString userName(const Invocation& invocation) const;
    // Reads the password of the user called name, as signIn does, and throws
    // CommandFailure unless it is the one storedHash (argon2id) was made of.
    void checkPassword(const Invocation& invocation, const QString& name, const QString& storedHash) const;

private:
    // signIn, with opened told the registry, the user and his password once he is signed in.
    SignedInUser
    signIn(const Invocation& invocation,
           const std::function<void(UserRegistry& registry, const UserProfile& user, const QString& password)>& opened)
        const;
    Password readPassword(const Invocation& invocation, const QString& name) const;

    QCommandLineOption m_user{QStringLiteral("user"), QStringLiteral("用户名。"), QStringLiteral("NAME")};
    QCommandLineOption m_passwordStdin{
        QStringLiteral("password-stdin"),
        QStringLiteral("从标准输入读一行作为密码（行尾的换行符不算）；不给出时在终端上提示输入，不回显。")};
};
