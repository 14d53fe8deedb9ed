// Figures for the diary store on a generated ten-year diary: opening, counting,
// the keyword query, sorting and storing a day, with a plain memmem scan of the
// same text as the yardstick for the query, and the peak memory of the module.
// It prints the figures with their targets and exits 0 whether they are met or
// not; only a failure to run, or a wrong answer, exits 1.
#include "shell/AppSettings.h"
#include "shell/UnitGlobal.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DMJrnlComm.h"
#include "store/Field.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int DayCount = 3650;
constexpr int CrewCount = 10;
constexpr int CrewRowsPerDay = 5;
constexpr std::uint64_t Seed = 0x5157494c4c4f4eULL;
constexpr int OpenRuns = 5;
constexpr int Runs = 11;
// The day whose last section alone holds the marker of the found-keyword query.
constexpr int MarkedDay = 3600;

constexpr double OpenTargetMs = 1000;
constexpr double QuickTargetMs = 20;
constexpr double QueryTargetMs = 100;
constexpr double QueryToScanTarget = 4;
constexpr double MemoryToTextTarget = 3;

QString missingKeyword() {
    return QStringLiteral("不存在的关键词XYZ");
}

QString markerKeyword() {
    return QStringLiteral("验收编号QX-2031");
}

QDate firstDay() {
    return QDate(2014, 1, 1);
}

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double mebibytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

long peakResidentKb(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

struct Timing {
    double min = 0;
    double median = 0;
};

Timing summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    Timing t;
    t.min = samples.front();
    t.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return t;
}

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

int targetsMet = 0;
int targetsChecked = 0;
bool wrongAnswer = false;

const char* verdict(bool pass) {
    ++targetsChecked;
    if (pass)
        ++targetsMet;
    return pass ? "PASS" : "MISS";
}

void printTiming(const char* what, const Timing& t) {
    std::printf("  %-40s min %9.2f ms   median %9.2f ms\n", what, t.min, t.median);
}

void printTiming(const char* what, const Timing& t, const char* target, bool pass) {
    std::printf("  %-40s min %9.2f ms   median %9.2f ms   %-26s %s\n", what, t.min, t.median, target, verdict(pass));
}

void check(const char* what, qint64 got, qint64 expected) {
    const bool right = got == expected;
    std::printf("  %-40s %lld (expected %lld)%s\n", what, static_cast<long long>(got), static_cast<long long>(expected),
                right ? "" : "   WRONG");
    if (!right)
        wrongAnswer = true;
}

