#include "shell/UnitGlobal.h"

#include "shell/Clock.h"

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

QString ProgramFolder() {
    if (!programFolderOverride.isEmpty())
        return programFolderOverride;
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

void SetProgramFolder(const QString& folder) {
    programFolderOverride = folder.isEmpty() ? QString() : withTrailingSlash(folder);
}

void Delay(quint32 milliseconds) {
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

// TMPDIR as it stands: a folder that is gone must fail the caller's write rather
// than send it elsewhere, as QDir::tempPath() would.
QString GetTempFolder() {
    const QString fromEnvironment = qEnvironmentVariable("TMPDIR");
    return withTrailingSlash(fromEnvironment.isEmpty() ? QDir::tempPath() : QDir::cleanPath(fromEnvironment));
}

QLocale DateLocale() {
    // Without a locale of its own the system would give the C locale's English
    // dates; the program speaks Chinese, so it takes the Chinese forms then.
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China) : system;
}

QString ShortDateText(const QDate& date) {
    return DateLocale().toString(date, QLocale::ShortFormat);
}

QString DiaryCountText(qsizetype entries, qsizetype dates) {
    return QStringLiteral("%1 篇日记，%2 天").arg(entries).arg(dates);
}
