// Figures for the statistics of the generated ten-year diary (3,650 days,
// 18,250 crew rows), open as the main window holds it: taking what they are
// made of from its rows, and working them out and laying out their tables, by
// day, week and month. It
// prints the figures with their targets and exits 0 whether they are met or
// not; only a failure to run, or a wrong answer, exits 1.
#include "BenchSupport.h"
#include "stats/DiaryStatistics.h"
#include "stats/StatsExport.h"
#include "store/Diary.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

using namespace Bench;

// Each measure below times this many runs; the section heading says they come after a first one.
constexpr int Runs = 20;
// Only the median of the full path (read, worked out and with tables) is held to this target, once
// per grouping.
constexpr double TargetMs = 100;

int run() {
    const BenchFolder folder;
    const BuiltDiary built = beginBenchmark("Quillon statistics benchmark", folder);
    Diary diary(folder.dataFolder());
    // Opening is timed once, outside measure, so it adds nothing to the statistics figures.
    const auto opening = SteadyClock::now();
    diary.openDiary(folder.diaryFile());
    std::printf("\n  %-40s %9.0f ms\n", "diary opened (once, as at sign-in)", millisecondsSince(opening));
    const QDate from = firstDay();
    const QDate to = from.addDays(DayCount - 1);

    std::printf("\nStatistics of the whole diary (%d runs after a first one)\n", Runs);
    DiaryFacts facts;
    // Each run replaces facts, and the groupings below all work on what the last run read.
    const Timing read = measure(Runs, [&] { facts = DiaryFacts::read(diary, from, to); });
    printTiming("taken from the open diary", read);
    check("  days read", qint64(facts.days.size()), DayCount);
    check("  crew rows read", qint64(facts.crewRows.size()), qint64(DayCount) * CrewRowsPerDay);
    // The man-days are summed straight from hd_actual over the rows forEachStoredRow visits, apart
    // from DiaryFacts, so each grouping's total is checked against the rows themselves.
    qint64 storedManDays = 0;
    const Field* attendance = diary.crewRows()->fieldByName(QStringLiteral("hd_actual"));
    diary.crewRows()->forEachStoredRow([&] { storedManDays += attendance->value().toLongLong(); });

    // The expected period counts: one per day, the week count taken from statsPeriods itself, and
    // the month count fixed at 120.
    const struct {
        const char* name;
        StatsGrouping grouping;
        qint64 periods;
    } groupings[] = {{"by day", StatsGrouping::Day, DayCount},
                     {"by week", StatsGrouping::Week, qint64(statsPeriods(from, to, StatsGrouping::Week).size())},
                     {"by month", StatsGrouping::Month, 120}};
    for (const auto& g : groupings) {
        std::printf("\n%s\n", g.name);
        qint64 manDays = 0;
        qint64 periods = 0;
        // Without the tables; periods keeps the count from the last run for the check further
        // down.
        const Timing computed = measure(Runs, [&] {
            const DiaryStatistics statistics(facts, from, to, g.grouping, StatsThresholds{});
            manDays = statistics.totalManDays();
            periods = qint64(statistics.periods().size());
        });
        printTiming("worked out", computed);
        qint64 crewRows = 0;
        // Only the first table's rows are counted, and the check expects one row per crew plus the
        // 合计 row.
        const Timing tables = measure(Runs, [&] {
            const DiaryStatistics statistics(facts, from, to, g.grouping, StatsThresholds{});
            crewRows = qint64(statistics.tables().front().rows.size());
        });
        printTiming("worked out, with the three tables", tables);
        // Reads the facts anew on each run as well. manDays is overwritten here, so the man-days
        // check tests this path's result.
        const Timing whole = measure(Runs, [&] {
            const DiaryStatistics statistics(DiaryFacts::read(diary, from, to), from, to, g.grouping,
                                             StatsThresholds{});
            manDays = statistics.totalManDays();
            crewRows = qint64(statistics.tables().front().rows.size());
        });
        printTiming("taken, worked out, with the tables", whole, "(target < 100 ms)", whole.median < TargetMs);
        check("  man-days", manDays, storedManDays);
        // One more statistics object, untimed, feeds the two exports, which are each timed once.
        const DiaryStatistics statistics(facts, from, to, g.grouping, StatsThresholds{});
        for (const auto& [format, name] :
             {std::pair{StatsFormat::Csv, "statistics.csv"}, std::pair{StatsFormat::Xlsx, "statistics.xlsx"}}) {
            const QString path = folder.path() + QString::fromLatin1(name);
            const auto start = SteadyClock::now();
            exportStatistics(statistics.tables(), format, path);
            std::printf("  %-40s %9.1f ms, %lld bytes\n", name, millisecondsSince(start),
                        static_cast<long long>(QFileInfo(path).size()));
        }
        // This count comes from the "worked out" runs, not the ones with tables.
        check("  periods", periods, g.periods);
        check("  manpower rows (crews and 合计)", crewRows, qint64(built.crews.size()) + 1);
    }
    return printTotals();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmark("quillon-stats-bench", run);
}
