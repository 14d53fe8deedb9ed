// Figures for the ten-year diary kept on a PostgreSQL server, against the same
// diary in the files of a data folder: signing in and opening it, the keyword
// query, and storing a changed and a new day. The server is a private cluster
// that this program starts in a temporary folder and stops at its end; it is
// reached over its Unix socket. The generated diary goes there as
// `quillon-cli server push` sends a user.
// It prints the figures with their targets and exits 0 whether they are met or
// not; only a failure to run, or a wrong answer, exits 1.
#include "BenchSupport.h"
#include "core/DataError.h"
#include "core/Sections.h"
#include "core/Session.h"
#include "store/Diary.h"
#include "store/Field.h"
#include "store/PgConnection.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"
#include "store/ServerTransfer.h"
#include "users/PasswordHash.h"
#include "users/UserRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Bench;

constexpr int OpenRuns = 5;
constexpr int Runs = 11;
// The query takes about 10 ms in either place; more runs steady the ratio.
constexpr int QueryRuns = 31;

constexpr double OpenTargetMs = 2000;
constexpr double QueryRatioTarget = 1.10;
constexpr double SaveTargetMs = 20;

// The section the saves change.
constexpr int SavedSection = 1;
// The existing day whose section the saves change.
constexpr int ChangedDay = DayCount / 2;

QString missingKeyword() {
    return QStringLiteral("不存在的关键词XYZ");
}

QDateTime anyMoment() {
    return QDateTime(firstDay(), QTime(0, 0));
}

std::string describe(const DataError& e) {
    return e.details().isEmpty() ? e.message().toStdString()
                                 : e.message().toStdString() + "\n" + e.details().toStdString();
}

// ---- the server ----

// A PostgreSQL cluster of its own, made and started by the test suite's script
// in a temporary folder, and stopped with the folder removed when this goes,
// whatever ended the run. Unlike the tests' cluster it commits durably, as a
// real server does: a save waits for the disk. Run as root, the script runs
// the server as nobody, who must reach the folder.
class Cluster {
public:
    Cluster() {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot make a temporary folder for the database cluster");
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup |
                                                QFile::ExeOther);
        m_path = m_dir.path() + QStringLiteral("/cluster");
        const QString output = script(QStringLiteral("start"), &m_started);
        if (!m_started)
            throw std::runtime_error("the database cluster did not start:\n" + output.toStdString());
    }

    ~Cluster() {
        if (!m_started)
            return;
        bool stopped = false;
        const QString output = script(QStringLiteral("stop"), &stopped);
        if (!stopped)
            std::fprintf(stderr, "the database cluster in %s did not stop:\n%s\n", qPrintable(m_path),
                         qPrintable(output));
    }

    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    const QString& path() const { return m_path; }

    // The connection string of a database, as the cluster's superuser.
    QString connectionTo(const QString& database) const {
        return QStringLiteral("host=%1 port=5432 dbname=%2 user=quillon_admin").arg(m_path, database);
    }

    // Makes the database, empty, with the server's layout; returns its connection string.
    QString layoutDatabase(const QString& database) const {
        PgConnection::open(connectionTo(QStringLiteral("postgres")), QStringLiteral("public"))
            ->executeScript(QStringLiteral("CREATE DATABASE %1").arg(ServerSchema::quoted(database)));
        const QString conninfo = connectionTo(database);
        ServerSchema::initServer(*PgConnection::open(conninfo, QStringLiteral("public")));
        return conninfo;
    }

private:
    QString script(const QString& action, bool* succeeded) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLON_PG_DURABLE"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), {QStringLiteral(QUILLON_PG_CLUSTER_SCRIPT), action, m_path});
        const bool finished = process.waitForFinished(-1);
        *succeeded = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        return QString::fromLocal8Bit(process.readAll()) + (finished ? QString() : process.errorString());
    }

    QTemporaryDir m_dir;
    QString m_path;
    bool m_started = false;
};

