#pragma once

#include "cli/Command.h"
#include "cli/SignIn.h"

// quillon-cli signatures --user NAME: checks every signature of the user's
// diary against the days as they are now and against the registered users'
// keys, and fails when a signed day is not as it was signed.
class SignaturesCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    void run(const Invocation& invocation) const override;

private:
    SignInOptions m_signIn;
};
