#pragma once

#include "cli/Command.h"
#include "cli/SignIn.h"

// quillon-cli sign --user NAME --through DATE: signs every day of the user's
// diary dated through DATE that is not signed yet, with his signing key.
class SignCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    void run(const Invocation& invocation) const override;

private:
    SignInOptions m_signIn;
    QCommandLineOption m_through{QStringLiteral("through"),
                                 QStringLiteral("签认到这一天为止（含这一天），YYYY-MM-DD。"), QStringLiteral("DATE")};
};