// A data folder whose settings keep the registry and the diaries on the
// server; it takes the templates of the bench folder.
class ServerFolder {
public:
    ServerFolder(const QString& conninfo, const BenchFolder& bench)
        : m_folder(m_dir.path() + QLatin1Char('/'), bench.path() + Schema::CommDataFolder()) {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot make a temporary folder");
        QFile settings(m_folder.settingsPath());
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write("[Database]\nServer=" + conninfo.toUtf8() + "\n") < 0)
            throw std::runtime_error("cannot write the settings of the server's data folder");
    }

    const DataFolder& dataFolder() const { return m_folder; }

private:
    QTemporaryDir m_dir;
    DataFolder m_folder;
};

// ---- the user ----

struct User {
    QString name;
    QString password;
    ServerTransfer::RegistryEntry entry;
};

// Registers a user in the bench folder with the application's default password
// cost and gives him the generated diary.
User registerUser(const BenchFolder& folder) {
    User user{QStringLiteral("张工"), QStringLiteral("pw-1234"), {}};
    UserRegistry users(folder.dataFolder());
    UserProfile profile;
    profile.name = user.name;
    const std::optional<UserProfile> registered = users.addUser(profile, user.password);
    if (!registered)
        throw std::runtime_error("the user could not be registered");
    const QString file = registered->fileName;
    if (!QFile::remove(folder.diaryPath(file)))
        throw std::runtime_error("cannot give the user the generated diary");
    folder.copyDiary(file);
    const auto entry = ServerTransfer::findLocalUser(folder.dataFolder(), user.name);
    if (!entry || entry->fileName() != file)
        throw std::runtime_error("the registered user is not in the registry");
    user.entry = *entry;
    return user;
}

// ---- timings ----

struct OpenTimings {
    Timing total;
    Timing read;   // the rows read, on a worker thread in the window
    Timing window; // the data sets opened on them, on the window's thread
    int days = -1;
};

// openDiary in the two steps sign-in takes, with the days counted.
OpenTimings timeOpen(Diary& module, const QString& fileName) {
    module.openDiary(fileName); // warms the caches, as a second opening in a session would find them
    std::vector<double> totals, reads, windows;
    OpenTimings t;
    for (int run = 0; run < OpenRuns; ++run) {
        module.closeDiary();
        const auto start = SteadyClock::now();
        const auto reading = module.beginOpenDiary(fileName);
        const auto step = SteadyClock::now();
        DiaryRead rows = reading();
        reads.push_back(millisecondsSince(step));
        module.openDiary(std::move(rows));
        totals.push_back(millisecondsSince(start));
        windows.push_back(totals.back() - reads.back());
    }
    t.days = module.dayCount();
    t.total = summarize(totals);
    t.read = summarize(reads);
    t.window = summarize(windows);
    return t;
}

void printOpen(const char* where, const OpenTimings& t, bool target) {
    const std::string title = std::string("openDiary, ") + where;
    if (target)
        printTiming(title.c_str(), t.total, "median < 2000 ms", t.total.median < OpenTargetMs);
    else
        printTiming(title.c_str(), t.total);
    printTiming("  reading the rows (worker)", t.read);
    printTiming("  opening the data sets (window)", t.window);
    check("  days counted", t.days, DayCount);
}

// From 登录 to the counted days on the server, as the main window takes them:
// the stored hash looked up in the server's registry, the password checked, the
// user signed in, the diary read and shown.
void timeSignIn(Diary& module, const DataFolder& folder, const User& user, int days) {
    UserRegistry users(folder);
    std::vector<double> totals, lookups, checks, reads;
    int count = -1;
    for (int run = 0; run < OpenRuns; ++run) {
        module.closeDiary();
        const auto start = SteadyClock::now();
        const QString stored = users.storedPasswordHash(user.name);
        lookups.push_back(millisecondsSince(start));
        auto step = SteadyClock::now();
        const bool matches = PasswordHash::verify(stored, user.password);
        checks.push_back(millisecondsSince(step));
        const std::optional<UserProfile> signedIn = matches ? users.completeLogin(user.name, stored) : std::nullopt;
        if (!signedIn)
            throw std::runtime_error("the user could not sign in on the server");
        const auto reading = module.beginOpenDiary(signedIn->fileName);
        step = SteadyClock::now();
        DiaryRead rows = reading();
        reads.push_back(millisecondsSince(step));
        module.openDiary(std::move(rows));
        count = module.dayCount();
        totals.push_back(millisecondsSince(start));
    }
    const PasswordHash::Cost cost = PasswordHash::costOf(folder.settings());
    std::printf("\nSigning in on the server (%d runs; argon2id t=%llu, m=%zu MiB: the default cost)\n", OpenRuns,
                cost.opsLimit, cost.memLimit / (1024 * 1024));
    printTiming("sign-in to counted days", summarize(totals));
    printTiming("  looking up the stored hash", summarize(lookups));
    printTiming("  checking the password (worker)", summarize(checks));
    printTiming("  reading the diary (worker)", summarize(reads));
    check("  days counted", count, days);
}

