#pragma once

#include "cli/Command.h"

// quillon-cli check FILE: whether FILE is a diary that import would take, and
// whether its signed days are as they were signed.
class CheckCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    QList<CommandArgument> arguments() const override;
    void run(const Invocation& invocation) const override;
};
