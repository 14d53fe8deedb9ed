/*
 * Signs users in for commands that act for them. The name comes from --user and the password from
 * the terminal or from standard input through promptForPassword; an empty password is refused.
 * signIn checks the pair against the registry of the prepared data folder and starts a session.
 * signInToSign also opens the signing key while the password is still held. checkPassword compares
 * a password with a given hash and uses no registry.
 */
#include "cli/SignIn.h"

#include "cli/Password.h"
#include "users/PasswordHash.h"
#include "users/SigningKey.h"
#include "users/UserRegistry.h"

namespace {

// The same refusal as the sign-in dialog's.
void refuseEmpty(const Password& password) {
    if (password.text().isEmpty())
        throw CommandFailure(QStringLiteral("密码不能为空，无法登录。"));
}

} // namespace

QString SignInOptions::userName(const Invocation& invocation) const {
    const QString name = invocation.parser().value(m_user);
    // value() is empty both when --user is missing and when it is given with no value.
    if (name.isEmpty())
        throw UsageError(QStringLiteral("需要用 --user NAME 给出用户名。"));
    return name;
}

Password SignInOptions::readPassword(const Invocation& invocation, const QString& name) const {
    // With --password-stdin one line is read from standard input; otherwise the prompt, which
    // names the user, goes to the terminal.
    return promptForPassword(invocation.parser().isSet(m_passwordStdin) ? PasswordSource::StandardInput
                                                                        : PasswordSource::Terminal,
                             QStringLiteral("用户 %1 的密码：").arg(name));
}

void SignInOptions::checkPassword(const Invocation& invocation, const QString& name, const QString& storedHash) const {
    const Password password = readPassword(invocation, name);
    refuseEmpty(password);
    // The same message is used whatever failed, so it does not tell which part was wrong.
    if (!PasswordHash::verify(storedHash, password.text()))
        throw CommandFailure(QStringLiteral("用户名或密码错误。"));
}

SignedInUser SignInOptions::signIn(const Invocation& invocation) const {
    return signIn(invocation, {});
}

SigningUser SignInOptions::signInToSign(const Invocation& invocation) const {
    SigningUser signing;
    // The lambda fills signing.key by reference while signIn runs, before signing.signedIn is
    // assigned; signing outlives the call.
    signing.signedIn =
        signIn(invocation, [&signing](UserRegistry& registry, const UserProfile& user, const QString& password) {
            const std::optional<SigningKey::KeyPair> keys = registry.signingKey(user.fileName);
            if (!keys)
                throw CommandFailure(QStringLiteral("用户 %1 还没有签认用的密钥，无法签认。").arg(user.name));
            signing.key = std::make_unique<SigningKey::OpenedKey>(keys->sealedKey, password);
        });
    return signing;
}

SignedInUser SignInOptions::signIn(
    const Invocation& invocation,
    const std::function<void(UserRegistry& registry, const UserProfile& user, const QString& password)>& opened) const {
    const QString name = userName(invocation);
    // The registry is made first, so preparing the data folder, and any notice about it, comes
    // before the password prompt.
    SignedInUser signedIn{std::make_unique<UserRegistry>(invocation.preparedDataFolder()), Session()};
    const Password password = readPassword(invocation, name);
    refuseEmpty(password);
    const std::optional<UserProfile> user = signedIn.registry->checkLogin(name, password.text());
    if (!user)
        throw CommandFailure(QStringLiteral("用户名或密码错误，无法登录。"));
    // The callback runs before the session starts, so a throw, such as a missing signing key,
    // leaves no session; the password is still in scope and is wiped when it goes out of scope.
    if (opened)
        opened(*signedIn.registry, *user, password.text());
    signedIn.session.signIn(*user);
    return signedIn;
}
