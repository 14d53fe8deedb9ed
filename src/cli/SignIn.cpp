#include "cli/SignIn.h"

#include "cli/Password.h"
#include "users/DMJrnlUsers.h"

std::unique_ptr<TJrnlUsersDataModule> SignInOptions::signIn(const Invocation& invocation) const {
    const QString name = invocation.parser().value(m_user);
    if (name.isEmpty())
        throw UsageError(QStringLiteral("需要用 --user NAME 给出用户名。"));
    auto users = std::make_unique<TJrnlUsersDataModule>(invocation.preparedDataFolder());
    const Password password = ReadPassword(invocation.parser().isSet(m_passwordStdin) ? PasswordSource::StandardInput
                                                                                      : PasswordSource::Terminal,
                                           QStringLiteral("用户 %1 的密码：").arg(name));
    // The same refusals as the sign-in dialog's.
    if (password.text().isEmpty())
        throw CommandFailure(QStringLiteral("密码不能为空，无法登录。"));
    if (!users->CheckLogin(name, password.text()))
        throw CommandFailure(QStringLiteral("用户名或密码错误，无法登录。"));
    return users;
}
