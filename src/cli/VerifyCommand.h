#pragma once

#include "cli/Command.h"
#include "cli/SignIn.h"

// quillon-cli verify --user NAME: whether the user's password is right, for
// scripts that check it before a long job.
class VerifyCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<QCommandLineOption> options() const override;
    void run(const Invocation& invocation) const override;

private:
    SignInOptions m_signIn;
};
