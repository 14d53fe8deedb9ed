// quillon-cli: checks and automation on the data of Quillon, without windows.
#include "cli/CheckCommand.h"
#include "cli/CommandLine.h"
#include "cli/ServerCommand.h"
#include "cli/SignCommand.h"
#include "cli/SignaturesCommand.h"
#include "cli/StatsCommand.h"
#include "cli/UsersCommand.h"
#include "cli/VerifyCommand.h"
#include "cli/VolumeCommand.h"
#include "core/ProcessSecurity.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    protectProcess();
    // Reports are laid out with the fonts of the system; no window ever shows.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Scripts read stderr line by line: Qt's own notices (a missing runtime
    // folder, say) stay out of it; what goes wrong in a command is told there.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    QGuiApplication app(argc, argv);
    // The application's name, so that the default data folder is the application's.
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLON_VERSION));

    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<UsersCommand>());
    commands.push_back(std::make_unique<VerifyCommand>());
    commands.push_back(std::make_unique<VolumeCommand>());
    commands.push_back(std::make_unique<StatsCommand>());
    commands.push_back(std::make_unique<SignCommand>());
    commands.push_back(std::make_unique<SignaturesCommand>());
    commands.push_back(std::make_unique<ServerCommand>());
    return runCommandLine(QCoreApplication::arguments(), commands);
}
