// quillon-cli: checks and automation on the data of Quillon, without windows.
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/UsersCommand.h"
#include "cli/VerifyCommand.h"
#include "shell/ProcessSecurity.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    ProtectProcess();
    QCoreApplication app(argc, argv);
    // The application's name, so that the default data folder is the application's.
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<UsersCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    return RunCommandLine(QCoreApplication::arguments(), commands);
}
