/*
 * Carries out quillon-cli sign. It reads --through, signs the user in with his signing key opened,
 * and opens his diary file in the data folder of the registry he was checked against. It then
 * signs each day through that date that is still unsigned and prints how many days were signed.
 */
#include "cli/SignCommand.h"

#include "store/Connection.h"
#include "store/Storage.h"
#include "users/DiarySignatures.h"
#include "users/SigningKey.h"
#include "users/UserRegistry.h"

QString SignCommand::name() const {
    return QStringLiteral("sign");
}

QString SignCommand::description() const {
    return QStringLiteral("用 --user 的密钥签认他的日记中到 --through 为止还没有签认的每一天，输出签认的天数。");
}

QList<QCommandLineOption> SignCommand::options() const {
    return m_signIn.options() + QList<QCommandLineOption>{m_through};
}

void SignCommand::run(const Invocation& invocation) const {
    // The date is read before sign-in, so a missing or bad --through fails before any password
    // prompt.
    const QDate through = dateOption(invocation.parser(), m_through);
    const SigningUser signing = m_signIn.signInToSign(invocation);
    const UserProfile& user = signing.signedIn.session.user();
    const std::unique_ptr<Connection> diary = Storage(signing.signedIn.registry->dataFolder()).openDiary(user.fileName);
    DiarySignatures signatures(*diary);
    // The printed count is the value signDays returns for the days unsignedDays found up to and
    // including through.
    const int count = signatures.signDays(signatures.unsignedDays(through), *signing.key, user.name);
    printOut(QStringLiteral("已签认 %1 天。").arg(count));
}
