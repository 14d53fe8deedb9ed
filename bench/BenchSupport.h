#pragma once

// What the benchmarks share: a program folder of their own, the generated
// ten-year diary, timing over several runs and the figures printed with their
// targets and verdicts.
#include "store/DataFolder.h"

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

using SteadyClock = std::chrono::steady_clock;

constexpr int DayCount = 3650;
constexpr int CrewCount = 10;
constexpr int CrewRowsPerDay = 5;
constexpr std::uint64_t Seed = 0x5157494c4c4f4eULL;
// The day whose last section alone holds the marker of the found-keyword query.
constexpr int MarkedDay = 3600;

QString markerKeyword();
QDate firstDay();

double millisecondsSince(SteadyClock::time_point start);
double mebibytes(double bytes);

// ---- timing ----

struct Timing {
    double min = 0;
    double median = 0;
};

Timing summarize(std::vector<double> samples);

// Times fn over several runs; before runs ahead of each, outside the clock.
template <typename Before, typename Fn> Timing measure(int runs, Before before, Fn fn) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        before();
        const auto start = SteadyClock::now();
        fn();
        samples.push_back(millisecondsSince(start));
    }
    return summarize(std::move(samples));
}

template <typename Fn> Timing measure(int runs, Fn fn) {
    return measure(
        runs, [] {}, fn);
}

// ---- output ----

// "PASS" or "MISS", counted for the totals.
const char* verdict(bool pass);
void printTiming(const char* what, const Timing& t);
void printTiming(const char* what, const Timing& t, const char* target, bool pass);
// Prints a figure that has one right value, and remembers a wrong one.
void check(const char* what, qint64 got, qint64 expected);
void noteWrongAnswer();
// Other work on the machine shows in every timing; the figure says how much there was.
void printLoad();
// The closing lines: the load again and the targets met. Returns the exit code:
// 1 after a wrong answer, else 0, whether the targets are met or not.
int printTotals();

// ---- the generated diary ----

// splitmix64: the same diary on every machine and every run.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    std::uint64_t m_state;
};

// Site-diary prose: construction words, common characters, now and then a rare
// one, punctuation and figures, in lines of 30 to 80 characters ended by CR LF.
class TextMaker {
public:
    explicit TextMaker(std::uint64_t seed);

    Random& random() { return m_random; }

    // 100 to 600 characters, line breaks not counted. Short entries are the
    // more common: half the lengths are drawn evenly, half lean to the short end.
    QByteArray section();

private:
    void put(char32_t c);

    Random m_random;
    std::vector<std::u32string> m_words;
    std::u32string m_common;
    QByteArray* m_out = nullptr;
    int m_left = 0;
    int m_lineLeft = 0;
};

struct Crew {
    qint64 key = 0;
    int size = 0;
};

struct BuiltDiary {
    qint64 textBytes = 0; // UTF-8 of the eight sections of every day
    double milliseconds = 0;
    std::vector<qint64> dayKeys; // in date order
    int fullestDay = 0;          // the day with the most memo text
    std::vector<Crew> crews;
};

// Writes DayCount days from firstDay() on, with CrewRowsPerDay crew rows each,
// into the empty diary at path.
BuiltDiary buildDiary(const QString& path);

// Replaces the crew rows of one day of a built diary by `rows` generated ones.
void setCrewRows(const QString& path, const BuiltDiary& built, int day, int rows);

// A program folder in a temporary folder, with the diary template and the
// empty registry in CommData and an empty diary copied from the template in
// UsersData; the program folder points there while this lives. Raises std::runtime_error when it cannot be made.
class BenchFolder {
public:
    BenchFolder();
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const QString& path() const { return m_path; }
    DataFolder dataFolder() const;
    QString diaryFile() const;
    // Where a diary of the given file name lies.
    QString diaryPath(const QString& file) const;
    QString diaryPath() const { return diaryPath(diaryFile()); }
    // Copies the diary to another file of UsersData.
    void copyDiary(const QString& file) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Prints the title, the folder and the load, then builds the folder's diary
// and prints its figures.
BuiltDiary beginBenchmark(const char* title, const BenchFolder& folder);

// Runs a benchmark and returns its exit code; an exception it raises is
// printed after the program's name and gives 1.
int runBenchmark(const char* program, int (*run)());

} // namespace Bench
