// Figures for the printed forms on the generated ten-year diary: the listing of
// one section over every day, laid out and written as PDF, with the longest
// time a progress window would wait for a callback, and the A4 one-day sheet of
// a day with many crew rows, and archive volumes of one and of all ten years
// written to PDF, with the process's peak memory. It prints the figures with their targets and exits
// 0 whether they are met or not; only a failure to run, or a wrong answer, exits 1.
#include "BenchSupport.h"
#include "core/Session.h"
#include "reports/ArchiveVolume.h"
#include "reports/DiaryReports.h"
#include "reports/ReportRenderer.h"
#include "store/Diary.h"
#include "store/Field.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using namespace Bench;

constexpr int ListingRuns = 3;
constexpr int SheetRuns = 11;
constexpr int SheetCrewRows = 60;

constexpr double ListingPrepareTargetMs = 3000;
constexpr double ListingPdfTargetMs = 10000;
constexpr double CallbackGapTargetMs = 100;
constexpr double SheetPrepareTargetMs = 200;
constexpr int YearVolumeRuns = 3;
constexpr double YearVolumeTargetMs = 8000;
constexpr double TenYearVolumeTargetMs = 60000;
constexpr double VolumePeakTargetMiB = 500;

// When the progress callbacks of one run came. The longest time between two of
// them is how long a progress window could neither repaint nor see its cancel
// button; the waits before the first and after the last are kept apart.
class CallbackGaps {
public:
    void start() {
        m_last = SteadyClock::now();
        m_between = 0;
        m_beforeFirst = 0;
        m_calls = 0;
    }

    bool tick() {
        const auto now = SteadyClock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - m_last).count();
        if (m_calls == 0)
            m_beforeFirst = gap;
        else
            m_between = std::max(m_between, gap);
        m_last = now;
        ++m_calls;
        return true;
    }

    void finish() { m_afterLast = millisecondsSince(m_last); }

    double between() const { return m_between; }
    double beforeFirst() const { return m_beforeFirst; }
    double afterLast() const { return m_afterLast; }
    int calls() const { return m_calls; }

private:
    SteadyClock::time_point m_last;
    double m_between = 0;
    double m_beforeFirst = 0;
    double m_afterLast = 0;
    int m_calls = 0;
};

// Runs of a job that reports progress: the times, the longest gap between
// callbacks of each run, and the longest waits before the first and after the
// last callback over all runs.
struct ProgressRuns {
    std::vector<double> times;
    std::vector<double> gaps;
    double beforeFirst = 0;
    double afterLast = 0;
    int calls = 0;

    template <typename Fn> void run(Fn fn) {
        CallbackGaps watch;
        watch.start();
        const auto start = SteadyClock::now();
        fn([&watch](int) { return watch.tick(); });
        watch.finish();
        times.push_back(millisecondsSince(start));
        gaps.push_back(watch.between());
        beforeFirst = std::max(beforeFirst, watch.beforeFirst());
        afterLast = std::max(afterLast, watch.afterLast());
        calls = watch.calls();
    }

    void print(const char* what, const char* target, double targetMs) const {
        const Timing t = summarize(times);
        printTiming(what, t, target, t.median < targetMs);
        const Timing g = summarize(gaps);
        printTiming("  longest gap between callbacks", g, "median < 100 ms", g.median < CallbackGapTargetMs);
        std::printf("  %-40s %d a run; before the first %.2f ms, after the last %.2f ms (longest of the runs)\n",
                    "  callbacks", calls, beforeFirst, afterLast);
    }
};

template <typename Predicate> int countItems(const PreparedReport& report, Predicate predicate) {
    int count = 0;
    for (const PreparedPage& page : report.pages)
        count += static_cast<int>(std::count_if(page.items.cbegin(), page.items.cend(), predicate));
    return count;
}

// The page objects of a PDF file; QPdfWriter leaves their dictionaries uncompressed.
int pdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = file.readAll();
    int count = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s")
            ++count;
    return count;
}

void printPdf(const char* what, const QString& path) {
    const double size = static_cast<double>(QFileInfo(path).size());
    std::printf("  %-40s %.0f bytes (%.2f MiB)\n", what, size, mebibytes(size));
}

