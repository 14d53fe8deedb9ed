/*
 * Implements verify: run prints ok only when signIn returns instead of throwing.
 */
#include "cli/VerifyCommand.h"

#include "users/UserRegistry.h"

QString VerifyCommand::name() const {
    return QStringLiteral("verify");
}

QString VerifyCommand::description() const {
    return QStringLiteral("用 --user 的用户名和密码登录：正确则输出 ok，否则拒绝。");
}

QList<QCommandLineOption> VerifyCommand::options() const {
    return m_signIn.options();
}

void VerifyCommand::run(const Invocation& invocation) const {
    m_signIn.signIn(invocation);
    printOut(QStringLiteral("ok"));
}
