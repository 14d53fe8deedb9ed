#include "core/ProgramFolder.h"

#include "core/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <chrono>

namespace {

QString withTrailingSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Empty while the executable's own folder is in use.
QString programFolderOverride;

} // namespace

QString programFolder() {
    if (!programFolderOverride.isEmpty())
        return programFolderOverride;
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

void setProgramFolder(const QString& folder) {
    programFolderOverride = folder.isEmpty() ? QString() : withTrailingSlash(folder);
}

QString tempFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
    return withTrailingSlash(fromEnvironment.isEmpty() ? QDir::tempPath() : QDir::cleanPath(fromEnvironment));
}

void delayProcessingEvents(quint32 milliseconds) {
    const quint32 start = Clock::tickCount();
    // The timer only wakes the wait; the tick count decides when it is over.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        // Unsigned difference, so a wrap of the tick counter still gives the true elapsed time.
        const quint32 elapsed = Clock::tickCount() - start;
        if (elapsed > milliseconds)
            return;
        if (!wake.isActive())
            wake.start(std::chrono::milliseconds(milliseconds - elapsed + 1));
        // Sleeps until a window message, a timer or the wake-up arrives.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
