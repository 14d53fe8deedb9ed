// Figures for the diary store on a generated ten-year diary: opening, counting,
// the keyword query, sorting and storing a day, with a plain memmem scan of the
// same text as the yardstick for the query, the peak memory of the module, and
// signing in from the password to the counted days.
// It prints the figures with their targets and exits 0 whether they are met or
// not; only a failure to run, or a wrong answer, exits 1.
#include "BenchSupport.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "store/Diary.h"
#include "store/Field.h"
#include "users/PasswordHash.h"
#include "users/UserRegistry.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Bench;

constexpr int OpenRuns = 5;
constexpr int SignInRuns = 5;
constexpr int Runs = 11;

constexpr double OpenTargetMs = 1000;
constexpr double QuickTargetMs = 20;
constexpr double QueryTargetMs = 100;
constexpr double QueryToScanTarget = 4;
constexpr double MemoryToTextTarget = 3;

QString missingKeyword() {
    return QStringLiteral("不存在的关键词XYZ");
}

long peakResidentKb(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// ---- the module alone, in a child process ----

struct ChildReport {
    long startKb = 0; // resident at the fork, before the diary was touched
    int days = -1;
    int afterKeyword = -1;
    int afterReset = -1;
    char error[512] = {};
};

struct ModulePeak {
    ChildReport report;
    long peakKb = 0;
};

// Hands every memo section of every day to fn, in the order the data set holds them.
template <typename Fn> void forEachSection(Diary& module, Fn fn) {
    std::vector<Field*> sections;
    for (int section = 1; section <= SectionCount; ++section)
        sections.push_back(module.days()->fieldByName(sectionField(section)));
    module.days()->disableControls();
    for (module.days()->first(); !module.days()->eof(); module.days()->next())
        for (const Field* f : sections)
            fn(f->asUtf8());
    module.days()->enableControls();
}

QDateTime anyMoment() {
    return QDateTime(firstDay(), QTime(0, 0));
}

// The child inherits only what the parent holds at the fork, which is nothing
// of the diary; its peak is the module's own.
ModulePeak measureModulePeak(const DataFolder& folder, const QString& diaryFile) {
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error(std::strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        throw std::runtime_error(std::strerror(error));
    }
    if (pid == 0) {
        close(fds[0]);
        ChildReport report;
        report.startKb = peakResidentKb(RUSAGE_SELF);
        try {
            Diary module(folder);
            module.openDiary(diaryFile);
            report.days = module.dayCount();
            module.setFilter(0, 1, anyMoment(), anyMoment(), 0, missingKeyword());
            report.afterKeyword = module.dayCount();
            module.setFilter(0, 1, anyMoment(), anyMoment(), 1, QString());
            module.sortDays(QStringLiteral("hd_date DESC"));
            report.afterReset = module.dayCount();
        } catch (const std::exception& e) {
            std::snprintf(report.error, sizeof report.error, "%s", e.what());
        }
        const char* data = reinterpret_cast<const char*>(&report);
        size_t left = sizeof report;
        while (left > 0) {
            const ssize_t written = write(fds[1], data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<size_t>(written);
        }
        // No destructors: the temporary folder belongs to the parent.
        _exit(0);
    }
    close(fds[1]);
    ModulePeak result;
    char* data = reinterpret_cast<char*>(&result.report);
    size_t got = 0;
    while (got < sizeof result.report) {
        const ssize_t n = read(fds[0], data + got, sizeof result.report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error(std::strerror(errno));
    if (got != sizeof result.report || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process measuring the module did not finish");
    if (result.report.error[0])
        throw std::runtime_error(std::string("in the child process: ") + result.report.error);
    result.peakKb = usage.ru_maxrss;
    return result;
}

// ---- signing in ----

// The diary the signing-in user gets: a copy of the generated one, taken before
// the timings add days to it.
QString signInDiary() {
    return QStringLiteral("signin.mdb");
}

// Registers a user with the application's default password cost (the bench
// folder has no settings file) and gives him the copy of the generated diary.
void registerSignInUser(UserRegistry& users, const BenchFolder& folder, const QString& name, const QString& password) {
    UserProfile user;
    user.name = name;
    const std::optional<UserProfile> registered = users.addUser(user, password);
    if (!registered)
        throw std::runtime_error("the user who signs in could not be registered");
    const QString file = registered->fileName;
    if (!QFile::remove(folder.diaryPath(file)) ||
        !QFile::rename(folder.diaryPath(signInDiary()), folder.diaryPath(file)))
        throw std::runtime_error("cannot give the user who signs in the generated diary");
}

// From 登录 to the counted days, step by step as the main window takes them:
// the stored hash looked up, the password checked and the file read (both on a
// worker thread in the window), the user signed in and the rows shown and
// counted on the window's thread.
void timeSignIn(Diary& module, const BenchFolder& folder) {
    UserRegistry users(folder.dataFolder());
    const QString name = QStringLiteral("张工");
    const QString password = QStringLiteral("pw-1234");
    registerSignInUser(users, folder, name, password);
    const PasswordHash::Cost cost = PasswordHash::costOf(folder.dataFolder().settings());

    std::vector<double> totals, checks, reads, windows;
    int count = -1;
    for (int run = 0; run < SignInRuns; ++run) {
        module.closeDiary();
        const auto start = SteadyClock::now();
        const QString stored = users.storedPasswordHash(name);
        auto step = SteadyClock::now();
        const bool matches = PasswordHash::verify(stored, password);
        checks.push_back(millisecondsSince(step));
        const std::optional<UserProfile> user = matches ? users.completeLogin(name, stored) : std::nullopt;
        if (!user)
            throw std::runtime_error("the user could not sign in");
        const auto reading = module.beginOpenDiary(user->fileName);
        step = SteadyClock::now();
        DiaryRead rows = reading();
        reads.push_back(millisecondsSince(step));
        module.openDiary(std::move(rows));
        count = module.dayCount();
        totals.push_back(millisecondsSince(start));
        windows.push_back(totals.back() - checks.back() - reads.back());
    }
    std::printf("\nSigning in (%d runs; argon2id t=%llu, m=%zu MiB: the default cost)\n", SignInRuns, cost.opsLimit,
                cost.memLimit / (1024 * 1024));
    printTiming("sign-in to counted days", summarize(totals));
    printTiming("  checking the password (worker)", summarize(checks));
    printTiming("  reading the diary file (worker)", summarize(reads));
    printTiming("  on the window's thread", summarize(windows));
    check("  days counted", count, DayCount);
}

// ---- the run ----

int run() {
    const BenchFolder folder;
    const QString diaryFile = folder.diaryFile();
    const BuiltDiary built = beginBenchmark("Quillon diary store benchmark", folder);
    folder.copyDiary(signInDiary());
    const double textBytes = static_cast<double>(built.textBytes);

    // Whatever the builder freed goes back to the system, so the child starts lean.
    malloc_trim(0);
    const ModulePeak modulePeak = measureModulePeak(folder.dataFolder(), diaryFile);

    // ---- timings ----
    Diary module(folder.dataFolder());
    const QDateTime moment = anyMoment();
    const QString missing = missingKeyword();
    const auto resetFilter = [&] { module.setFilter(0, 1, moment, moment, 1, QString()); };

    std::printf("\nTimings (%d runs, %d for openDiary)\n", Runs, OpenRuns);
    module.openDiary(diaryFile); // warms the file cache, as a second opening in a session would find it
    const Timing open = measure(
        OpenRuns, [&] { module.closeDiary(); }, [&] { module.openDiary(diaryFile); });
    printTiming("openDiary", open, "median < 1000 ms", open.median < OpenTargetMs);

    int count = 0;
    const Timing countDocs = measure(Runs, [&] { count = module.dayCount(); });
    printTiming("dayCount", countDocs, "median < 20 ms", countDocs.median < QuickTargetMs);
    check("  days counted", count, DayCount);

    // The yardstick: all the memo text in one buffer, searched by memmem alone.
    QByteArray allText;
    allText.reserve(static_cast<qsizetype>(built.textBytes));
    forEachSection(module, [&](QByteArrayView text) { allText.append(text); });
    check("bytes in the scan buffer", allText.size(), built.textBytes);
    const QByteArray needle = missing.toUtf8();
    bool scanFound = false;
    std::vector<double> scanSamples;
    // One scan ahead of every query run, so that a busy machine weighs on both alike.
    const auto scanThenReset = [&] {
        const auto start = SteadyClock::now();
        scanFound = memmem(allText.constData(), static_cast<size_t>(allText.size()), needle.constData(),
                           static_cast<size_t>(needle.size())) != nullptr ||
                    scanFound;
        scanSamples.push_back(millisecondsSince(start));
        resetFilter();
    };

    const QDate rangeStart = firstDay().addDays(DayCount / 4);
    const QDate rangeEnd = firstDay().addDays(DayCount * 3 / 4);
    struct Query {
        const char* name;
        int mode;
        int day;
        QDateTime start;
        QDateTime end;
    };
    const Query queries[] = {
        {"setFilter all days, keyword", 0, 1, moment, moment},
        {"setFilter Wednesdays, keyword", 1, 3, moment, moment},
        {"setFilter middle 5 years, keyword", 2, 1, QDateTime(rangeStart, QTime(0, 0)),
         QDateTime(rangeEnd, QTime(0, 0))},
    };
    std::vector<Timing> queryTimings;
    for (const Query& q : queries) {
        const Timing t =
            measure(Runs, scanThenReset, [&] { module.setFilter(q.mode, q.day, q.start, q.end, 0, missing); });
        queryTimings.push_back(t);
        printTiming(q.name, t, "median < 100 ms", t.median < QueryTargetMs);
        check("  dayCount after it", module.dayCount(), 0);
    }
    std::printf("  (keyword \"%s\", matching nowhere: every section of every day is searched;\n"
                "   middle 5 years = %s .. %s)\n",
                qPrintable(missing), qPrintable(rangeStart.toString(Qt::ISODate)),
                qPrintable(rangeEnd.toString(Qt::ISODate)));

    // The same search over the sections where the data set keeps them, one
    // memmem per section and no filter around it: what is left of the query's
    // time beyond this belongs to the filter, the rest to where the text lies.
    resetFilter();
    std::vector<QByteArrayView> held;
    forEachSection(module, [&](QByteArrayView text) { held.push_back(text); });
    bool heldFound = false;
    const Timing perSection = measure(Runs, scanThenReset, [&] {
        for (const QByteArrayView text : held)
            heldFound = memmem(text.data(), static_cast<size_t>(text.size()), needle.constData(),
                               static_cast<size_t>(needle.size())) != nullptr ||
                        heldFound;
    });
    const Timing scan = summarize(scanSamples);
    printTiming("memmem over one buffer", scan);
    std::printf("  %-40s %.2f GB/s (%d runs, one ahead of each timed search)\n", "  scan speed",
                textBytes / (scan.median / 1000.0) / 1e9, static_cast<int>(scanSamples.size()));
    check("  keyword found by the scan", scanFound ? 1 : 0, 0);
    printTiming("memmem per section, in the data set", perSection);
    check("  keyword found", heldFound ? 1 : 0, 0);
    for (size_t i = 0; i < queryTimings.size(); ++i) {
        const double ratio = queryTimings[i].median / scan.median;
        std::printf("  %-40s %.2fx the scan                     %-26s %s\n", queries[i].name, ratio, "within 4x",
                    verdict(ratio <= QueryToScanTarget));
    }

    const QString marker = markerKeyword();
    const Timing found = measure(Runs, resetFilter, [&] { module.setFilter(0, 1, moment, moment, 0, marker); });
    printTiming("setFilter all days, found late", found);
    check("  dayCount after it", module.dayCount(), 1);

    // A sort builds the view again and so runs the filter again: with a keyword
    // set, every sort searches the whole diary.
    module.setFilter(0, 1, moment, moment, 0, missing);
    const Timing sortWithKeyword = measure(Runs, [&] { module.sortDays(QStringLiteral("hd_date DESC")); });

    resetFilter();
    check("dayCount after the filter is reset", module.dayCount(), DayCount);
    const char* sortNames[] = {"sortDays(\"hd_date ASC\")", "sortDays(\"hd_date DESC\")", "sortDays(\"\")"};
    const QString sortTexts[] = {QStringLiteral("hd_date ASC"), QStringLiteral("hd_date DESC"), QString()};
    for (int i = 0; i < 3; ++i) {
        const Timing t = measure(Runs, [&] { module.sortDays(sortTexts[i]); });
        printTiming(sortNames[i], t, "median < 20 ms", t.median < QuickTargetMs);
    }
    printTiming("sortDays(\"hd_date DESC\"), keyword set", sortWithKeyword);

    // ---- storing a day ----
    Field* fair = module.days()->fieldByName(QStringLiteral("hd_fair"));
    TextMaker extra(Seed + 1);
    const Timing append = measure(Runs, [&] {
        module.appendRecord(Diary::Day);
        fair->setValue(QString::fromUtf8(extra.section()));
        module.saveRecords();
    });
    printTiming("appendRecord + setValue + saveRecords", append);
    check("  days counted after appending", module.dayCount(), DayCount + Runs);

    // ---- memory ----
    std::printf("\nPeak memory (resident set, ru_maxrss)\n");
    const double moduleBytes = static_cast<double>(modulePeak.peakKb) * 1024;
    const double moduleRatio = moduleBytes / textBytes;
    std::printf("  %-40s %.1f MiB = %.2fx the memo text       %-26s %s\n", "diary module (child process)",
                mebibytes(moduleBytes), moduleRatio, "under 3x", verdict(moduleRatio < MemoryToTextTarget));
    std::printf("  %-40s %.1f MiB (what it inherited at the fork)\n", "  child at its start",
                mebibytes(static_cast<double>(modulePeak.report.startKb) * 1024));
    std::printf("  %-40s days %d, after keyword %d, after reset and sort %d\n", "  child's answers",
                modulePeak.report.days, modulePeak.report.afterKeyword, modulePeak.report.afterReset);
    if (modulePeak.report.days != DayCount || modulePeak.report.afterKeyword != 0 ||
        modulePeak.report.afterReset != DayCount)
        noteWrongAnswer();
    const double processBytes = static_cast<double>(peakResidentKb(RUSAGE_SELF)) * 1024;
    std::printf("  %-40s %.1f MiB = %.2fx the memo text (with the scan buffer)\n", "whole benchmark process",
                mebibytes(processBytes), processBytes / textBytes);

    // Last, so that the password's memory does not weigh on the figures above.
    timeSignIn(module, folder);

    module.closeDiary();
    return printTotals();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmark("quillon-bench", run);
}
