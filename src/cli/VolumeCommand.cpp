/*
 * Implements the volume subcommand. It checks the paper and output options and the date order,
 * then signs in and opens the diary. It binds the days in the period into an ArchiveVolume on the
 * A4 or A3 day sheet and writes it as a PDF. Finally it prints the file, the day counts and the
 * page count.
 */
#include "cli/VolumeCommand.h"

#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Session.h"
#include "reports/ArchiveVolume.h"
#include "reports/DiaryReports.h"
#include "store/Diary.h"
#include "users/UserRegistry.h"

#include <QDate>
#include <QDir>

QString VolumeCommand::name() const {
    return QStringLiteral("volume");
}

QString VolumeCommand::description() const {
    return QStringLiteral("把 --user 的日记从 --from 到 --to 装订成一册，写成 PDF 文件 --output。");
}

QList<QCommandLineOption> VolumeCommand::options() const {
    return m_signIn.options() + m_period.options() +
           QList<QCommandLineOption>{m_paper, m_noCover, m_noContents, m_output};
}

void VolumeCommand::run(const Invocation& invocation) const {
    const QCommandLineParser& parser = invocation.parser();
    const QDate from = m_period.from(parser);
    const QDate to = m_period.to(parser);
    // The value is upper-cased, so a4 passes as well; the same value picks the sheet below, and
    // only A4 or A3 can reach that choice.
    const QString paper = parser.value(m_paper).toUpper();
    if (paper != u"A4" && paper != u"A3")
        throw UsageError(QStringLiteral("--paper 只能是 A4 或 A3：%1").arg(parser.value(m_paper)));
    const QString output = parser.value(m_output);
    if (output.isEmpty())
        throw UsageError(QStringLiteral("需要用 --output FILE 给出要写的 PDF 文件。"));
    PeriodOptions::requireOrdered(from, to);

    const SignedInUser signedIn = m_signIn.signIn(invocation);
    const UserProfile& user = signedIn.session.user();
    Diary diary(signedIn.registry->dataFolder());
    diary.openDiary(user.fileName);
    DiaryReports reports(diary, signedIn.session);
    ArchiveVolume::Options options;
    // Both flags are negative options, so the cover and the contents are printed unless the user
    // turns them off.
    options.cover = !parser.isSet(m_noCover);
    options.contents = !parser.isSet(m_noContents);
    // The volume gets the whole day table and also the days in range. The cover takes the user's
    // project, name and position and today's date from Clock, so tests can fix that date.
    ArchiveVolume volume(paper == u"A4" ? *reports.daySheetA4() : *reports.daySheetA3(), *diary.days(),
                         VolumeDays::inRange(*diary.days(), from, to), options,
                         {user.project, user.name, user.position}, Clock::now().date());
    volume.writePdf(output);
    printOut(QStringLiteral("%1：%2，%3 页")
                 .arg(QDir::toNativeSeparators(output))
                 .arg(diaryCountText(qsizetype(volume.days().days.size()), volume.days().dateCount()))
                 .arg(volume.pageCount()));
}
