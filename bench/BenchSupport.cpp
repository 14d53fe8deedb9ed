/*
 * Builds the shared setup and reporting for the diary benchmarks. BenchFolder makes a temporary
 * program folder holding the templates and an empty diary. beginBenchmark then fills that diary
 * through buildDiary, where TextMaker's prose and CrewRowWriter's rows draw from one seeded
 * Random, so each run produces the same content. verdict and check update file-scope counters that
 * printTotals reads at the end to print the totals and choose the exit code. runBenchmark wraps a
 * whole run so that an exception becomes a message and exit code 1.
 */
#include "BenchSupport.h"

#include "core/AppSettings.h"

#include "core/Sections.h"
#include "store/DataFolder.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <unistd.h>

namespace Bench {

// buildDiary appends this only to the last section of MarkedDay, so a keyword query for it matches
// exactly one day.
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

// Takes the samples by value, so sorting leaves the caller's vector alone. With four samples
// {4,1,3,2}, the sorted order 1,2,3,4 gives min 1 and median (2+3)/2 = 2.5; with three samples,
// the middle one is the median.
Timing summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    Timing t;
    t.min = samples.front();
    t.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return t;
}

// ---- output ----

namespace {

// These counters are shared by verdict, check and printTotals. Only wrongAnswer affects the exit
// code; targets that are missed only show in the totals.
int targetsMet = 0;
int targetsChecked = 0;
bool wrongAnswer = false;

} // namespace

// Each call counts as one target, so call it exactly once for each figure that is printed with a
// verdict.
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
    // verdict is called inside the argument list, so every call of this overload counts one
    // target.
    std::printf("  %-40s min %9.2f ms   median %9.2f ms   %-26s %s\n", what, t.min, t.median, target, verdict(pass));
}

void check(const char* what, qint64 got, qint64 expected) {
    const bool right = got == expected;
    std::printf("  %-40s %lld (expected %lld)%s\n", what, static_cast<long long>(got), static_cast<long long>(expected),
                right ? "" : "   WRONG");
    if (!right)
        wrongAnswer = true;
}

void noteWrongAnswer() {
    wrongAnswer = true;
}

// getloadavg returns how many averages it filled in; anything but 1 means there is no figure, and
// nothing is printed. A one-minute load above 0.5 is flagged as noisy.
void printLoad() {
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("  load average     %.2f on %ld cores%s\n", load, cores,
                load > 0.5 ? " (other work running: timings are noisy)" : "");
}

int printTotals() {
    std::printf("\n");
    printLoad();
    std::printf("%d of %d targets met%s\n", targetsMet, targetsChecked, wrongAnswer ? "; WRONG ANSWERS above" : "");
    return wrongAnswer ? 1 : 0;
}

// ---- the generated diary ----

namespace {

// Emits one, two or three bytes, depending on the range. For example, 0x4E00 is at least 0x800, so
// it becomes 0xE4, 0xB8, 0x80.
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

// Writes crew rows as the generated diary holds them. The work item goes with
// the crew; the part, the problem and the attendance are drawn.
class CrewRowWriter {
public:
    // m_items holds one work item per crew index, so a crew index must stay below its size. The
    // first three entries of m_problems are the same, so that value is drawn three times in seven.
    CrewRowWriter(Connection& connection, const std::vector<Crew>& crews)
        : m_connection(connection), m_crews(crews),
          m_items(QStringLiteral("绑扎钢筋 支设模板 浇筑混凝土 砌筑墙体 搭设脚手架 安装管线 铺贴卷材 "
                                 "墙面抹灰 涂刷油漆 土方开挖")
                      .split(QLatin1Char(' '))),
          m_problems(QStringLiteral("无 无 无 材料未到 人员不足 等待验收 雨天停工").split(QLatin1Char(' '))) {}