// Other work on the machine shows in every timing; the figure says how much there was.
void printLoad() {
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("  load average     %.2f on %ld cores%s\n", load, cores,
                load > 0.5 ? " (other work running: timings are noisy)" : "");
}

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

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xc0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.append(static_cast<char>(0xe0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.append(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

// Site-diary prose: construction words, common characters, now and then a rare
// one, punctuation and figures, in lines of 30 to 80 characters ended by CR LF.
class TextMaker {
public:
    explicit TextMaker(std::uint64_t seed) : m_random(seed) {
        const QString words = QStringLiteral(
            "混凝土 钢筋 模板 浇筑 施工 监理 验收 基础 垫层 承台 地梁 框架柱 剪力墙 楼板 圈梁 养护 振捣 绑扎 支模 "
            "拆模 脚手架 塔吊 砌体 砂浆 抹灰 防水 卷材 回填 土方 开挖 降水 放线 标高 轴线 测量 复核 隐蔽工程 旁站 "
            "试块 坍落度 商品混凝土 钢筋笼 桩基 钻孔 灌注桩 预埋件 螺栓 焊接 搭接 保护层 间距 规格 型号 材料 进场 "
            "检验 合格 整改 安全 文明施工 技术交底 图纸会审 设计变更 洽商 签证 建设单位 项目部 施工员 质检员 安全员 "
            "资料员 班组 工人 机械 设备 泵车 搅拌机 挖掘机 装载机 运输车 电焊机 切割机 配电箱 临时用电 消防 围挡 "
            "扬尘 洒水 天气 雨天 停工 复工 进度 计划 完成 部位 楼层 屋面 外墙 内墙 门窗 洞口 楼梯 电梯井 管道 预留 "
            "安装 调试 通知 会议 记录 检查 发现 问题 要求 落实 负责 协调 现场");
        for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QList<uint> ucs4 = word.toUcs4();
            m_words.emplace_back(ucs4.cbegin(), ucs4.cend());
        }
        const QList<uint> common =
            QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年"
                           "动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化"
                           "高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天"
                           "政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向"
                           "道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革"
                           "位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角"
                           "期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热"
                           "领七海口东导器压志世金增争济阶油思术极交受联什认六共权收证改清己美再采转更单风"
                           "切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确才科张信马"
                           "节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书")
                .toUcs4();
        m_common.assign(common.cbegin(), common.cend());
    }

    Random& random() { return m_random; }

    // 100 to 600 characters, line breaks not counted. Short entries are the
    // more common: half the lengths are drawn evenly, half lean to the short end.
    QByteArray section() {
        int length = 100 + m_random.below(501);
        if (m_random.below(2) == 0)
            length = 100 + std::min(m_random.below(501), m_random.below(501));
        QByteArray out;
        out.reserve(length * 3 + length / 15 + 8);
        m_out = &out;
        m_left = length;
        m_lineLeft = m_random.between(30, 80);
        while (m_left > 0) {
            const int kind = m_random.below(100);
            if (kind < 50) {
                for (char32_t c : m_words[static_cast<size_t>(m_random.below(static_cast<int>(m_words.size())))])
                    put(c);
            } else if (kind < 84) {
                put(m_common[static_cast<size_t>(m_random.below(static_cast<int>(m_common.size())))]);
            } else if (kind < 90) {
                put(static_cast<char32_t>(0x4e00 + m_random.below(0x9fa5 - 0x4e00 + 1)));
            } else if (kind < 96) {
                put(QStringLiteral("，。、；").at(m_random.below(4)).unicode());
            } else {
                for (int digits = m_random.between(1, 3); digits > 0; --digits)
                    put(static_cast<char32_t>('0' + m_random.below(10)));
            }
        }
        m_out = nullptr;
        return out;
    }

private:
    void put(char32_t c) {
        if (m_left <= 0)
            return;
        appendUtf8(*m_out, c);
        --m_left;
        if (--m_lineLeft == 0 && m_left > 0) {
            m_out->append("\r\n", 2);
            m_lineLeft = m_random.between(30, 80);
        }
    }

    Random m_random;
    std::vector<std::u32string> m_words;
    std::u32string m_common;
    QByteArray* m_out = nullptr;
    int m_left = 0;
    int m_lineLeft = 0;
};

struct BuiltDiary {
    qint64 textBytes = 0; // UTF-8 of the eight sections of every day
    double milliseconds = 0;
};

// Writes the days straight through a connection, in one transaction: the data
// module stores one row per statement and would take minutes.
BuiltDiary buildDiary(const QString& path) {
    const auto start = SteadyClock::now();
    TextMaker maker(Seed);
    Random& random = maker.random();
    BuiltDiary built;

    auto connection = SqlCipherConnection::open(path, AppSettings::databasePassword());
    connection->executeScript(QStringLiteral("BEGIN"));

    const QStringList crews =
        QStringLiteral("钢筋班 木工班 混凝土班 瓦工班 架子工班 水电班 防水班 抹灰班 油漆班 机械班")
            .split(QLatin1Char(' '));
    const QStringList foremen =
        QStringLiteral("张伟 李强 王磊 刘洋 陈杰 杨勇 赵军 黄涛 周斌 吴刚").split(QLatin1Char(' '));
    std::vector<qint64> crewKeys;
    std::vector<int> crewSizes;
    for (int i = 0; i < CrewCount; ++i) {
        const int size = random.between(8, 30);
        const ExecResult r = connection->execute(
            QStringLiteral("INSERT INTO JrnlClassDocs (hd_name, hd_total, hd_charge) VALUES (?1, ?2, ?3)"),
            {crews.at(i), size, foremen.at(i)});
        crewKeys.push_back(r.lastInsertId);
        crewSizes.push_back(size);
    }

    QStringList columns{QStringLiteral("hd_date"), QStringLiteral("hd_amw"), QStringLiteral("hd_pmw"),
                        QStringLiteral("hd_htemp"), QStringLiteral("hd_ltemp")};
    for (int section = 1; section <= SectionCount; ++section)
        columns << SectionField(section);
    QStringList marks;
    for (int i = 1; i <= columns.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    const QString insertDay = QStringLiteral("INSERT INTO JrnlDocs (%1) VALUES (%2)")
                                  .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const QString insertCrewRow = QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_part, hd_problem, "
                                                 "hd_actual, hd_item, hd_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    const QStringList weather =
        QStringLiteral("晴 晴 晴 多云 多云 阴 小雨 中雨 雷阵雨 小雪 雾").split(QLatin1Char(' '));
    const QStringList items = QStringLiteral("绑扎钢筋 支设模板 浇筑混凝土 砌筑墙体 搭设脚手架 安装管线 铺贴卷材 "
                                             "墙面抹灰 涂刷油漆 土方开挖")
                                  .split(QLatin1Char(' '));
    const QStringList problems = QStringLiteral("无 无 无 材料未到 人员不足 等待验收 雨天停工").split(QLatin1Char(' '));

    const double pi = std::acos(-1.0);
    for (int day = 0; day < DayCount; ++day) {
        const QDate date = firstDay().addDays(day);
        // Seasons: coldest in mid-January, warmest in mid-July.
        const int mean = static_cast<int>(std::lround(15 - 13 * std::cos(2 * pi * (date.dayOfYear() - 15) / 365.0)));
        QVariantList params{date, weather.at(random.below(static_cast<int>(weather.size()))),
                            weather.at(random.below(static_cast<int>(weather.size()))), mean + random.between(3, 8),
                            mean - random.between(3, 8)};
        for (int section = 1; section <= SectionCount; ++section) {
            QByteArray text = maker.section();
            if (day == MarkedDay && section == SectionCount)
                text += "\r\n" + markerKeyword().toUtf8();
            built.textBytes += text.size();
            params << text;
        }
        const qint64 key = connection->execute(insertDay, params).lastInsertId;

        const int firstCrew = random.below(CrewCount);
        for (int row = 0; row < CrewRowsPerDay; ++row) {
            // Steps of two over ten crews: five different crews a day.
            const auto crew = static_cast<size_t>((firstCrew + 2 * row) % CrewCount);
            const QString part = QStringLiteral("%1号楼第%2层").arg(random.between(1, 6)).arg(random.between(1, 18));
            connection->execute(insertCrewRow, {key, crewKeys[crew], part,
                                                problems.at(random.below(static_cast<int>(problems.size()))),
                                                random.between(crewSizes[crew] / 2, crewSizes[crew]),
                                                items.at(static_cast<int>(crew)), crewSizes[crew]});
        }
    }
    connection->executeScript(QStringLiteral("COMMIT"));
    connection.reset();
    built.milliseconds = millisecondsSince(start);
    return built;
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
template <typename Fn> void forEachSection(TJrnlCommDataModule& module, Fn fn) {
    std::vector<Field*> sections;
    for (int section = 1; section <= SectionCount; ++section)
        sections.push_back(module.adodsDocs->fieldByName(SectionField(section)));
    module.adodsDocs->disableControls();
    for (module.adodsDocs->first(); !module.adodsDocs->eof(); module.adodsDocs->next())
        for (const Field* f : sections)
            fn(f->asUtf8());
    module.adodsDocs->enableControls();
}

QDateTime anyMoment() {
    return QDateTime(firstDay(), QTime(0, 0));
}

// The child inherits only what the parent holds at the fork, which is nothing
// of the diary; its peak is the module's own.
ModulePeak measureModulePeak() {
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
            TJrnlCommDataModule module;
            module.OpenDiary();
            report.days = module.CountDocs();
            module.SetFilter(0, 1, anyMoment(), anyMoment(), 0, missingKeyword());
            report.afterKeyword = module.CountDocs();
            module.SetFilter(0, 1, anyMoment(), anyMoment(), 1, QString());
            module.SortDocs(QStringLiteral("hd_date DESC"));
            report.afterReset = module.CountDocs();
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

// ---- the run ----

int run() {
    const QString templatePath = QStringLiteral(QUILLON_DIARY_TEMPLATE);
    if (!QFileInfo::exists(templatePath))
        throw std::runtime_error("diary template missing; build the quillon_commdata target: " QUILLON_DIARY_TEMPLATE);

    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    const QString folder = dir.path() + QLatin1Char('/');
    QDir(folder).mkpath(Schema::CommDataFolder());
    QDir(folder).mkpath(Schema::UsersDataFolder());
    const QString commTemplate = folder + Schema::CommDataFolder() + Schema::DiaryTemplateFile();
    const QString diaryFile = QStringLiteral("bench.mdb");
    const QString diaryPath = folder + Schema::UsersDataFolder() + diaryFile;
    if (!QFile::copy(templatePath, commTemplate) || !QFile::copy(commTemplate, diaryPath))
        throw std::runtime_error("cannot copy the diary template");
    for (const QString& file : {commTemplate, diaryPath})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    SetProgramFolder(folder);

    std::printf("Quillon diary store benchmark\n");
    std::printf("  program folder   %s\n", qPrintable(QDir::toNativeSeparators(folder)));
    printLoad();

    // ---- building ----
    const BuiltDiary built = buildDiary(diaryPath);
    const double textBytes = static_cast<double>(built.textBytes);
    std::printf("\nDiary\n");
    std::printf("  days             %d (%s .. %s), %d crews, %d crew rows\n", DayCount,
                qPrintable(firstDay().toString(Qt::ISODate)),
                qPrintable(firstDay().addDays(DayCount - 1).toString(Qt::ISODate)), CrewCount,
                DayCount * CrewRowsPerDay);
    std::printf("  memo text        %lld bytes of UTF-8 (%.2f MiB) in %d sections\n",
                static_cast<long long>(built.textBytes), mebibytes(textBytes), DayCount * SectionCount);
    std::printf("  file size        %lld bytes (%.2f MiB)\n", static_cast<long long>(QFileInfo(diaryPath).size()),
                mebibytes(static_cast<double>(QFileInfo(diaryPath).size())));
    std::printf("  build time       %.0f ms\n", built.milliseconds);

    // Whatever the builder freed goes back to the system, so the child starts lean.
    malloc_trim(0);
    CurUser.FileName = diaryFile;
    CurUser.Logined = true;
    const ModulePeak modulePeak = measureModulePeak();

    // ---- timings ----
    TJrnlCommDataModule module;
    JrnlCommDataModule = &module;
    const QDateTime moment = anyMoment();
    const QString missing = missingKeyword();
    const auto resetFilter = [&] { module.SetFilter(0, 1, moment, moment, 1, QString()); };

    std::printf("\nTimings (%d runs, %d for OpenDiary)\n", Runs, OpenRuns);
    module.OpenDiary(); // warms the file cache, as a second opening in a session would find it
    const Timing open = measure(
        OpenRuns, [&] { module.CloseDiary(); }, [&] { module.OpenDiary(); });
    printTiming("OpenDiary", open, "median < 1000 ms", open.median < OpenTargetMs);

    int count = 0;
    const Timing countDocs = measure(Runs, [&] { count = module.CountDocs(); });
    printTiming("CountDocs", countDocs, "median < 20 ms", countDocs.median < QuickTargetMs);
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
        {"SetFilter all days, keyword", 0, 1, moment, moment},
        {"SetFilter Wednesdays, keyword", 1, 3, moment, moment},
        {"SetFilter middle 5 years, keyword", 2, 1, QDateTime(rangeStart, QTime(0, 0)),
         QDateTime(rangeEnd, QTime(0, 0))},
    };
    std::vector<Timing> queryTimings;
    for (const Query& q : queries) {
        const Timing t =
            measure(Runs, scanThenReset, [&] { module.SetFilter(q.mode, q.day, q.start, q.end, 0, missing); });
        queryTimings.push_back(t);
        printTiming(q.name, t, "median < 100 ms", t.median < QueryTargetMs);
        check("  CountDocs after it", module.CountDocs(), 0);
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
    const Timing found = measure(Runs, resetFilter, [&] { module.SetFilter(0, 1, moment, moment, 0, marker); });
    printTiming("SetFilter all days, found late", found);
    check("  CountDocs after it", module.CountDocs(), 1);

    // A sort builds the view again and so runs the filter again: with a keyword
    // set, every sort searches the whole diary.
    module.SetFilter(0, 1, moment, moment, 0, missing);
    const Timing sortWithKeyword = measure(Runs, [&] { module.SortDocs(QStringLiteral("hd_date DESC")); });

    resetFilter();
    check("CountDocs after the filter is reset", module.CountDocs(), DayCount);
    const char* sortNames[] = {"SortDocs(\"hd_date ASC\")", "SortDocs(\"hd_date DESC\")", "SortDocs(\"\")"};
    const QString sortTexts[] = {QStringLiteral("hd_date ASC"), QStringLiteral("hd_date DESC"), QString()};
    for (int i = 0; i < 3; ++i) {
        const Timing t = measure(Runs, [&] { module.SortDocs(sortTexts[i]); });
        printTiming(sortNames[i], t, "median < 20 ms", t.median < QuickTargetMs);
    }
    printTiming("SortDocs(\"hd_date DESC\"), keyword set", sortWithKeyword);

    // ---- storing a day ----
    Field* fair = module.adodsDocs->fieldByName(QStringLiteral("hd_fair"));
    TextMaker extra(Seed + 1);
    const Timing append = measure(Runs, [&] {
        module.AppendRecord(TJrnlCommDataModule::Day);
        fair->setValue(QString::fromUtf8(extra.section()));
        module.SaveRecords();
    });
    printTiming("AppendRecord + setValue + SaveRecords", append);
    check("  days counted after appending", module.CountDocs(), DayCount + Runs);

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
        wrongAnswer = true;
    const double processBytes = static_cast<double>(peakResidentKb(RUSAGE_SELF)) * 1024;
    std::printf("  %-40s %.1f MiB = %.2fx the memo text (with the scan buffer)\n", "whole benchmark process",
                mebibytes(processBytes), processBytes / textBytes);

    module.CloseDiary();
    JrnlCommDataModule = nullptr;
    SetProgramFolder(QString());

    std::printf("\n");
    printLoad();
    std::printf("%d of %d targets met%s\n", targetsMet, targetsChecked, wrongAnswer ? "; WRONG ANSWERS above" : "");
    return wrongAnswer ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillon-bench: %s\n", e.what());
    }
    return 1;
}
