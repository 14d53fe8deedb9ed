#include "reports/DMJrnlReprot.h"
#include "shell/Artwork.h"
#include "shell/ErrorBox.h"
#include "shell/Fonts.h"
#include "shell/FormJrnlMain.h"
#include "shell/FormJrnlSplash.h"
#include "shell/MessageBox.h"
#include "shell/ProcessSecurity.h"
#include "shell/QuillonApplication.h"
#include "shell/SingleInstance.h"
#include "shell/UnitGlobal.h"
#include "store/DMJrnlComm.h"
#include "store/DataFolder.h"
#include "tools/FormJrnlExIm.h"
#include "users/DMJrnlUsers.h"

#include <QCommandLineParser>
#include <QScopeGuard>
#include <memory>

int main(int argc, char** argv) {
    ProtectProcess();
    QuillonApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillon"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillon 施工日志"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Keep the registry, the diaries and the settings in DIR."),
                                     QStringLiteral("DIR"));
    parser.addOption(dataDir);
    parser.process(app);

    // A copy of the program already runs for this user: bring it forward instead.
    if (SingleInstance::sendRestoreRequest())
        return 0;

    QApplication::setWindowIcon(Artwork::applicationIcon());
    QApplication::setFont(Fonts::font(QStringLiteral("宋体"), 12));
    InstallMessageBoxPresenter();

    const DataFolder folder = DataFolder::choose(parser.value(dataDir), ProgramFolder());
    QString notice;
    if (!Guarded([&] { notice = folder.prepare(ProgramFolder()); }))
        return 1;

    auto splash = std::make_unique<TJrnlSplashForm>();
    splash->setWindowTitle(QStringLiteral("Quillon"));
    splash->show();
    splash->repaint();
    Delay(3000);

    // The data modules come first: the main window's controls bind to them as
    // it is built.
    std::unique_ptr<TJrnlReportDataModule> reports;
    std::unique_ptr<TJrnlCommDataModule> comm;
    std::unique_ptr<TJrnlUsersDataModule> users;
    std::unique_ptr<TJrnlMainForm> mainForm;
    // The import and export picker keeps its folder tree from one use to the next.
    std::unique_ptr<TJrnlExImForm> exim;
    SingleInstance instance;
    const bool created = Guarded([&] {
        const auto dropSplash = qScopeGuard([&splash] {
            splash->repaint();
            splash.reset();
        });
        reports = std::make_unique<TJrnlReportDataModule>();
        comm = std::make_unique<TJrnlCommDataModule>(folder);
        JrnlCommDataModule = comm.get();
        users = std::make_unique<TJrnlUsersDataModule>(folder);
        JrnlUsersDataModule = users.get();
        mainForm = std::make_unique<TJrnlMainForm>();
        exim = std::make_unique<TJrnlExImForm>(mainForm.get());
        JrnlExImForm = exim.get();
        QObject::connect(&instance, &SingleInstance::restoreRequested, mainForm.get(), &TJrnlMainForm::RestoreRequest);
        instance.listen();
    });
    if (!created)
        return 0;
    mainForm->show();
    if (!notice.isEmpty())
        MessageBox::show(notice, QStringLiteral("Quillon"), MessageBox::Information);
    return QApplication::exec();
}
