// quillon-cli: checks and automation on the data of Quillon, without windows.
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/UsersCommand.h"
#include "cli/VerifyCommand.h"
#include "cli/VolumeCommand.h"
#include "shell/ProcessSecurity.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    ProtectProcess();
    // Reports are laid out with the fonts of the system; no window ever shows.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The application's name, so that the default data folder is the application's.
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<UsersCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    commands.push_back(std::make_unique<VolumeCommand>());
    return RunCommandLine(QCoreApplication::arguments(), commands);
}
