/*
 * Implements the stats subcommand. It checks every option before signing in, then reads the
 * diary's facts over the period. It groups them with the cold and hot thresholds from the data
 * folder's settings and exports the tables to the output file. Bad options raise UsageError, and
 * an empty period raises CommandFailure.
 */
#include "cli/StatsCommand.h"

#include "core/DateText.h"
#include "stats/DiaryStatistics.h"
#include "stats/StatsExport.h"
#include "store/Diary.h"
#include "users/UserRegistry.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Case is folded, so DAY and Day both match; any other word is a usage error.
StatsGrouping groupingOption(const QString& value) {
    const QString by = value.toLower();
    if (by == u"day")
        return StatsGrouping::Day;
    if (by == u"week")
        return StatsGrouping::Week;
    if (by == u"month")
        return StatsGrouping::Month;
    throw UsageError(QStringLiteral("--by 只能是 day、week 或 month：%1").arg(value));
}

// The format --format names, or else the one the file's extension tells.
StatsFormat formatOption(const QCommandLineParser& parser, const QCommandLineOption& option, const QString& output) {
    const bool given = parser.isSet(option);
    // An explicit --format wins over the extension; for example, --output a.csv --format xlsx
    // writes a workbook named a.csv.
    const QString format = given ? parser.value(option).toLower() : QFileInfo(output).suffix().toLower();
    if (format == u"csv")
        return StatsFormat::Csv;
    if (format == u"xlsx")
        return StatsFormat::Xlsx;
    // The message depends on where the word came from: the user's --format value or the file
    // name's suffix.
    if (given)
        throw UsageError(QStringLiteral("--format 只能是 csv 或 xlsx：%1").arg(parser.value(option)));
    throw UsageError(
        QStringLiteral("从 --output 的扩展名看不出文件格式（应为 .csv 或 .xlsx），请用 --format csv|xlsx 给出。"));
}

} // namespace

QString StatsCommand::name() const {
    return QStringLiteral("stats");
}

QString StatsCommand::description() const {
    return QStringLiteral(
        "统计 --user 的日记从 --from 到 --to 的人工、天气和完整性，写成 CSV 或 .xlsx 文件 --output。");
}

QList<QCommandLineOption> StatsCommand::options() const {
    return m_signIn.options() + m_period.options() + QList<QCommandLineOption>{m_by, m_format, m_output};
}

void StatsCommand::run(const Invocation& invocation) const {
    const QCommandLineParser& parser = invocation.parser();
    const QDate from = m_period.from(parser);
    const QDate to = m_period.to(parser);
    const StatsGrouping grouping = groupingOption(parser.value(m_by));
    const QString output = parser.value(m_output);
    if (output.isEmpty())
        throw UsageError(QStringLiteral("需要用 --output FILE 给出要写的文件。"));
    const StatsFormat format = formatOption(parser, m_format, output);
    // The order of the dates is checked before sign-in, so a bad command line fails without
    // signing in.
    PeriodOptions::requireOrdered(from, to);

    const SignedInUser signedIn = m_signIn.signIn(invocation);
    const DataFolder& folder = signedIn.registry->dataFolder();
    Diary diary(folder);
    diary.openDiary(signedIn.session.user().fileName);
    const DiaryStatistics statistics(DiaryFacts::read(diary, from, to), from, to, grouping,
                                     folder.settings().statsThresholds());
    // An empty range stops before export, so no output file is written.
    if (statistics.isEmpty())
        throw CommandFailure(QStringLiteral("所选日期范围内没有日记。"));
    exportStatistics(statistics.tables(), format, output);
    printOut(QStringLiteral("%1：%2，%3 个班组")
                 .arg(QDir::toNativeSeparators(output))
                 .arg(diaryCountText(statistics.entryCount(), statistics.totalCompleteness().recorded))
                 .arg(statistics.crews().size()));
}
