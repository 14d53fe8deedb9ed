// Runs the built quillon-cli as a script would and looks at its exit code,
// stdout and stderr.
#include "core/AppSettings.h"
#include "core/Session.h"
#include "store/DataFolder.h"
#include "store/Diary.h"
#include "store/DiaryFiles.h"
#include "store/SqlCipherConnection.h"
#include "users/DiarySignatures.h"
#include "users/UserRegistry.h"
#include "util/DiaryFixture.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

// Result of one run of quillon-cli. The code stays -1 when the process could not be started or did
// not exit normally, so comparing it with any expected exit code fails in those cases.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The same line from every refusal of a sign-in.
const QString WrongLogin = QStringLiteral("用户名或密码错误，无法登录。");

// The program's stdout and stderr are compared as bytes, so expected texts, most of them Chinese,
// are encoded as UTF-8 before any comparison.
QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// The line of counts that ends a check of signatures.
QByteArray signatureCounts(int signedDays, int amended, int unsignedDays, int altered, int missing) {
    // The five counts go in a fixed order: signed, amended, unsigned, altered, missing. For
    // example, signatureCounts(2, 0, 1, 0, 0) is the line expected after two of a diary's three
    // days were signed and none was changed.
    return utf8(QStringLiteral("已签认 %1 天，已更正 %2 天，未签认 %3 天，内容不符 %4 天，签认后被删除 %5 天。\n")
                    .arg(signedDays)
                    .arg(amended)
                    .arg(unsignedDays)
                    .arg(altered)
                    .arg(missing));
}

// What check prints for a diary that holds no day.
const QByteArray EmptyDiaryChecked = "ok\n" + signatureCounts(0, 0, 0, 0, 0);

// Adds days to the diary at path, one for each date, with a text of its own.
void addDays(const TestWorld& world, const QString& path, const QList<QDate>& dates) {
    // Writes straight into the diary through SQLCipher with the world's database password, without
    // going through the program, so the days exist before any command runs. Each row's text begins
    // with its day of the month, so 5 March gets "5 浇筑楼板。".
    const auto db = SqlCipherConnection::open(path, world.password());
    for (const QDate& date : dates)
        db->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES (?1, ?2)"),
                    {date.toString(Qt::ISODate), QStringLiteral("%1 浇筑楼板。").arg(date.day())});
}

// Counts the signature rows in the file itself, so a test can show that a refused sign stored
// nothing.
qlonglong storedSignatures(const TestWorld& world, const QString& path) {
    const auto db = SqlCipherConnection::open(path, world.password());
    return db->select(QStringLiteral("SELECT count(*) FROM JrnlSignatures")).rows.at(0).at(0).toLongLong();
}

// A pseudo-terminal whose slave side is the program's standard input, as when a
// user runs it in a terminal. The test keeps the slave open as well, so that
// what the terminal echoes stays readable after the program has ended.
class PseudoTerminal {
public:
    // Each step runs only when the one before it succeeded. On any failure a descriptor stays -1
    // and isValid() reports false. O_NOCTTY keeps the terminal from becoming the test process's
    // controlling terminal.
    PseudoTerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
        if (!m_slavePath.isEmpty())
            m_slave = ::open(QFile::encodeName(m_slavePath).constData(), O_RDWR | O_NOCTTY);
    }
    // Only descriptors that were actually opened are closed; both start at -1.
    ~PseudoTerminal() {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    // Copying is deleted because two copies would each close the same descriptors in their
    // destructors.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Both sides must be open: the master carries typed keys and reads the screen, and the slave
    // keeps what was echoed readable.
    bool isValid() const { return m_master >= 0 && m_slave >= 0; }
    const QString& slavePath() const { return m_slavePath; }

    // Keys typed by the user.
    bool type(const QByteArray& keys) const {
        // Bytes written to the master arrive on the slave as typed input. A write that is short or
        // fails makes this return false.
        return ::write(m_master, keys.constData(), static_cast<size_t>(keys.size())) == keys.size();
    }

    // Reads the terminal's local modes through the master. The ECHO bit tells whether typed keys
    // are shown back. While verify prompts, the tests expect this bit to be cleared, and they
    // expect it set again once verify ends.
    bool echoes() const {
        termios settings{};
        return ::tcgetattr(m_master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Everything the terminal has shown so far: a marker is written after it
    // and read back, so that nothing still on its way is missed.
    QByteArray shown() const {
        // The marker goes to the slave, as program output would. It therefore comes out of the
        // master after everything written to the terminal before it.
        const QByteArray marker("--end of screen--");
        if (::write(m_slave, marker.constData(), static_cast<size_t>(marker.size())) != marker.size())
            return QByteArray("<unwritable>");
        QByteArray screen;
        // Reads in chunks until the marker has arrived, because the echo may come in several
        // pieces. A read that ends or fails returns a placeholder text, which makes the caller's
        // check fail with something printable.
        while (!screen.contains(marker)) {
            char chunk[256];
            const ssize_t got = ::read(m_master, chunk, sizeof chunk);
            if (got <= 0)
                return QByteArray("<unreadable>");
            screen.append(chunk, got);
        }
        // Everything before the marker: the echoed keys and whatever the program wrote to the
        // terminal.
        return screen.left(screen.indexOf(marker));
    }

private:
    // A value of -1 means not opened; the destructor and isValid() both depend on it.
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// How many files the process has open in folder, with or without a name, as
// its entries in /proc show them.
int openFilesIn(qint64 pid, const QString& folder) {
    // On Linux, each entry under /proc/<pid>/fd is a symbolic link to whatever that descriptor
    // refers to.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    int count = 0;
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // readlink does not end the text with a NUL. The returned length bounds it, and one byte
        // of the buffer is held back.
        char target[PATH_MAX];
        const ssize_t length =
            ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), target, sizeof target - 1);
        // The added slash keeps a sibling folder whose name only starts with the same text from
        // being counted. The link of a deleted or unnamed file still starts with its folder's
        // path, followed by a suffix, so such files are counted too.
        if (length > 0 && QFile::decodeName(QByteArray(target, length)).startsWith(folder + QLatin1Char('/')))
            ++count;
    }
    return count;
}

