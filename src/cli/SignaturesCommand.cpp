/*
 * Implements the signatures subcommand: after sign-in it opens the user's diary in the registry's
 * data folder and reports its signatures, checking each signer against the registry's public keys.
 */
#include "cli/SignaturesCommand.h"

#include "cli/SignatureReport.h"
#include "store/Connection.h"
#include "store/Storage.h"
#include "users/UserRegistry.h"

QString SignaturesCommand::name() const {
    return QStringLiteral("signatures");
}

QString SignaturesCommand::description() const {
    return QStringLiteral("检查 --user 的日记的签认：每一天有问题的日记一行（日期和问题），最后一行是各种天数；"
                          "有签认的日记与签认不符时退出码为 1。");
}

QList<QCommandLineOption> SignaturesCommand::options() const {
    return m_signIn.options();
}

void SignaturesCommand::run(const Invocation& invocation) const {
    const SignedInUser signedIn = m_signIn.signIn(invocation);
    const std::unique_ptr<Connection> diary =
        Storage(signedIn.registry->dataFolder()).openDiary(signedIn.session.user().fileName);
    const QSet<QByteArray> registeredKeys = signedIn.registry->publicKeys();
    // The report is printed before the check can throw, so the findings are shown even when the
    // command fails.
    requireIntactSignatures(printSignatureReport(*diary, &registeredKeys));
}
