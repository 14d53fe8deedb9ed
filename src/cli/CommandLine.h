#pragma once

#include "cli/Command.h"

#include <QStringList>
#include <memory>
#include <vector>

// The name the tool goes by in its usage lines.
inline const QString CliName = QStringLiteral("quillon-cli");

// Runs quillon-cli: arguments are the program's own, its name first. Picks the
// subcommand, parses its options, runs it and turns what it throws into the
// message and the exit code. Returns the exit code.
int runCommandLine(const QStringList& arguments, const std::vector<std::unique_ptr<Command>>& commands);