// Everything in a folder, hidden files included.
QStringList entries(const QString& folder) {
    // Hidden and system entries are included, so a leftover temporary file shows up whatever its
    // name, and the comparison with an empty list fails.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// The tests start the built quillon-cli as a separate process and judge it by its exit code and
// output. The shared world made in initTestCase holds three users and 张三's diary with days and
// crews. Tests that sign, register or break data make a TestWorld of their own, so the shared
// fixtures stay as the data-driven rows expect them.
class TestQuillonCli : public QObject {
    Q_OBJECT

private:
    // The environment of every run: no data folder from the developer's shell,
    // and a home of our own, so that the default data folder is never the real one.
    QProcessEnvironment cleanEnvironment() const {
        // Starts from the test's own environment and then removes or overrides every variable that
        // could lead the program to a data folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLON_DATA_DIR"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        return env;
    }

    // An empty env stands for the clean environment. The input is written whole and the write
    // channel is closed, so a program reading stdin sees end of file after it; an empty input
    // gives end of file at once. A failed start or an abnormal exit returns the default Run.
    Run run(const QStringList& args, const QByteArray& input = {}, const QProcessEnvironment& env = {}) const {
        QProcess process;
        process.setProcessEnvironment(env.isEmpty() ? cleanEnvironment() : env);
        process.start(QStringLiteral(QUILLON_CLI), args);
        if (!process.waitForStarted(-1))
            return {};
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }

    // Starts verify with the terminal as standard input and waits for its prompt.
    bool startPrompting(QProcess& process, const PseudoTerminal& terminal) const {
        // Standard input is the slave side of the terminal, and --password-stdin is not given, so
        // verify has to prompt on the terminal.
        process.setProcessEnvironment(cleanEnvironment());
        process.setStandardInputFile(terminal.slavePath());
        // The prompt is expected on stderr, so that channel is the one read from.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(QUILLON_CLI),
                      {QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("张三"),
                       QStringLiteral("--data-dir"), m_world->folder()});
        QByteArray prompt;
        // The prompt may arrive in pieces, so stderr is gathered until the whole text is there. If
        // the process ends first, waitForReadyRead fails and the start counts as failed.
        while (!prompt.contains(utf8(QStringLiteral("用户 张三 的密码：")))) {
            if (!process.waitForReadyRead(-1))
                return false;
            prompt += process.readAllStandardError();
        }
        return true;
    }

    // Home folder for cleanEnvironment, so that the default data folder lies inside it and never
    // in the real home.
    QTemporaryDir m_home;
    // Holds the outputs, the text file and the path that must never come to exist.
    QTemporaryDir m_files;
    std::unique_ptr<TestWorld> m_world;
    // Diary file names in order of registration, 张三's first. front() and the listing test depend
    // on this order.
    QStringList m_diaryNames;
    QString m_goodDiary;
    QString m_badFile;
    QString m_missingFile;

private Q_SLOTS:
    // Builds the fixtures shared by the tests that use m_world: three users, 张三's diary with days
    // and crews, an empty diary good.mdb, a plain text file and a path that is never created.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(m_files.isValid());
        QVERIFY(QFileInfo(QStringLiteral(QUILLON_CLI)).isExecutable());
        m_world = std::make_unique<TestWorld>();
        // Registered in another order than they are listed in.
        UserRegistry users(m_world->dataFolder());
        m_diaryNames << registerWithDiary(*m_world, users, QStringLiteral("张三"), QStringLiteral("zhang-pass"),
                                          QStringLiteral("施工员"), QStringLiteral("东区三号楼"),
                                          {QStringLiteral("备注不外传")});
        m_diaryNames << registerWithDiary(*m_world, users, QStringLiteral("Bob"), QStringLiteral("bob-pass"),
                                          QStringLiteral("监理"), QStringLiteral("西区"));
        m_diaryNames << registerWithDiary(*m_world, users, QStringLiteral("alice"), QStringLiteral("alice-pass"),
                                          QStringLiteral("资料员"), QString());
        // 张三 kept his diary on 1, 2 and 5 March 2026: 钢筋班 on site every
        // day with 8, 6 and 10 men, 木工班 on the 5th with 4.
        {
            Diary diary(m_world->dataFolder());
            diary.openDiary(m_diaryNames.front());
            // The roster names the crews of the diary. Each crew is entered with a total of 10.
            // first() and last() below pick 钢筋班 and 木工班 by the order in which they are appended.
            DataSet* roster = diary.crewRoster();
            for (const QString& crew : {QStringLiteral("钢筋班"), QStringLiteral("木工班")}) {
                roster->append();
                roster->fieldByName(QStringLiteral("hd_name"))->setValue(crew);
                roster->fieldByName(QStringLiteral("hd_total"))->setValue(10);
                roster->post();
            }
            // Appends a crew row for the roster's current crew, sets the number present and saves
            // it at once. The row is added while the diary's current day is the one appended last.
            const auto addCrewRow = [&diary](int present) {
                diary.appendRecord(Diary::CrewRow);
                diary.crewRows()->fieldByName(QStringLiteral("hd_actual"))->setValue(present);
                diary.saveRecords();
            };
            // Worked numbers: days 1, 2 and 5 each get a 钢筋班 row of 8, 6 and 10. The statistics
            // tests expect 8 + 6 + 10 = 24 men over 3 days for that crew.
            for (const auto& [day, present] : {std::pair{1, 8}, std::pair{2, 6}, std::pair{5, 10}}) {
                diary.appendRecord(Diary::Day);
                diary.days()->fieldByName(QStringLiteral("hd_date"))->setValue(QDate(2026, 3, day).startOfDay());
                diary.saveRecords();
                roster->first();
                addCrewRow(present);
            }
            // After the loop, the current day is 5 March, so the 木工班 row of 4 goes there. That
            // gives 4 men on 1 day, and 24 + 4 = 28 men over 3 days for all crews.
            roster->last();
            addCrewRow(4);
            diary.closeDiary();
        }
        // The statistics take the cold days' threshold from the data folder.
        m_world->setSetting(QStringLiteral("Statistics/ColdAt"), QStringLiteral("3"));
        m_goodDiary = m_world->makeDiary(QStringLiteral("good.mdb"));
        m_badFile = m_files.filePath(QStringLiteral("不是日记.mdb"));
        // The contents are plain text, not a database, so check must refuse the file as unusable
        // diary data.
        QVERIFY(TestWorld::writeBytes(m_badFile, QByteArrayLiteral("2026-11-01 晴\r\n浇筑二层楼板。\r\n")));
        m_missingFile = m_files.filePath(QStringLiteral("missing.mdb"));
    }

    // Each row gives the arguments, the bytes written to stdin, the expected exit code, the exact
    // stdout, and pieces that stderr must contain.
    void exitCodes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QStringList>("errHas");

        const QString world = m_world->folder();
        // verify for a given name, reading the password from stdin, against the shared data
        // folder.
        const auto verify = [&world](const QString& user) {
            return QStringList{QStringLiteral("verify"),           QStringLiteral("--user"),     user,
                               QStringLiteral("--password-stdin"), QStringLiteral("--data-dir"), world};
        };
        const QStringList check{QStringLiteral("check"), QStringLiteral("--data-dir"), world};
        const QByteArray ok("ok\n");

        QTest::newRow("check: a good diary")
            << (check + QStringList{m_goodDiary}) << QByteArray() << 0 << EmptyDiaryChecked << QStringList();
        QTest::newRow("check: a text file") << (check + QStringList{m_badFile}) << QByteArray() << 1 << QByteArray()
                                            << QStringList{m_badFile, QStringLiteral("不是本程序可以使用的日记数据")};
        QTest::newRow("check: a missing file")
            << (check + QStringList{m_missingFile}) << QByteArray() << 1 << QByteArray() << QStringList{m_missingFile};
        QTest::newRow("check: a folder") << (check + QStringList{m_files.path()}) << QByteArray() << 1 << QByteArray()
                                         << QStringList{m_files.path()};

        QTest::newRow("verify: right password")
            << verify(QStringLiteral("张三")) << QByteArray("zhang-pass\n") << 0 << ok << QStringList();
        // Names are looked up with letter case ignored, so ALICE finds alice.
        QTest::newRow("verify: name in another case")
            << verify(QStringLiteral("ALICE")) << QByteArray("alice-pass\n") << 0 << ok << QStringList();
        // This row and the next three show the rules for the password line. The line end is
        // dropped whether it is LF, CR LF or absent, and only the first line is read. A trailing
        // space is kept as part of the password, so "bob-pass " is wrong.
        QTest::newRow("verify: no line end")
            << verify(QStringLiteral("Bob")) << QByteArray("bob-pass") << 0 << ok << QStringList();
        QTest::newRow("verify: CR LF line end")
            << verify(QStringLiteral("Bob")) << QByteArray("bob-pass\r\n") << 0 << ok << QStringList();
        QTest::newRow("verify: only the first line")
            << verify(QStringLiteral("Bob")) << QByteArray("bob-pass\nbob-pass\n") << 0 << ok << QStringList();
        QTest::newRow("verify: wrong password") << verify(QStringLiteral("张三")) << QByteArray("zhang-pas\n") << 1
                                                << QByteArray() << QStringList{WrongLogin};
        // Another user's valid password gets the same single line as a mistyped one.
        QTest::newRow("verify: another user's password") << verify(QStringLiteral("张三")) << QByteArray("bob-pass\n")
                                                         << 1 << QByteArray() << QStringList{WrongLogin};
        QTest::newRow("verify: a trailing space is kept") << verify(QStringLiteral("Bob")) << QByteArray("bob-pass \n")
                                                          << 1 << QByteArray() << QStringList{WrongLogin};
        // A command over a period, its output file the ninth argument.
        const auto period = [&world, this](const QString& command, const QString& user, const QString& from,
                                           const QString& to, const QString& file) {
            // Slices in the rows below depend on these positions. mid(0, 9) ends with --output, so
            // another file can follow it. mid(0, 8) ends with the to-date and leaves --output out.
            // remove(4, 2) takes away --from and its date.
            return QStringList{command,
                               QStringLiteral("--user"),
                               user,
                               QStringLiteral("--password-stdin"),
                               QStringLiteral("--from"),
                               from,
                               QStringLiteral("--to"),
                               to,
                               QStringLiteral("--output"),
                               m_files.filePath(file),
                               QStringLiteral("--data-dir"),
                               world};
        };
        const auto volume = [&period](const QString& user, const QString& from, const QString& to) {
            return period(QStringLiteral("volume"), user, from, to, QStringLiteral("volume.pdf"));
        };
        const QString march1 = QStringLiteral("2026-03-01");
        const QString march5 = QStringLiteral("2026-03-05");
        QTest::newRow("volume: written") << volume(QStringLiteral("张三"), march1, march5) << QByteArray("zhang-pass\n")
                                         << 0
                                         << utf8(m_files.filePath(QStringLiteral("volume.pdf")) +
                                                 QStringLiteral("：3 篇日记，3 天，9 页\n"))
                                         << QStringList();
        QTest::newRow("volume: wrong password")
            << volume(QStringLiteral("张三"), march1, march5) << QByteArray("bob-pass\n") << 1 << QByteArray()
            << QStringList{WrongLogin};
        // An unknown user gets the same wrong-login line as a wrong password, so the output does
        // not show whether the name exists.
        QTest::newRow("volume: no such user")
            << volume(QStringLiteral("李四"), march1, march5) << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{WrongLogin};
        // Reversed dates are a refusal with exit code 1, not a usage error.
        QTest::newRow("volume: from after to")
            << volume(QStringLiteral("张三"), march5, march1) << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{QStringLiteral("起始日期晚于结束日期。")};
        // Neither 3 nor 4 March holds a day of 张三's diary, although both lie inside his 1 to 5
        // March span.
        QTest::newRow("volume: no day in the range")
            << volume(QStringLiteral("张三"), QStringLiteral("2026-03-03"), QStringLiteral("2026-03-04"))
            << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{QStringLiteral("所选日期范围内没有日记。")};
        // Bob signs in correctly, but his diary holds no day at all.
        QTest::newRow("volume: another user's empty diary")
            << volume(QStringLiteral("Bob"), march1, march5) << QByteArray("bob-pass\n") << 1 << QByteArray()
            << QStringList{QStringLiteral("所选日期范围内没有日记。")};
        // The output path lies in a folder that does not exist, so the write fails. The row's
        // check also shows that nothing is left in m_files.
        QTest::newRow("volume: missing folder")
            << (volume(QStringLiteral("张三"), march1, march5).mid(0, 9) +
                QStringList{m_files.filePath(QStringLiteral("nowhere/volume.pdf")), QStringLiteral("--data-dir"),
                            world})
            << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{
                   QStringLiteral("无法写入文件“%1”：").arg(m_files.filePath(QStringLiteral("nowhere/volume.pdf")))};
        // Only the form YYYY-MM-DD is taken. A date such as 2026/3/1 is a usage error with code 2,
        // checked before any password.
        QTest::newRow("volume: a date in another form")
            << volume(QStringLiteral("张三"), QStringLiteral("2026/3/1"), march5) << QByteArray("zhang-pass\n") << 2
            << QByteArray() << QStringList{QStringLiteral("--from 的日期无效：2026/3/1")};
        // The form is right, but 2026 has no 30 February, so the date is refused as invalid.
        QTest::newRow("volume: no such date")
            << volume(QStringLiteral("张三"), march1, QStringLiteral("2026-02-30")) << QByteArray("zhang-pass\n") << 2
            << QByteArray() << QStringList{QStringLiteral("--to 的日期无效")};
        QTest::newRow("volume: unknown paper") << (volume(QStringLiteral("张三"), march1, march5) +
                                                   QStringList{QStringLiteral("--paper"), QStringLiteral("B5")})
                                               << QByteArray("zhang-pass\n") << 2 << QByteArray()
                                               << QStringList{QStringLiteral("--paper 只能是 A4 或 A3")};
        // mid(0, 8) drops --output and its file, so a required option is missing and the usage is
        // printed.
        QTest::newRow("volume: without --output")
            << (volume(QStringLiteral("张三"), march1, march5).mid(0, 8) +
                QStringList{QStringLiteral("--data-dir"), world})
            << QByteArray("zhang-pass\n") << 2 << QByteArray() << QStringList{QStringLiteral("--output FILE")};
        const auto stats = [&period](const QString& user, const QString& from, const QString& to, const QString& file) {
            return period(QStringLiteral("stats"), user, from, to, file);
        };
        const QString csv = QStringLiteral("stats.csv");
        const QString xlsx = QStringLiteral("stats.xlsx");
        // One line on stdout names the file and the counts: 3 days of one diary and 2 crews.
        QTest::newRow("stats: csv written")
            << stats(QStringLiteral("张三"), march1, march5, csv) << QByteArray("zhang-pass\n") << 0
            << utf8(m_files.filePath(csv) + QStringLiteral("：3 篇日记，3 天，2 个班组\n")) << QStringList();
        QTest::newRow("stats: xlsx written by week")
            << (stats(QStringLiteral("张三"), march1, march5, xlsx) +
                QStringList{QStringLiteral("--by"), QStringLiteral("week")})
            << QByteArray("zhang-pass\n") << 0
            << utf8(m_files.filePath(xlsx) + QStringLiteral("：3 篇日记，3 天，2 个班组\n")) << QStringList();
        QTest::newRow("stats: wrong password")
            << stats(QStringLiteral("张三"), march1, march5, csv) << QByteArray("bob-pass\n") << 1 << QByteArray()
            << QStringList{WrongLogin};
        // Refused before a password is asked for: there is none on stdin.
        QTest::newRow("stats: from after to") << stats(QStringLiteral("张三"), march5, march1, csv) << QByteArray() << 1
                                              << QByteArray() << QStringList{QStringLiteral("起始日期晚于结束日期。")};
        QTest::newRow("stats: no day in the range")
            << stats(QStringLiteral("张三"), QStringLiteral("2026-03-03"), QStringLiteral("2026-03-04"), xlsx)
            << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{QStringLiteral("所选日期范围内没有日记。")};
        QTest::newRow("stats: another user's empty diary")
            << stats(QStringLiteral("Bob"), march1, march5, csv) << QByteArray("bob-pass\n") << 1 << QByteArray()
            << QStringList{QStringLiteral("所选日期范围内没有日记。")};
        QTest::newRow("stats: missing folder")
            << stats(QStringLiteral("张三"), march1, march5, QStringLiteral("nowhere/stats.csv"))
            << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{
                   QStringLiteral("无法写入文件“%1”：").arg(m_files.filePath(QStringLiteral("nowhere/stats.csv")))};
        // The output is the folder m_files itself. --format xlsx is given because a folder's name
        // carries no format, so the failure comes from the write and not from choosing a format.
        QTest::newRow("stats: a folder at the output")
            << (stats(QStringLiteral("张三"), march1, march5, csv).mid(0, 9) +
                QStringList{m_files.path(), QStringLiteral("--format"), QStringLiteral("xlsx"),
                            QStringLiteral("--data-dir"), world})
            << QByteArray("zhang-pass\n") << 1 << QByteArray()
            << QStringList{QStringLiteral("无法写入文件“%1”：").arg(m_files.path())};
        // 2026-3-5 lacks zero padding, so it counts as another form of date.
        QTest::newRow("stats: a date in another form")
            << stats(QStringLiteral("张三"), march1, QStringLiteral("2026-3-5"), csv) << QByteArray("zhang-pass\n") << 2
            << QByteArray() << QStringList{QStringLiteral("--to 的日期无效：2026-3-5")};
        QStringList withoutFrom = stats(QStringLiteral("张三"), march1, march5, csv);
        // Indexes 4 and 5 are --from and its date. Without them, --from is reported as missing.
        withoutFrom.remove(4, 2);
        QTest::newRow("stats: without --from") << withoutFrom << QByteArray("zhang-pass\n") << 2 << QByteArray()
                                               << QStringList{QStringLiteral("--from YYYY-MM-DD")};
        QTest::newRow("stats: unknown grouping") << (stats(QStringLiteral("张三"), march1, march5, csv) +
                                                     QStringList{QStringLiteral("--by"), QStringLiteral("year")})
                                                 << QByteArray("zhang-pass\n") << 2 << QByteArray()
                                                 << QStringList{QStringLiteral("--by 只能是 day、week 或 month：year")};
        QTest::newRow("stats: unknown format") << (stats(QStringLiteral("张三"), march1, march5, csv) +
                                                   QStringList{QStringLiteral("--format"), QStringLiteral("ods")})
                                               << QByteArray("zhang-pass\n") << 2 << QByteArray()
                                               << QStringList{QStringLiteral("--format 只能是 csv 或 xlsx：ods")};
        // A .txt name implies no format, and --format is not given, so the usage error names the
        // option.
        QTest::newRow("stats: no format in the file name")
            << stats(QStringLiteral("张三"), march1, march5, QStringLiteral("stats.txt")) << QByteArray("zhang-pass\n")
            << 2 << QByteArray() << QStringList{QStringLiteral("--format csv|xlsx")};
        QTest::newRow("stats: without --output")
            << (stats(QStringLiteral("张三"), march1, march5, csv).mid(0, 8) +
                QStringList{QStringLiteral("--data-dir"), world})
            << QByteArray("zhang-pass\n") << 2 << QByteArray() << QStringList{QStringLiteral("--output FILE")};
        const auto sign = [&world](const QString& user, const QString& through) {
            return QStringList{QStringLiteral("sign"),
                               QStringLiteral("--user"),
                               user,
                               QStringLiteral("--password-stdin"),
                               QStringLiteral("--through"),
                               through,
                               QStringLiteral("--data-dir"),
                               world};
        };
        // sign refuses a wrong password before anything is written.
        QTest::newRow("sign: wrong password") << sign(QStringLiteral("张三"), march5) << QByteArray("bob-pass\n") << 1
                                              << QByteArray() << QStringList{WrongLogin};
        QTest::newRow("sign: no such user") << sign(QStringLiteral("李四"), march5) << QByteArray("zhang-pass\n") << 1
                                            << QByteArray() << QStringList{WrongLogin};
        QTest::newRow("sign: a date in another form")
            << sign(QStringLiteral("张三"), QStringLiteral("2026/3/5")) << QByteArray("zhang-pass\n") << 2
            << QByteArray() << QStringList{QStringLiteral("--through 的日期无效：2026/3/5")};
        // 2026 is not a leap year, so 29 February does not exist.
        QTest::newRow("sign: no such date")
            << sign(QStringLiteral("张三"), QStringLiteral("2026-02-29")) << QByteArray("zhang-pass\n") << 2
            << QByteArray() << QStringList{QStringLiteral("--through 的日期无效：2026-02-29")};
        // mid(0, 4) keeps sign, --user, the name and --password-stdin. --through and --data-dir
        // are both dropped, and the missing --through is reported as a usage error.
        QTest::newRow("sign: without --through")
            << sign(QStringLiteral("张三"), march5).mid(0, 4) << QByteArray("zhang-pass\n") << 2 << QByteArray()
            << QStringList{QStringLiteral("--through YYYY-MM-DD")};
        const QStringList signatures{QStringLiteral("signatures"), QStringLiteral("--password-stdin"),
                                     QStringLiteral("--data-dir"), world};
        // Nothing has been signed yet, so 张三's three days count as unsigned.
        QTest::newRow("signatures: nothing signed")
            << (signatures + QStringList{QStringLiteral("--user"), QStringLiteral("张三")})
            << QByteArray("zhang-pass\n") << 0 << signatureCounts(0, 0, 3, 0, 0) << QStringList();
        QTest::newRow("signatures: wrong password")
            << (signatures + QStringList{QStringLiteral("--user"), QStringLiteral("Bob")}) << QByteArray("zhang-pass\n")
            << 1 << QByteArray() << QStringList{WrongLogin};
        QTest::newRow("signatures: without --user") << signatures << QByteArray("bob-pass\n") << 2 << QByteArray()
                                                    << QStringList{QStringLiteral("--user NAME")};
        QTest::newRow("verify: unknown user") << verify(QStringLiteral("李四")) << QByteArray("zhang-pass\n") << 1
                                              << QByteArray() << QStringList{WrongLogin};
        QTest::newRow("verify: empty line") << verify(QStringLiteral("Bob")) << QByteArray("\n") << 1 << QByteArray()
                                            << QStringList{QStringLiteral("密码不能为空")};
        QTest::newRow("verify: nothing on stdin") << verify(QStringLiteral("Bob")) << QByteArray() << 1 << QByteArray()
                                                  << QStringList{QStringLiteral("标准输入中没有密码")};
        // stdin is a pipe, not a terminal, and --password-stdin is not given. verify cannot
        // prompt, so it refuses and names the option.
        QTest::newRow("verify: stdin is no terminal")
            << QStringList{QStringLiteral("verify"), QStringLiteral("--user"), QStringLiteral("Bob"),
                           QStringLiteral("--data-dir"), world}
            << QByteArray("bob-pass\n") << 1 << QByteArray() << QStringList{QStringLiteral("--password-stdin")};
        // 5000 bytes with no line end, refused as too long rather than checked against the
        // registry.
        QTest::newRow("verify: password too long") << verify(QStringLiteral("Bob")) << QByteArray(5000, 'x') << 1
                                                   << QByteArray() << QStringList{QStringLiteral("密码太长")};

        QTest::newRow("no arguments") << QStringList() << QByteArray() << 2 << QByteArray()
                                      << QStringList{QStringLiteral("缺少子命令")};
        QTest::newRow("unknown subcommand") << QStringList{QStringLiteral("frobnicate")} << QByteArray() << 2
                                            << QByteArray() << QStringList{QStringLiteral("未知的子命令：frobnicate")};
        // Options count only after the subcommand, so --data-dir in front is unknown.
        QTest::newRow("option before the subcommand")
            << QStringList{QStringLiteral("--data-dir"), world, QStringLiteral("users")} << QByteArray() << 2
            << QByteArray() << QStringList{QStringLiteral("未知的选项：--data-dir")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("users"), QStringLiteral("--bogus")}
                                        << QByteArray() << 2 << QByteArray()
                                        << QStringList{QStringLiteral("未知的选项：--bogus")};
        // There is no --password option; a password comes only through stdin or the prompt.
        QTest::newRow("password as an argument")
            << (verify(QStringLiteral("Bob")) + QStringList{QStringLiteral("--password"), QStringLiteral("bob-pass")})
            << QByteArray("bob-pass\n") << 2 << QByteArray() << QStringList{QStringLiteral("未知的选项：--password")};
        QTest::newRow("check without a file")
            << check << QByteArray() << 2 << QByteArray() << QStringList{QStringLiteral("缺少参数 FILE")};
        // A second file is an extra argument, and the message names it.
        QTest::newRow("check with two files") << (check + QStringList{m_goodDiary, m_badFile}) << QByteArray() << 2
                                              << QByteArray() << QStringList{QStringLiteral("多余的参数："), m_badFile};
        QTest::newRow("users with an argument")
            << QStringList{QStringLiteral("users"), QStringLiteral("all")} << QByteArray() << 2 << QByteArray()
            << QStringList{QStringLiteral("多余的参数：all")};
        QTest::newRow("--data-dir without its folder")
            << QStringList{QStringLiteral("check"), m_goodDiary, QStringLiteral("--data-dir")} << QByteArray() << 2
            << QByteArray() << QStringList{QStringLiteral("--data-dir")};
        QTest::newRow("--data-dir empty")
            << QStringList{QStringLiteral("check"), m_goodDiary, QStringLiteral("--data-dir"), QString()}
            << QByteArray() << 2 << QByteArray() << QStringList{QStringLiteral("--data-dir")};
        QTest::newRow("verify without --user")
            << QStringList{QStringLiteral("verify"), QStringLiteral("--password-stdin"), QStringLiteral("--data-dir"),
                           world}
            << QByteArray("bob-pass\n") << 2 << QByteArray() << QStringList{QStringLiteral("--user NAME")};
    }

    // Success prints its result and nothing on stderr; a refusal one line on
    // stderr and nothing on stdout; a usage error its message and the usage.
    void exitCodes() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QStringList, errHas);

        // A volume or the statistics are written whole or not at all.
        const QString volume = m_files.filePath(QStringLiteral("volume.pdf"));
        const QStringList statsFiles{m_files.filePath(QStringLiteral("stats.csv")),
                                     m_files.filePath(QStringLiteral("stats.xlsx"))};
        QFile::remove(volume);
        for (const QString& file : statsFiles)
            QFile::remove(file);
        const Run result = run(args, input);
        QCOMPARE(result.code, code);
        QCOMPARE(result.out, out);
        // The volume file exists afterwards exactly when the row was a volume run that succeeded.
        // A failed run must leave no partial file behind.
        QCOMPARE(QFileInfo::exists(volume), !args.isEmpty() && args.constFirst() == u"volume" && code == 0);
        // A statistics file exists only after a successful stats run whose --output is that very
        // path. The csv row therefore leaves stats.xlsx absent, and the xlsx row leaves stats.csv
        // absent.
        const qsizetype output = args.indexOf(QStringLiteral("--output"));
        QStringList written;
        for (const QString& file : statsFiles) {
            QCOMPARE(QFileInfo::exists(file), !args.isEmpty() && args.constFirst() == u"stats" && code == 0 &&
                                                  output >= 0 && args.value(output + 1) == file);
            if (QFileInfo::exists(file))
                written << QFileInfo(file).fileName();
        }
        if (QFileInfo::exists(volume))
            written << QStringLiteral("volume.pdf");
        // The patterns match the outputs, names that only begin like them, and hidden .quillon
        // files, so any leftover makes the list differ from written. Both lists are in name order:
        // QDir sorts by name, and written is filled as stats.csv, stats.xlsx, volume.pdf.
        QCOMPARE(QDir(m_files.path())
                     .entryList({QStringLiteral("*.pdf*"), QStringLiteral("stats*"), QStringLiteral(".quillon*")},
                                QDir::Files | QDir::Hidden),
                 written);
        for (const QString& piece : std::as_const(errHas))
            QVERIFY2(result.err.contains(utf8(piece)), result.err.constData());
        switch (code) {
        case 0:
            QCOMPARE(result.err, QByteArray());
            break;
        case 1:
            // A refusal is exactly one line on stderr, ending with a line break.
            QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, result.err.constData());
            break;
        default:
            // Any other code is a usage error, whose stderr carries the usage text.
            QVERIFY2(result.err.contains(utf8(QStringLiteral("用法：quillon-cli"))), result.err.constData());
            break;
        }
    }

    void statsWritesTheDiarysFigures_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines"); // of the CSV file, or texts of the workbook's sheets

        // Worked month row: 钢筋班 had 8 + 6 + 10 = 24 men over 3 days, 木工班 had 4 men on 1 day, and
        // the total is 28 men over 3 days. Each pair is repeated in the total column because March
        // is the only month.
        QTest::newRow("csv by month") << QStringList() << QStringLiteral("figures.csv")
                                      << QStringList{QStringLiteral("班组,2026-03,,合计,"),
                                                     QStringLiteral("钢筋班,24,3,24,3"),
                                                     QStringLiteral("木工班,4,1,4,1"), QStringLiteral("合计,28,3,28,3"),
                                                     QStringLiteral("2026-03,2026-03-01,2026-03-05,3,5,2")};
        // Worked day row: 钢筋班 has one pair per day from 1 to 5 March, namely 8,1 then 6,1 then 0,0
        // twice then 10,1, and ends with the total 24,3. The .txt name carries no format, so
        // --format csv chooses it.
        QTest::newRow("csv by day, named by --format")
            << QStringList{QStringLiteral("--by"), QStringLiteral("day"), QStringLiteral("--format"),
                           QStringLiteral("csv")}
            << QStringLiteral("figures.txt")
            << QStringList{QStringLiteral("钢筋班,8,1,6,1,0,0,0,0,10,1,24,3"),
                           QStringLiteral("木工班,0,0,0,0,0,0,0,0,4,1,4,1"),
                           QStringLiteral("2026-03-03,2026-03-03,2026-03-03,0,1,1")};
        // By ISO numbering, 2 to 5 March 2026 fall in week 10, which must appear as a label among
        // the workbook's texts.
        QTest::newRow("xlsx by week") << QStringList{QStringLiteral("--by"), QStringLiteral("week")}
                                      << QStringLiteral("figures.xlsx")
                                      << QStringList{QStringLiteral("人工统计"), QStringLiteral("钢筋班"),
                                                     QStringLiteral("2026年第10周")};
    }

    // The figures of 张三's diary in the file, with the thresholds of the data folder.
    void statsWritesTheDiarysFigures() {
        QFETCH(QStringList, options);
        QFETCH(QString, file);
        QFETCH(QStringList, lines);

        const QString path = m_files.filePath(file);
        const Run result =
            run(QStringList{QStringLiteral("stats"), QStringLiteral("--user"), QStringLiteral("张三"),
                            QStringLiteral("--password-stdin"), QStringLiteral("--from"), QStringLiteral("2026-03-01"),
                            QStringLiteral("--to"), QStringLiteral("2026-03-05"), QStringLiteral("--output"), path,
                            QStringLiteral("--data-dir"), m_world->folder()} +
                    options,
                QByteArray("zhang-pass\n"));
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, utf8(path + QStringLiteral("：3 篇日记，3 天，2 个班组\n")));
        const QByteArray bytes = TestWorld::readBytes(path);
        // The file is removed before any check, so a failed check leaves nothing to disturb the
        // next row.
        QFile::remove(path);
        if (file.endsWith(QStringLiteral(".xlsx"))) {
            // An xlsx workbook is a zip archive, so its bytes must begin with the zip local file
            // header signature.
            QVERIFY(bytes.startsWith("PK\x03\x04"));
            // The bytes are written back under a fixed name for unzip, whose -p option prints one
            // member of the archive to stdout.
            const QString book = m_files.filePath(QStringLiteral("read.xlsx"));
            QVERIFY(TestWorld::writeBytes(book, bytes));
            const auto part = [&book](const char* name) {
                QProcess unzip;
                unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), book, QLatin1String(name)});
                unzip.waitForFinished(-1);
                return QString::fromUtf8(unzip.readAllStandardOutput());
            };
            // Sheet names come from workbook.xml and cell texts from the shared strings, so one
            // search covers both kinds of expected text.
            const QString texts = part("xl/workbook.xml") + part("xl/sharedStrings.xml");
            const QString manpower = part("xl/worksheets/sheet1.xml");
            QFile::remove(book);
            for (const QString& text : std::as_const(lines))
                QVERIFY2(texts.contains(text), qPrintable(text));
            // The numbers are stored as cell values in the first sheet: 24 for 钢筋班 and 28 for the
            // total.
            QVERIFY2(manpower.contains(QStringLiteral("<v>24</v>")) && manpower.contains(QStringLiteral("<v>28</v>")),
                     qPrintable(manpower));
            QVERIFY(texts.contains(QStringLiteral("≤3℃天数")));
        } else {
            // The CSV begins with the three-byte UTF-8 byte order mark, skipped before the rows
            // are split on CR LF.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            const QStringList csv = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
            for (const QString& line : std::as_const(lines))
                QVERIFY2(csv.contains(line), qPrintable(line));
            // The header names both threshold columns. The cold one follows Statistics/ColdAt,
            // which initTestCase sets to 3.
            QVERIFY(QString::fromUtf8(bytes).contains(QStringLiteral(",≤3℃天数,≥35℃天数")));
        }
    }

    // check reads the database password from the chosen data folder's settings,
    // as import does, and makes nothing there.
    void checkUsesTheDataFolderPassword() {
        // A data folder whose settings give the database its own password. The diary copied from
        // the template is encrypted with that password.
        TestWorld keyed;
        keyed.setSetting(QStringLiteral("Database/Password"), QStringLiteral("site-key"));
        const QString diary = m_files.filePath(QStringLiteral("keyed.mdb"));
        DiaryFiles::copyTemplate(keyed.templatePath(), diary, QStringLiteral("site-key"));

        // Either --data-dir or QUILLON_DATA_DIR leads check to the folder's password.
        QCOMPARE(run({QStringLiteral("check"), diary, QStringLiteral("--data-dir"), keyed.folder()}).out,
                 EmptyDiaryChecked);
        QProcessEnvironment env = cleanEnvironment();
        env.insert(QStringLiteral("QUILLON_DATA_DIR"), keyed.folder());
        QCOMPARE(run({QStringLiteral("check"), diary}, {}, env).out, EmptyDiaryChecked);
        // The default password does not open it.
        QCOMPARE(run({QStringLiteral("check"), diary, QStringLiteral("--data-dir"), m_world->folder()}).code, 1);
        // The reverse also fails: the keyed folder's password does not open good.mdb, which was
        // made with the default.
        QCOMPARE(run({QStringLiteral("check"), m_goodDiary, QStringLiteral("--data-dir"), keyed.folder()}).code, 1);

        // This data folder does not exist. check still opens good.mdb and refuses the missing
        // file, and afterwards neither the folder nor the missing file has been made.
        const QString nowhere = m_files.filePath(QStringLiteral("no data here"));
        QCOMPARE(run({QStringLiteral("check"), m_goodDiary, QStringLiteral("--data-dir"), nowhere}).code, 0);
        QCOMPARE(run({QStringLiteral("check"), m_missingFile, QStringLiteral("--data-dir"), nowhere}).code, 1);
        QVERIFY(!QFileInfo::exists(nowhere));
        QVERIFY(!QFileInfo::exists(m_missingFile));
    }

    // Signing up to a date, again later, and the checks of signatures after
    // days were changed behind the program's back.
    void signAndCheckTheSignatures() {
        // A world of its own, so the signatures and altered days never reach the shared diary.
        TestWorld world;
        UserRegistry users(world.dataFolder());
        const QString diary = world.dataFolder().diaryPath(
            registerWithDiary(world, users, QStringLiteral("王五"), QStringLiteral("wang-pass")));
        // Days on 1, 2 and 5 March, signed step by step below.
        addDays(world, diary, {QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 5)});
        const auto sign = [&](const QString& through, const QByteArray& password) {
            return run({QStringLiteral("sign"), QStringLiteral("--user"), QStringLiteral("王五"),
                        QStringLiteral("--through"), through, QStringLiteral("--password-stdin"),
                        QStringLiteral("--data-dir"), world.folder()},
                       password);
        };
        const auto signatures = [&] {
            return run({QStringLiteral("signatures"), QStringLiteral("--user"), QStringLiteral("王五"),
                        QStringLiteral("--password-stdin"), QStringLiteral("--data-dir"), world.folder()},
                       "wang-pass\n");
        };

        // A wrong password gives code 1 and exactly one stderr line, and no signature is stored.
        Run result = sign(QStringLiteral("2026-03-02"), "wang-pas\n");
        QCOMPARE(result.code, 1);
        QCOMPARE(result.err, utf8(WrongLogin + QLatin1Char('\n')));
        QCOMPARE(storedSignatures(world, diary), 0);

        // Signing through 2 March covers days 1 and 2, two of the three.
        result = sign(QStringLiteral("2026-03-02"), "wang-pass\n");
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, utf8(QStringLiteral("已签认 2 天。\n")));
        QCOMPARE(result.err, QByteArray());
        result = signatures();
        QCOMPARE(result.code, 0);
        // Counts after that: 2 signed, none amended, 1 unsigned (5 March).
        QCOMPARE(result.out, signatureCounts(2, 0, 1, 0, 0));
        // Signing through 31 March signs only 5 March, since the earlier days are already signed.
        // Running it again signs 0 days and adds no row.
        result = sign(QStringLiteral("2026-03-31"), "wang-pass\n");
        QCOMPARE(result.out, utf8(QStringLiteral("已签认 1 天。\n")));
        result = sign(QStringLiteral("2026-03-31"), "wang-pass\n");
        QCOMPARE(result.out, utf8(QStringLiteral("已签认 0 天。\n")));
        // One signature row per signed day.
        QCOMPARE(storedSignatures(world, diary), 3);
        {
            // Signed by 王五 with his own key, in dates' order.
            const auto db = SqlCipherConnection::open(diary, world.password());
            const DiarySignatures stored(*db);
            const QList<SignatureRecord> records = stored.records();
            QList<QDate> dates;
            for (const SignatureRecord& record : records) {
                QCOMPARE(record.signer, QStringLiteral("王五"));
                // The key id of each record leads to the public key that the registry holds for
                // 王五's diary, looked up by the diary's file name.
                QCOMPARE(stored.publicKeys().value(record.keyId),
                         users.signingKey(QFileInfo(diary).fileName())->publicKey);
                dates << record.date;
            }
            QCOMPARE(dates, (QList<QDate>{QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2026, 3, 5)}));
            // Day 2's text is changed and day 5 deleted, directly in the database and outside the
            // program.
            db->execute(QStringLiteral("UPDATE JrnlDocs SET hd_fair = '2 浇筑楼板，改过。' WHERE hd_date = ?1"),
                        {QStringLiteral("2026-03-02")});
            db->execute(QStringLiteral("DELETE FROM JrnlDocs WHERE hd_date = ?1"), {QStringLiteral("2026-03-05")});
        }

        // Worked counts: 3 signed, 0 unsigned, 1 altered (2 March) and 1 missing (5 March). Exit
        // code 1 follows, with one stderr line counting the 2 days.
        const QByteArray findings = utf8(QStringLiteral("2026-03-02 内容与签认时不符\n2026-03-05 签认后被删除\n")) +
                                    signatureCounts(3, 0, 0, 1, 1);
        result = signatures();
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out, findings);
        QCOMPARE(result.err, utf8(QStringLiteral("有 2 天的日记与签认不符。\n")));
        // check reads the same signatures in the file and prints the same findings after its ok
        // line, with the same code and stderr.
        result = run({QStringLiteral("check"), diary, QStringLiteral("--data-dir"), world.folder()});
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out, "ok\n" + findings);
        QCOMPARE(result.err, utf8(QStringLiteral("有 2 天的日记与签认不符。\n")));
    }

    // signatures takes only the registered users' keys; check, of a file that
    // may come from elsewhere, the keys the file holds.
    void onlySignaturesKnowsTheRegisteredKeys() {
        TestWorld world;
        UserRegistry users(world.dataFolder());
        const QString fileName = registerWithDiary(world, users, QStringLiteral("王五"), QStringLiteral("wang-pass"));
        const QString diary = world.dataFolder().diaryPath(fileName);
        addDays(world, diary, {QDate(2026, 3, 1)});
        QCOMPARE(run({QStringLiteral("sign"), QStringLiteral("--user"), QStringLiteral("王五"),
                      QStringLiteral("--through"), QStringLiteral("2026-03-01"), QStringLiteral("--password-stdin"),
                      QStringLiteral("--data-dir"), world.folder()},
                     "wang-pass\n")
                     .code,
                 0);
        // A new key pair replaces 王五's stored key. The signature already in the file was made with
        // the old key, which no registered user holds any more.
        users.storeSigningKey(fileName, SigningKey::generate(QStringLiteral("wang-pass"), PasswordHash::Cost{1, 8192}));

        Run result = run({QStringLiteral("signatures"), QStringLiteral("--user"), QStringLiteral("王五"),
                          QStringLiteral("--password-stdin"), QStringLiteral("--data-dir"), world.folder()},
                         "wang-pass\n");
        // signatures still counts the day as signed, but reports the foreign key on its line and
        // exits with 1.
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out,
                 utf8(QStringLiteral("2026-03-01 签认所用的密钥不属于登记的用户\n")) + signatureCounts(1, 0, 0, 0, 0));
        // check accepts the keys the file itself holds, so the same day passes with code 0.
        result = run({QStringLiteral("check"), diary, QStringLiteral("--data-dir"), world.folder()});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, "ok\n" + signatureCounts(1, 0, 0, 0, 0));
    }

    // A diary of the first layout, which import takes, has no signatures: all its days are unsigned.
    void checkCountsTheDaysOfAnOldDiaryAsUnsigned() {
        const QString old = m_files.filePath(QStringLiteral("first-version.mdb"));
        makeFirstVersionDiary(old);
        const Run result = run({QStringLiteral("check"), old, QStringLiteral("--data-dir"), m_world->folder()});
        QCOMPARE(result.code, 0);
        // The expected counts show the old diary's one day as unsigned, with no other finding.
        QCOMPARE(result.out, "ok\n" + signatureCounts(0, 0, 1, 0, 0));
        QCOMPARE(result.err, QByteArray());
    }

    void usersListsNamesPositionsAndProjects() {
        const Run result = run({QStringLiteral("users"), QStringLiteral("--data-dir"), m_world->folder()});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QByteArray());
        // By name, letter case ignored.
        QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("alice\t资料员\t\n"
                                                               "Bob\t监理\t西区\n"
                                                               "张三\t施工员\t东区三号楼\n"));
        // No password hash in the argon2 encoded form appears in the listing.
        QVERIFY(!result.out.contains("$argon2"));
        // The first 8 characters of each diary file name are absent too, so file names are not
        // listed.
        for (const QString& diary : std::as_const(m_diaryNames))
            QVERIFY(!result.out.contains(utf8(diary.left(8))));
    }

    // A tab or line break inside a value would make a row of its own or a column too many.
    void usersKeepsOneLineEach() {
        TestWorld world;
        {
            // The registry is destroyed at the end of this block, before the program reads the
            // folder.
            UserRegistry users(world.dataFolder());
            registerWithDiary(world, users, QStringLiteral("王五"), QStringLiteral("pass"),
                              QStringLiteral("木工\t班长"), QStringLiteral("一期\r\n二期\n三期"));
        }
        const Run result = run({QStringLiteral("users"), QStringLiteral("--data-dir"), world.folder()});
        QCOMPARE(result.code, 0);
        // Worked: the tab becomes a space, and CR LF counts as one break like LF. So
        // "一期\r\n二期\n三期" becomes "一期 二期 三期" with single spaces.
        QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("王五\t木工 班长\t一期 二期 三期\n"));
    }

    // users makes a new data folder ready as the application does: owner-only,
    // with the empty registry in it.
    void usersPreparesANewDataFolder() {
        // Both folder levels are missing before the run. users creates them and prints nothing,
        // since there are no users.
        const QString folder = m_files.filePath(QStringLiteral("new/data"));
        const Run result = run({QStringLiteral("users"), QStringLiteral("--data-dir"), folder});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.err, QByteArray());
        const DataFolder data(folder, QString());
        QVERIFY(QFileInfo(data.registryPath()).isFile());
        QVERIFY(QFileInfo(data.usersDataPath()).isDir());
        // Neither group nor others may read the new folder.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void usersRefusesABrokenRegistry() {
        TestWorld world;
        // The registry file is overwritten with text that is not a registry.
        QVERIFY(TestWorld::writeBytes(world.registryPath(), QByteArrayLiteral("用户名单\r\nAlice\r\n")));
        const Run result = run({QStringLiteral("users"), QStringLiteral("--data-dir"), world.folder()});
        QCOMPARE(result.code, 1);
        QCOMPARE(result.out, QByteArray());
        QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, result.err.constData());
    }

    void dataFolderPrecedence_data() {
        QTest::addColumn<bool>("commandLine");
        QTest::addColumn<bool>("environment");
        QTest::addColumn<QString>("listed");

        // Worked order: the command line wins over the environment, and the environment wins over
        // the application folder. Each folder's only user, 甲, 乙 or 丙, tells which one was read.
        QTest::newRow("--data-dir over QUILLON_DATA_DIR") << true << true << QStringLiteral("甲");
        QTest::newRow("--data-dir alone") << true << false << QStringLiteral("甲");
        QTest::newRow("QUILLON_DATA_DIR") << false << true << QStringLiteral("乙");
        QTest::newRow("the application data folder") << false << false << QStringLiteral("丙");
    }

    void dataFolderPrecedence() {
        QFETCH(bool, commandLine);
        QFETCH(bool, environment);
        QFETCH(QString, listed);

        // One data folder for each way to choose it, each with a user of its own.
        TestWorld fromCommandLine, fromEnvironment, fromAppData;
        // Each registration has no position and no project, so the expected listing line is the
        // name followed by two empty columns.
        for (const auto& [world, name] :
             {std::pair{&fromCommandLine, QStringLiteral("甲")}, std::pair{&fromEnvironment, QStringLiteral("乙")},
              std::pair{&fromAppData, QStringLiteral("丙")}}) {
            UserRegistry users(world->dataFolder());
            registerWithDiary(*world, users, name, QStringLiteral("pass"));
        }
        // The application's data folder is $XDG_DATA_HOME/quillon.
        QTemporaryDir dataHome;
        // A symbolic link makes fromAppData the application data folder under this temporary
        // XDG_DATA_HOME.
        QVERIFY(QFile::link(fromAppData.folder(), dataHome.filePath(QStringLiteral("quillon"))));

        QProcessEnvironment env = cleanEnvironment();
        // Replaces the XDG_DATA_HOME set by cleanEnvironment, so the default folder becomes the
        // linked one.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        if (environment)
            env.insert(QStringLiteral("QUILLON_DATA_DIR"), fromEnvironment.folder());
        QStringList args{QStringLiteral("users")};
        if (commandLine)
            args << QStringLiteral("--data-dir") << fromCommandLine.folder();
        const Run result = run(args, {}, env);
        QCOMPARE(result.code, 0);
        QCOMPARE(QString::fromUtf8(result.out), listed + QStringLiteral("\t\t\n"));
    }

    void helpListsTheSubcommands_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
    }

    void helpListsTheSubcommands() {
        QFETCH(QString, option);
        const Run result = run({option});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QByteArray());
        const QString help = QString::fromUtf8(result.out);
        // Each subcommand must start a line, indented by two spaces and followed by a space, so a
        // name merely mentioned in some text does not count.
        for (const char* command : {"check", "users", "verify", "volume", "stats", "sign", "signatures"})
            QVERIFY2(help.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), qPrintable(help));
        QVERIFY(help.contains(QStringLiteral("退出码：0 成功；1 输入有误或请求被拒绝；2 用法错误。")));
    }

    void subcommandHelpListsEveryOption_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("entries");

        // Options that every subcommand's help must list.
        const QStringList common{QStringLiteral("--data-dir DIR"), QStringLiteral("-h, --help")};
        QTest::newRow("check") << QStringLiteral("check")
                               << (common + QStringList{QStringLiteral("用法：quillon-cli check [选项] FILE"),
                                                        QStringLiteral("  FILE ")});
        QTest::newRow("users") << QStringLiteral("users")
                               << (common + QStringList{QStringLiteral("用法：quillon-cli users [选项]\n")});
        QTest::newRow("volume") << QStringLiteral("volume")
                                << (common + QStringList{QStringLiteral("--from DATE"), QStringLiteral("--to DATE"),
                                                         QStringLiteral("--paper A4|A3"), QStringLiteral("--no-cover"),
                                                         QStringLiteral("--no-contents"),
                                                         QStringLiteral("--output FILE"),
                                                         QStringLiteral("--user NAME")});
        QTest::newRow("stats") << QStringLiteral("stats")
                               << (common + QStringList{QStringLiteral("--from DATE"), QStringLiteral("--to DATE"),
                                                        QStringLiteral("--by day|week|month"),
                                                        QStringLiteral("--format csv|xlsx"),
                                                        QStringLiteral("--output FILE"), QStringLiteral("--user NAME"),
                                                        QStringLiteral("--password-stdin")});
        QTest::newRow("sign") << QStringLiteral("sign")
                              << (common + QStringList{QStringLiteral("用法：quillon-cli sign [选项]\n"),
                                                       QStringLiteral("--through DATE"), QStringLiteral("--user NAME"),
                                                       QStringLiteral("--password-stdin")});
        QTest::newRow("signatures") << QStringLiteral("signatures")
                                    << (common + QStringList{QStringLiteral("用法：quillon-cli signatures [选项]\n"),
                                                             QStringLiteral("--user NAME"),
                                                             QStringLiteral("--password-stdin")});
        QTest::newRow("verify") << QStringLiteral("verify")
                                << (common + QStringList{QStringLiteral("用法：quillon-cli verify [选项]\n"),
                                                         QStringLiteral("--user NAME"),
                                                         QStringLiteral("--password-stdin")});
    }

    // Help is given even when the arguments the command needs are missing.
    void subcommandHelpListsEveryOption() {
        QFETCH(QString, command);
        QFETCH(QStringList, entries);

        // --help alone, with no other arguments: help must come out even though required options
        // are missing.
        const Run result = run({command, QStringLiteral("--help")});
        QCOMPARE(result.code, 0);
        QCOMPARE(result.err, QByteArray());
        const QString help = QString::fromUtf8(result.out);
        for (const QString& entry : std::as_const(entries))
            QVERIFY2(help.contains(entry), qPrintable(entry + QStringLiteral(" missing from\n") + help));
    }

    void version() {
        const Run result = run({QStringLiteral("--version")});
        QCOMPARE(result.code, 0);
        // Exactly one line: the program name and the version the build defines.
        QCOMPARE(result.out, QByteArray("quillon-cli " QUILLON_VERSION "\n"));
    }

    void verifyReadsTheTerminalWithoutEcho_data() {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out");

        QTest::newRow("right password") << QByteArray("zhang-pass\n") << 0 << QByteArray("ok\n");
        QTest::newRow("wrong password") << QByteArray("zhang-pass-typo\n") << 1 << QByteArray();
    }

    void verifyReadsTheTerminalWithoutEcho() {
        QFETCH(QByteArray, typed);
        QFETCH(int, code);
        QFETCH(QByteArray, out);

        PseudoTerminal terminal;
        QVERIFY(terminal.isValid());
        // The terminal echoes at first, so the later false comes from verify.
        QVERIFY(terminal.echoes());
        QProcess process;
        QVERIFY(startPrompting(process, terminal));
        // While verify prompts, typed keys are not shown.
        QVERIFY(!terminal.echoes());
        QVERIFY(terminal.type(typed));
        QVERIFY(process.waitForFinished(-1));
        QCOMPARE(process.exitCode(), code);
        QCOMPARE(process.readAllStandardOutput(), out);
        // Echo is back once verify has ended, whether the password was right or wrong.
        QVERIFY(terminal.echoes());
        const QByteArray screen = terminal.shown();
        // "zhang-pass" is also the start of the wrong row's typed text, so neither password may
        // appear on the screen.
        QVERIFY2(!screen.contains("zhang-pass"), screen.constData());
    }

    // A user who breaks off at the prompt gets his terminal back as it was.
    void verifyGivesTheEchoBackWhenStopped_data() {
        // Each row stops the prompting program with a different signal that it can catch.
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    // A volume holds the diary's text in plain form from the first page on: a
    // run killed while it paints leaves nothing of it in the target's folder.
    void volumeKilledWhileWritingLeavesNothing() {
        TestWorld world;
        UserRegistry users(world.dataFolder());
        const QString diary = registerWithDiary(world, users, QStringLiteral("王五"), QStringLiteral("wang-pass"));
        {
            // Days enough that painting them takes a while.
            const auto db = SqlCipherConnection::open(world.dataFolder().diaryPath(diary), world.password());
            // The inserts run in one transaction and are stored together.
            db->transaction([&db] {
                // Worked: 120 days from 1 January 2026 run through 30 April, which is exactly the
                // --from to --to range below. Each day's text repeated 40 times makes painting
                // slow.
                for (int day = 0; day < 120; ++day)
                    db->execute(QStringLiteral("INSERT INTO JrnlDocs (hd_date, hd_fair) VALUES (?1, ?2)"),
                                {QDate(2026, 1, 1).addDays(day).toString(Qt::ISODate),
                                 QStringLiteral("浇筑二层楼板，钢筋班八人。").repeated(40)});
            });
        }
        QTemporaryDir target;
        QProcess process;
        process.setProcessEnvironment(cleanEnvironment());
        process.start(QStringLiteral(QUILLON_CLI),
                      {QStringLiteral("volume"), QStringLiteral("--user"), QStringLiteral("王五"),
                       QStringLiteral("--password-stdin"), QStringLiteral("--from"), QStringLiteral("2026-01-01"),
                       QStringLiteral("--to"), QStringLiteral("2026-04-30"), QStringLiteral("--output"),
                       target.filePath(QStringLiteral("日记册.pdf")), QStringLiteral("--data-dir"), world.folder()});
        QVERIFY(process.waitForStarted(-1));
        process.write("wang-pass\n");
        process.closeWriteChannel();
        // The target, the pages and the pages again, read back for the
        // bookmarks: the last step, when the pages are whole.
        while (process.state() == QProcess::Running && openFilesIn(process.processId(), target.path()) < 3)
            QTest::qWait(1);
        // If the program ended before three files were open, the kill would prove nothing. The
        // message then carries the exit code and the output.
        QVERIFY2(process.state() == QProcess::Running,
                 QByteArray("the volume ended before it could be stopped: " + QByteArray::number(process.exitCode()) +
                            process.readAllStandardOutput() + process.readAllStandardError())
                     .constData());
        // SIGKILL cannot be caught, so the program gets no chance to remove anything. Whatever it
        // leaves is what the check sees.
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGKILL), 0);
        QVERIFY(process.waitForFinished(-1));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        // The folder must be empty: no target, and no hidden or unnamed leftover.
        QCOMPARE(entries(target.path()), QStringList());
    }

    void statsKilledWhileWritingLeavesNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("csv") << QStringLiteral("统计.csv");
        QTest::newRow("xlsx") << QStringLiteral("统计.xlsx");
    }

    // The statistics are killed when the file is written and about to reach
    // the disk (strace sends SIGKILL at the first fsync, which is the
    // export's): nothing of it is left in the target's folder, and an earlier
    // file there stays as it was.
    void statsKilledWhileWritingLeavesNothing() {
        QFETCH(QString, file);
        QTemporaryDir target;
        const QString earlier = target.filePath(file);
        // An earlier export sits at the output path, so the test also shows it is not replaced by
        // a partial file.
        QVERIFY(TestWorld::writeBytes(earlier, "an earlier export"));
        QProcess process;
        process.setProcessEnvironment(cleanEnvironment());
        // -f follows child processes, -qq and -o /dev/null silence strace, and the inject rule
        // fails the first fsync or fdatasync with EIO and kills the traced process with SIGKILL.
        process.start(QStringLiteral("strace"), {QStringLiteral("-f"),
                                                 QStringLiteral("-qq"),
                                                 QStringLiteral("-o"),
                                                 QStringLiteral("/dev/null"),
                                                 QStringLiteral("-e"),
                                                 QStringLiteral("trace=fsync,fdatasync"),
                                                 QStringLiteral("-e"),
                                                 QStringLiteral("inject=fsync,fdatasync:error=EIO:signal=SIGKILL"),
                                                 QStringLiteral(QUILLON_CLI),
                                                 QStringLiteral("stats"),
                                                 QStringLiteral("--user"),
                                                 QStringLiteral("张三"),
                                                 QStringLiteral("--password-stdin"),
                                                 QStringLiteral("--from"),
                                                 QStringLiteral("2026-03-01"),
                                                 QStringLiteral("--to"),
                                                 QStringLiteral("2026-03-05"),
                                                 QStringLiteral("--output"),
                                                 earlier,
                                                 QStringLiteral("--data-dir"),
                                                 m_world->folder()});
        QVERIFY2(process.waitForStarted(-1), qPrintable(process.errorString()));
        process.write("zhang-pass\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(-1));
        // strace ends as its program did: killed by the same signal.
        QVERIFY2(process.exitStatus() == QProcess::CrashExit || process.exitCode() == 128 + SIGKILL,
                 process.readAllStandardError().constData());
        // Only the earlier file remains, with its bytes unchanged.
        QCOMPARE(entries(target.path()), QStringList(file));
        QCOMPARE(TestWorld::readBytes(earlier), QByteArray("an earlier export"));
    }

    // Its rows come from verifyGivesTheEchoBackWhenStopped_data above, which QtTest pairs with it
    // by name.
    void verifyGivesTheEchoBackWhenStopped() {
        QFETCH(int, signal);

        PseudoTerminal terminal;
        QVERIFY(terminal.isValid());
        QProcess process;
        QVERIFY(startPrompting(process, terminal));
        QVERIFY(!terminal.echoes());
        // The signal arrives while verify waits at its prompt with echo off.
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(-1));
        // CrashExit means the process ended by the signal and did not exit normally. Echo must be
        // on all the same.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QVERIFY(terminal.echoes());
    }
};

// Runs the tests with a core application only; no window is opened.
QTEST_GUILESS_MAIN(TestQuillonCli)
#include "tst_quilloncli.moc"