// The row of the day with this key in the data set, or -1.
int rowOfDay(DataSet& days, qint64 key) {
    const Field* id = days.fieldByName(QStringLiteral("hd_did"));
    for (int row = 0; row < days.recordCount(); ++row)
        if (days.valueAt(row, id).toLongLong() == key)
            return row;
    return -1;
}

void measureListing(DiaryReports& reports, const Session& session, const BenchFolder& folder) {
    std::printf("\nListing of section %d over every day (%d runs after a first one)\n", session.query().section,
                ListingRuns);
    const QString pdfPath = folder.path() + QStringLiteral("listing.pdf");
    reports.previewSectionListing([&](Report& listing) {
        const auto prepareListing = [&](const Report::Progress& progress) { listing.prepare(progress); };
        // The first preparation in a process measures every character anew.
        ProgressRuns first;
        first.run(prepareListing);
        std::printf("  %-40s %9.2f ms, longest gap between callbacks %.2f ms, before the first %.2f ms\n",
                    "prepare, first run", first.times.front(), first.gaps.front(), first.beforeFirst);

        ProgressRuns prepare;
        for (int i = 0; i < ListingRuns; ++i)
            prepare.run(prepareListing);
        prepare.print("prepare", "median < 3000 ms", ListingPrepareTargetMs);
        const PreparedReport& prepared = listing.prepared();
        std::printf("  %-40s %d\n", "pages", static_cast<int>(prepared.pages.size()));
        check("  days on the pages",
              countItems(prepared, [](const PreparedItem& item) { return item.name == u"memBrowField"; }), DayCount);
        std::printf("  %-40s %d\n", "boxes whose text is cut", static_cast<int>(prepared.cuts.size()));

        ProgressRuns pdf;
        for (int i = 0; i < ListingRuns; ++i)
            pdf.run([&](const ReportRenderer::Progress& progress) {
                ReportRenderer::writePdf(prepared, pdfPath, progress);
            });
        pdf.print("writePdf", "median < 10000 ms", ListingPdfTargetMs);
        printPdf("  PDF size", pdfPath);
        check("  pages in the PDF", pdfPageCount(pdfPath), static_cast<qint64>(prepared.pages.size()));
    });
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Archive volumes of the A4 sheets written as PDF: the first year three times,
// then all ten years once, with the process's peak memory after each. They
// run first, so that the peak is the volume's and the open diary's.
void measureVolumes(DiaryReports& reports, const UserProfile& user, DataSet& days, const BenchFolder& folder) {
    const QString pdfPath = folder.path() + QStringLiteral("volume.pdf");
    const ArchiveVolume::Owner owner{user.project, user.name, user.position};
    const auto write = [&](const QDate& to, const ReportRenderer::Progress& progress) {
        ArchiveVolume volume(*reports.daySheetA4(), days, VolumeDays::inRange(days, firstDay(), to), {}, owner,
                             QDate(2026, 12, 13));
        if (!volume.writePdf(pdfPath, progress, progress))
            throw std::runtime_error("the volume stopped");
        return volume.pageCount();
    };
    std::printf("\nArchive volume of the first year, A4 (%d runs)\n", YearVolumeRuns);
    ProgressRuns year;
    int pages = 0;
    for (int i = 0; i < YearVolumeRuns; ++i)
        year.run([&](const ReportRenderer::Progress& progress) {
            pages = write(firstDay().addYears(1).addDays(-1), progress);
        });
    year.print("writePdf", "median < 8000 ms", YearVolumeTargetMs);
    std::printf("  %-40s %d\n", "pages", pages);
    printPdf("  PDF size", pdfPath);
    check("  pages in the PDF", pdfPageCount(pdfPath), pages);

    std::printf("\nArchive volume of all ten years, A4 (1 run)\n");
    ProgressRuns all;
    all.run(
        [&](const ReportRenderer::Progress& progress) { pages = write(firstDay().addDays(DayCount - 1), progress); });
    all.print("writePdf", "< 60000 ms", TenYearVolumeTargetMs);
    std::printf("  %-40s %d\n", "pages", pages);
    printPdf("  PDF size", pdfPath);
    check("  pages in the PDF", pdfPageCount(pdfPath), pages);
    const double peak = peakResidentMiB();
    std::printf("  %-40s %9.1f MiB  (target < 500 MiB) %s\n", "peak memory of the process", peak,
                verdict(peak < VolumePeakTargetMiB));
    QFile::remove(pdfPath);

    // The preview holds every page of the volume at once; it takes up to
    // 6000 pages, about three years of this diary.
    std::printf("\nArchive volume of the first three years prepared for the preview (1 run)\n");
    ArchiveVolume volume(*reports.daySheetA4(), days,
                         VolumeDays::inRange(days, firstDay(), firstDay().addYears(3).addDays(-1)), {}, owner,
                         QDate(2026, 12, 13));
    const auto start = SteadyClock::now();
    volume.plan();
    const PreparedReport preview = volume.prepareAll();
    std::printf("  %-40s %9.2f ms\n", "plan and prepareAll", millisecondsSince(start));
    check("  pages", static_cast<qint64>(preview.pages.size()), volume.pageCount());
    std::printf("  %-40s %9.1f MiB\n", "peak memory of the process", peakResidentMiB());
}

void measureSheet(Diary& module, DiaryReports& reports, const BenchFolder& folder, const BuiltDiary& built) {
    const QString sheetDiary = QStringLiteral("crews.mdb");
    folder.copyDiary(sheetDiary);
    setCrewRows(folder.diaryPath(sheetDiary), built, built.fullestDay, SheetCrewRows);
    module.openDiary(sheetDiary);
    const int row = rowOfDay(*module.days(), built.dayKeys.at(static_cast<size_t>(built.fullestDay)));
    if (row < 0)
        throw std::runtime_error("the day given the crew rows is missing from the diary copy");
    module.days()->setRecNo(row);

    std::printf("\nA4 one-day sheet of %s, the day with the most text, %d crew rows (%d runs)\n",
                qPrintable(firstDay().addDays(built.fullestDay).toString(Qt::ISODate)), SheetCrewRows, SheetRuns);
    Report* sheet = reports.currentDaySheet();
    check("crew rows of the day", module.crewRows()->recordCount(), SheetCrewRows);
    const Timing prepare = measure(SheetRuns, [&] { sheet->prepare(); });
    printTiming("prepare", prepare, "median < 200 ms", prepare.median < SheetPrepareTargetMs);
    std::printf("  %-40s %d\n", "pages", static_cast<int>(sheet->prepared().pages.size()));
    check("  crew rows on the pages",
          countItems(sheet->prepared(),
                     [](const PreparedItem& item) { return item.text.contains(QStringLiteral("号楼第")); }),
          SheetCrewRows);
    check("  still on the day", module.days()->recNo(), row);

    const QString pdfPath = folder.path() + QStringLiteral("sheet.pdf");
    const Timing pdf = measure(SheetRuns, [&] { ReportRenderer::writePdf(sheet->prepared(), pdfPath); });
    printTiming("writePdf", pdf);
    printPdf("  PDF size", pdfPath);
    check("  pages in the PDF", pdfPageCount(pdfPath), static_cast<qint64>(sheet->prepared().pages.size()));
}

int run() {
    const BenchFolder folder;
    const BuiltDiary built = beginBenchmark("Quillon report benchmark", folder);

    UserProfile user;
    user.fileName = folder.diaryFile();
    user.name = QStringLiteral("张伟");
    user.project = QStringLiteral("滨江花园二期3号楼");
    Session session;
    session.signIn(user);
    session.setQueryCondition(QStringLiteral("全部日记"));
    session.setQuerySection(1);

    Diary module(folder.dataFolder());
    DiaryReports reports(module, session);
    module.openDiary(user.fileName);
    check("days shown", module.days()->recordCount(), DayCount);
    measureVolumes(reports, user, *module.days(), folder);
    measureListing(reports, session, folder);
    measureSheet(module, reports, folder, built);

    module.closeDiary();
    return printTotals();
}

} // namespace

int main(int argc, char** argv) {
    // Reports measure and draw text through Qt Gui; no screen is needed for that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmark("quillon-report-bench", run);
}