    // Draws happen in a fixed order: building, floor, problem, then attendance. Changing that
    // order changes every value drawn afterwards from the same Random. Attendance lies between
    // half the crew size and the full size, so a crew of 8 attends 4 to 8.
    void write(qint64 dayKey, size_t crew, Random& random) {
        const int size = m_crews[crew].size;
        const QString part = QStringLiteral("%1号楼第%2层").arg(random.between(1, 6)).arg(random.between(1, 18));
        m_connection.execute(m_insert, {dayKey, m_crews[crew].key, part,
                                        m_problems.at(random.below(static_cast<int>(m_problems.size()))),
                                        random.between(size / 2, size), m_items.at(static_cast<int>(crew)), size});
    }

private:
    Connection& m_connection;
    const std::vector<Crew>& m_crews;
    const QStringList m_items;
    const QStringList m_problems;
    // The placeholders ?1 to ?7 bind to the values in the order write() lists them.
    const QString m_insert = QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_sid, hd_part, hd_problem, "
                                            "hd_actual, hd_item, hd_total) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
};

} // namespace

// Each word is stored as code points, so each of its characters counts once against a section's
// length.
TextMaker::TextMaker(std::uint64_t seed) : m_random(seed) {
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

// Half the time the length is uniform over 100 to 600. Otherwise it is 100 plus the smaller of two
// draws, which leans short. The reserve allows three UTF-8 bytes per character, about two bytes of
// CR LF per 30 characters, and some slack: a length of 300 reserves 928 bytes.
QByteArray TextMaker::section() {
    int length = 100 + m_random.below(501);
    if (m_random.below(2) == 0)
        length = 100 + std::min(m_random.below(501), m_random.below(501));
    QByteArray out;
    out.reserve(length * 3 + length / 15 + 8);
    // put() writes through m_out, which points at this local buffer only for the duration of the
    // call.
    m_out = &out;
    m_left = length;
    m_lineLeft = m_random.between(30, 80);
    while (m_left > 0) {
        // Of the 100 values of kind: 50 pick a word, 34 a common character, 6 any ideograph, 6 a
        // punctuation mark, and 4 pick one to three digits.
        const int kind = m_random.below(100);
        if (kind < 50) {
            for (char32_t c : m_words[static_cast<size_t>(m_random.below(static_cast<int>(m_words.size())))])
                put(c);
        } else if (kind < 84) {
            put(m_common[static_cast<size_t>(m_random.below(static_cast<int>(m_common.size())))]);
        } else if (kind < 90) {
            // The draw covers the 20902 code points from 0x4E00 through 0x9FA5.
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

// Once the length is used up, extra characters are dropped, so a 3-character word with one
// character left puts only its first character. Line breaks are not counted in m_left, and one is
// added only while characters remain, so no section ends in CR LF.
void TextMaker::put(char32_t c) {
    if (m_left <= 0)
        return;
    appendUtf8(*m_out, c);
    --m_left;
    if (--m_lineLeft == 0 && m_left > 0) {
        m_out->append("\r\n", 2);
        m_lineLeft = m_random.between(30, 80);
    }
}

// Writes the days straight through a connection, in one transaction: the data
// module stores one row per statement and would take minutes.
BuiltDiary buildDiary(const QString& path) {
    const auto start = SteadyClock::now();
    TextMaker maker(Seed);
    // The crew sizes, the weather and the text all draw from the maker's own Random, so the whole
    // diary follows from Seed alone.
    Random& random = maker.random();
    BuiltDiary built;

    auto connection = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
    // All inserts share one transaction, which ends with the COMMIT after the last day.
    connection->executeScript(QStringLiteral("BEGIN"));

    const QStringList crews =
        QStringLiteral("钢筋班 木工班 混凝土班 瓦工班 架子工班 水电班 防水班 抹灰班 油漆班 机械班")
            .split(QLatin1Char(' '));
    const QStringList foremen =
        QStringLiteral("张伟 李强 王磊 刘洋 陈杰 杨勇 赵军 黄涛 周斌 吴刚").split(QLatin1Char(' '));
    for (int i = 0; i < CrewCount; ++i) {
        const int size = random.between(8, 30);
        const ExecResult r = connection->execute(
            QStringLiteral("INSERT INTO JrnlClassDocs (hd_name, hd_total, hd_charge) VALUES (?1, ?2, ?3)"),
            {crews.at(i), size, foremen.at(i)});
        // The insert keys are kept for the crew rows and for setCrewRows.
        built.crews.push_back({r.lastInsertId, size});
    }

    // There are five fixed columns, then one column per section; the marks list numbers every
    // placeholder from ?1 to match.
    QStringList columns{QStringLiteral("hd_date"), QStringLiteral("hd_amw"), QStringLiteral("hd_pmw"),
                        QStringLiteral("hd_htemp"), QStringLiteral("hd_ltemp")};
    for (int section = 1; section <= SectionCount; ++section)
        columns << sectionField(section);
    QStringList marks;
    for (int i = 1; i <= columns.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    const QString insertDay = QStringLiteral("INSERT INTO JrnlDocs (%1) VALUES (%2)")
                                  .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const QStringList weather =
        QStringLiteral("晴 晴 晴 多云 多云 阴 小雨 中雨 雷阵雨 小雪 雾").split(QLatin1Char(' '));
    CrewRowWriter crewRows(*connection, built.crews);

    const double pi = std::acos(-1.0);
    qint64 fullestBytes = 0;
    for (int day = 0; day < DayCount; ++day) {
        const QDate date = firstDay().addDays(day);
        // Seasons: coldest in mid-January, warmest in mid-July.
        const int mean = static_cast<int>(std::lround(15 - 13 * std::cos(2 * pi * (date.dayOfYear() - 15) / 365.0)));
        // The high is the seasonal mean plus 3 to 8 and the low is the mean minus 3 to 8, so the
        // high always exceeds the low. The mean comes out as 2 on day 15 of the year and 28 around
        // day 197.
        QVariantList params{date, weather.at(random.below(static_cast<int>(weather.size()))),
                            weather.at(random.below(static_cast<int>(weather.size()))), mean + random.between(3, 8),
                            mean - random.between(3, 8)};
        qint64 dayBytes = 0;
        for (int section = 1; section <= SectionCount; ++section) {
            QByteArray text = maker.section();
            // The marker goes after a CR LF and is counted in textBytes like the rest of the text.
            if (day == MarkedDay && section == SectionCount)
                text += "\r\n" + markerKeyword().toUtf8();
            dayBytes += text.size();
            params << text;
        }
        built.textBytes += dayBytes;
        // The strict comparison keeps the earliest day when two days have the same size.
        if (dayBytes > fullestBytes) {
            fullestBytes = dayBytes;
            built.fullestDay = day;
        }
        const qint64 key = connection->execute(insertDay, params).lastInsertId;
        built.dayKeys.push_back(key);

        // firstCrew 7, for example, gives crews 7, 9, 1, 3 and 5.
        const int firstCrew = random.below(CrewCount);
        // Steps of two over ten crews: five different crews a day.
        for (int row = 0; row < CrewRowsPerDay; ++row)
            crewRows.write(key, static_cast<size_t>((firstCrew + 2 * row) % CrewCount), random);
    }
    connection->executeScript(QStringLiteral("COMMIT"));
    // The connection is dropped before the clock is read, so the build time includes closing the
    // file.
    connection.reset();
    built.milliseconds = millisecondsSince(start);
    return built;
}

namespace {

// The file size is read from disk, so it is only meaningful once buildDiary has closed its
// connection.
void printDiary(const BuiltDiary& built, const QString& path) {
    const qint64 fileSize = QFileInfo(path).size();
    std::printf("\nDiary\n");
    std::printf("  days             %d (%s .. %s), %d crews, %d crew rows\n", DayCount,
                qPrintable(firstDay().toString(Qt::ISODate)),
                qPrintable(firstDay().addDays(DayCount - 1).toString(Qt::ISODate)), CrewCount,
                DayCount * CrewRowsPerDay);
    std::printf("  memo text        %lld bytes of UTF-8 (%.2f MiB) in %d sections\n",
                static_cast<long long>(built.textBytes), mebibytes(static_cast<double>(built.textBytes)),
                DayCount * SectionCount);
    std::printf("  file size        %lld bytes (%.2f MiB)\n", static_cast<long long>(fileSize),
                mebibytes(static_cast<double>(fileSize)));
    std::printf("  build time       %.0f ms\n", built.milliseconds);
}

} // namespace

// dayKeys.at throws for a day outside the diary. Seeding with Seed plus day makes the rows the
// same each time for a given day. Crews cycle through row % CrewCount, so 60 rows give each of the
// ten crews six rows.
void setCrewRows(const QString& path, const BuiltDiary& built, int day, int rows) {
    const qint64 key = built.dayKeys.at(static_cast<size_t>(day));
    auto connection = SqlCipherConnection::open(path, AppSettings::defaultDatabasePassword());
    connection->executeScript(QStringLiteral("BEGIN"));
    // The delete and the inserts share one transaction, so the day never has a partial set of
    // rows.
    connection->execute(QStringLiteral("DELETE FROM JrnlClassStatus WHERE hd_did = ?1"), {key});
    Random random(Seed + static_cast<std::uint64_t>(day));
    CrewRowWriter crewRows(*connection, built.crews);
    for (int row = 0; row < rows; ++row)
        crewRows.write(key, static_cast<size_t>(row % CrewCount), random);
    connection->executeScript(QStringLiteral("COMMIT"));
}

// ---- the program folder ----

BenchFolder::BenchFolder() {
    const QString templatePath = QStringLiteral(QUILLON_DIARY_TEMPLATE);
    // The template path is fixed at build time; checking it first gives a clearer message than a
    // failed copy would.
    if (!QFileInfo::exists(templatePath))
        throw std::runtime_error("diary template missing; build the quillon_commdata target: " QUILLON_DIARY_TEMPLATE);
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    // The trailing slash is needed because every other path is formed by appending directly to
    // m_path.
    m_path = m_dir.path() + QLatin1Char('/');
    QDir(m_path).mkpath(Schema::CommDataFolder());
    QDir(m_path).mkpath(Schema::UsersDataFolder());
    const QString commTemplate = m_path + Schema::CommDataFolder() + Schema::DiaryTemplateFile();
    // The second copy reads the CommData copy, so the diary in UsersData starts from the same
    // bytes as the template.
    if (!QFile::copy(templatePath, commTemplate) || !QFile::copy(commTemplate, diaryPath()))
        throw std::runtime_error("cannot copy the diary template");
    // The empty registry, for the users who sign in.
    const QString registry = dataFolder().registryPath();
    // The registry path comes from dataFolder(), which depends on the CommData folder made above.
    if (!QFile::copy(QStringLiteral(QUILLON_REGISTRY_TEMPLATE), registry))
        throw std::runtime_error("cannot copy the registry template: " QUILLON_REGISTRY_TEMPLATE);
    for (const QString& file : {commTemplate, diaryPath(), registry})
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

DataFolder BenchFolder::dataFolder() const {
    return DataFolder(m_path, m_path + Schema::CommDataFolder());
}

QString BenchFolder::diaryFile() const {
    return QStringLiteral("bench.mdb");
}

QString BenchFolder::diaryPath(const QString& file) const {
    return m_path + Schema::UsersDataFolder() + file;
}

void BenchFolder::copyDiary(const QString& file) const {
    // QFile::copy does not overwrite an existing file, so each target name can be copied only once
    // in a folder.
    if (!QFile::copy(diaryPath(), diaryPath(file)))
        throw std::runtime_error("cannot copy the diary");
}

BuiltDiary beginBenchmark(const char* title, const BenchFolder& folder) {
    std::printf("%s\n", title);
    std::printf("  program folder   %s\n", qPrintable(QDir::toNativeSeparators(folder.path())));
    // The load is printed before the build, so it reflects other work on the machine rather than
    // the benchmark's own.
    printLoad();
    const BuiltDiary built = buildDiary(folder.diaryPath());
    printDiary(built, folder.diaryPath());
    return built;
}

// Only exceptions derived from std::exception are caught; any other exception passes on to the
// caller.
int runBenchmark(const char* program, int (*run)()) {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return 1;
}

} // namespace Bench
