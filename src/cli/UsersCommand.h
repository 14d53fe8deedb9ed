#pragma once

#include "cli/Command.h"

// quillon-cli users: the registered users, one a line.
class UsersCommand : public Command {
public:
    QString name() const override;
    QString description() const override;
    void run(const Invocation& invocation) const override;
};