// Makes the day with the given key the current one.
void goToDay(Diary& module, qint64 key) {
    DataSet& days = *module.days();
    const Field* did = days.fieldByName(QStringLiteral("hd_did"));
    days.disableControls();
    for (days.first(); !days.eof(); days.next())
        if (did->asInteger() == key)
            break;
    days.enableControls();
    if (days.eof())
        throw std::runtime_error("the day to change is not in the diary");
}

struct SaveTimings {
    Timing change;
    Timing append;
    QString changedText;  // what the last change stored
    QString appendedText; // what the last new day holds
    qint64 appendedKey = 0;
};

// Changes a section of an existing day and stores it, then appends days with a
// section written and stores them, Runs times each; positioning stays outside
// the clock.
SaveTimings timeSaves(Diary& module, qint64 changedKey, std::uint64_t seed) {
    TextMaker maker(seed);
    Field* section = module.days()->fieldByName(sectionField(SavedSection));
    SaveTimings t;
    t.change = measure(
        Runs, [&] { goToDay(module, changedKey); },
        [&] {
            module.days()->edit();
            t.changedText = QString::fromUtf8(maker.section());
            section->setValue(t.changedText);
            module.saveRecords();
        });
    t.append = measure(Runs, [&] {
        module.appendRecord(Diary::Day);
        t.appendedText = QString::fromUtf8(maker.section());
        section->setValue(t.appendedText);
        module.saveRecords();
    });
    t.appendedKey = module.days()->fieldByName(QStringLiteral("hd_did"))->asInteger();
    return t;
}

// Checks through a connection of its own that the server holds what the saves stored.
void checkStored(const QString& conninfo, const QString& fileName, qint64 changedKey, const SaveTimings& saves) {
    const auto fresh = PgConnection::open(conninfo, ServerSchema::diarySchemaName(fileName));
    const QString select =
        QStringLiteral("SELECT %1 FROM \"JrnlDocs\" WHERE hd_did = ?1").arg(sectionField(SavedSection));
    const auto sectionOf = [&](qint64 key) {
        const QueryResult r = fresh->select(select, {key});
        return r.rows.size() == 1 ? QString::fromUtf8(r.rows.front().at(0).toByteArray()) : QString();
    };
    check("  changed day read back anew, same text", sectionOf(changedKey) == saves.changedText ? 1 : 0, 1);
    check("  last new day read back anew, same text", sectionOf(saves.appendedKey) == saves.appendedText ? 1 : 0, 1);
    const QueryResult count = fresh->select(QStringLiteral("SELECT count(*) FROM \"JrnlDocs\""));
    check("  days on the server", count.rows.front().at(0).toLongLong(), DayCount + Runs);
}

// ---- the run ----

