#include "app/Program.h"
#include "app/StartOptions.h"
#include "core/ProcessSecurity.h"
#include "core/ProgramFolder.h"
#include "gui/main/QtTranslation.h"
#include "gui/main/QuillonApplication.h"
#include "gui/main/SingleInstance.h"
#include "gui/main/SplashScreen.h"
#include "gui/tools/DiaryFolderPicker.h"
#include "gui/users/ServerPasswordDialog.h"
#include "gui/widgets/Artwork.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"
#include "store/DataFolder.h"

#include <QScopeGuard>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

void printLine(std::FILE* stream, const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Answers a command line that does not start the program: the exit code, or
// nothing when the program is to start.
std::optional<int> answer(const StartOptions& options) {
    switch (options.request) {
    case StartOptions::Request::Help:
        printLine(stdout, StartOptions::helpText());
        return 0;
    case StartOptions::Request::Version:
        printLine(stdout, QStringLiteral("quillon ") + QStringLiteral(QUILLON_VERSION));
        return 0;
    case StartOptions::Request::Invalid:
        printLine(stderr, QStringLiteral("quillon：") + options.error);
        printLine(stderr, StartOptions::usageHint());
        return 2;
    case StartOptions::Request::Start:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    protectProcess();
    // Help and the version need no display: they are answered before the GUI
    // application, which connects to one, is made.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const StartOptions early = StartOptions::parse(arguments);
        if (early.request == StartOptions::Request::Help || early.request == StartOptions::Request::Version)
            return *answer(early);
    }

    QuillonApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));
    // The desktop entry, the icon and the Wayland app id share this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLON_APP_ID));

    // Qt has taken its own options out by now; what is left has to be ours.
    const StartOptions options = StartOptions::parse(QCoreApplication::arguments());
    if (const std::optional<int> code = answer(options))
        return *code;

    // A copy of the program already runs for this user: bring it forward instead.
    if (SingleInstance::sendRestoreRequest())
        return 0;

    installQtTranslation(app, QLocale::system());
    QApplication::setWindowIcon(Artwork::applicationIcon());
    QApplication::setFont(Fonts::font(QStringLiteral("宋体"), 12));
    installMessageBoxPresenter();

    DataFolder folder = DataFolder::choose(options.dataDir, programFolder());
    QString notice;
    if (!guarded([&] { notice = folder.prepare(programFolder()); }))
        return 1;
    // A server that wants a password libpq found nowhere gets it typed in now.
    bool unlocked = false;
    if (!guarded([&] { unlocked = ServerPasswordDialog::unlock(folder); }))
        return 1;
    if (!unlocked)
        return 0;

    auto splash = std::make_unique<SplashScreen>();
    splash->setWindowTitle(QStringLiteral("Quillon"));
    splash->show();
    splash->repaint();
    delayProcessingEvents(3000);

    std::unique_ptr<Program> program;
    SingleInstance instance;
    const bool created = guarded([&] {
        const auto dropSplash = qScopeGuard([&splash] {
            splash->repaint();
            splash.reset();
        });
        program = std::make_unique<Program>(folder);
        QObject::connect(&instance, &SingleInstance::restoreRequested, &program->mainWindow(),
                         &MainWindow::bringToFront);
        instance.listen();
    });
    if (!created)
        return 0;
    program->mainWindow().show();
    if (!notice.isEmpty())
        MessageBox::show(notice, QStringLiteral("Quillon"), MessageBox::Information);
    return QApplication::exec();
}