int run() {
    const BenchFolder local;
    const BuiltDiary built = beginBenchmark("Quillon server benchmark", local);
    const User user = registerUser(local);
    const qint64 changedKey = built.dayKeys.at(ChangedDay);

    const Cluster cluster;
    const QString conninfo = cluster.layoutDatabase(QStringLiteral("quillon_bench"));
    ServerTransfer::DiaryCounts counts;
    double pushMs = 0;
    {
        const auto server = PgConnection::open(conninfo, QStringLiteral("public"));
        const auto setting = [&](const char* name) {
            return server->select(QStringLiteral("SHOW %1").arg(QLatin1String(name))).rows.front().at(0).toByteArray();
        };
        std::printf("  server           PostgreSQL %s on the Unix socket in %s\n",
                    setting("server_version").constData(), qPrintable(cluster.path()));
        std::printf("                   fsync %s, synchronous_commit %s\n", setting("fsync").constData(),
                    setting("synchronous_commit").constData());
        const auto start = SteadyClock::now();
        counts = ServerTransfer::push(local.dataFolder(), user.entry, *server, false);
        pushMs = millisecondsSince(start);
    }
    std::printf("  pushed           %.0f ms (ServerTransfer::push: copied row by row and compared)\n", pushMs);
    check("  days pushed", counts.days, DayCount);
    check("  crew rows pushed", counts.crewRows, static_cast<qint64>(DayCount) * CrewRowsPerDay);
    const ServerFolder server(conninfo, local);

    Diary files(local.dataFolder());
    Diary onServer(server.dataFolder());

    // ---- opening ----
    std::printf("\nOpening the diary (%d runs each, after one that warms the caches)\n", OpenRuns);
    const OpenTimings localOpen = timeOpen(files, user.entry.fileName());
    const OpenTimings serverOpen = timeOpen(onServer, user.entry.fileName());
    printOpen("files", localOpen, false);
    printOpen("server", serverOpen, true);
    std::printf("  %-40s %.2fx\n", "  server / files", serverOpen.total.median / localOpen.total.median);

    // ---- the keyword query ----
    std::printf("\nThe keyword query (%d runs each, alternating)\n", QueryRuns);
    const QDateTime moment = anyMoment();
    const QString missing = missingKeyword();
    std::vector<double> localSamples, serverSamples;
    for (int run = 0; run < QueryRuns; ++run) {
        for (auto [module, samples] : {std::pair{&files, &localSamples}, std::pair{&onServer, &serverSamples}}) {
            module->setFilter(0, 1, moment, moment, 1, QString());
            const auto start = SteadyClock::now();
            module->setFilter(0, 1, moment, moment, 0, missing);
            samples->push_back(millisecondsSince(start));
        }
    }
    const Timing localQuery = summarize(localSamples);
    const Timing serverQuery = summarize(serverSamples);
    printTiming("setFilter all days, keyword, files", localQuery);
    check("  dayCount after it", files.dayCount(), 0);
    printTiming("setFilter all days, keyword, server", serverQuery);
    check("  dayCount after it", onServer.dayCount(), 0);
    const double queryRatio = serverQuery.median / localQuery.median;
    std::printf("  %-40s %.2fx                                     %-26s %s\n", "  server / files", queryRatio,
                "within 1.10x", verdict(queryRatio <= QueryRatioTarget));
    std::printf("  (keyword \"%s\", matching nowhere: every section of every day is searched)\n", qPrintable(missing));
    for (auto [module, what] : {std::pair{&files, "dayCount after the reset, files"},
                                std::pair{&onServer, "dayCount after the reset, server"}}) {
        module->setFilter(0, 1, moment, moment, 1, QString());
        check(what, module->dayCount(), DayCount);
    }

    // ---- storing a day ----
    std::printf("\nStoring a day (%d runs each; section %d)\n", Runs, SavedSection);
    const SaveTimings localSaves = timeSaves(files, changedKey, Seed + 1);
    const SaveTimings serverSaves = timeSaves(onServer, changedKey, Seed + 2);
    printTiming("changing a day, files", localSaves.change);
    printTiming("changing a day, server", serverSaves.change, "median < 20 ms",
                serverSaves.change.median < SaveTargetMs);
    printTiming("appending a day, files", localSaves.append);
    printTiming("appending a day, server", serverSaves.append, "median < 20 ms",
                serverSaves.append.median < SaveTargetMs);
    std::printf("  (changing: edit, the section set, saveRecords; appending: appendRecord, the section set,\n"
                "   saveRecords)\n");
    check("  days counted after appending, server", onServer.dayCount(), DayCount + Runs);
    checkStored(conninfo, user.entry.fileName(), changedKey, serverSaves);

    // Last, so that the password's memory does not weigh on the figures above.
    files.closeDiary();
    timeSignIn(onServer, server.dataFolder(), user, DayCount + Runs);
    onServer.closeDiary();
    return printTotals();
}

int runCatchingDataErrors() {
    try {
        return run();
    } catch (const DataError& e) {
        throw std::runtime_error(describe(e));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmark("quillon-server-bench", runCatchingDataErrors);
}
