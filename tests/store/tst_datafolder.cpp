/*
 * Tests how DataFolder picks its root and how prepare() readies it. Root choice goes command line,
 * then environment variable, then a portable marker beside the program, then the standard
 * location. prepare() builds owner-only folders and a registry from templates, keys the registry
 * with the configured password, and tightens permissions without following links. It also clears
 * the old scratch file, removes or reports stray diaries, and migrates an earlier program folder.
 * prepare() returns a notice that is empty when there is nothing to tell, and throws DataError
 * when a migration cannot be checked. The last tests run the quillon-mkdb tool and the template
 * install script as separate processes.
 */
#include "core/AppSettings.h"

#include "core/DataError.h"
#include "core/Session.h"
#include "store/DataFolder.h"
#include "store/DiaryFiles.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The result keeps all
// twelve permission bits: a file set with chmod 0644 gives 0644. A path that does not exist gives
// -1.
int mode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

// Opens the file read-only with the given password and reads the single cell of a count(*) query.
// A successful result of 0 shows the file opened with that key and the table has no rows.
qlonglong count(const QString& path, const QString& password, const QString& table) {
    const auto db = SqlCipherConnection::openReadOnly(path, password);
    return db->select(QStringLiteral("SELECT count(*) FROM ") + table).rows.at(0).at(0).toLongLong();
}

// A program folder of an earlier version: templates in CommData, and live data
// beside them when users registered there.
struct OldProgramFolder {
    // Its folder plays the old program folder, and root() is what prepare() is given as the
    // program path.
    TestWorld world;
    // Diary file name of the registered user; stays empty when the folder is built without users.
    QString aliceFile;

    // Without users, only what TestWorld makes is present, which is the templates. With users,
    // Alice registers with a diary, and a keyword file named after the first eight characters of
    // her diary name is added, so a name like 20261214.mdb gives 20261214.kwd.
    explicit OldProgramFolder(bool withUsers) {
        if (!withUsers)
            return;
        UserRegistry users(world.dataFolder());
        aliceFile = registerWithDiary(world, users, QStringLiteral("Alice"), QStringLiteral("pw"));
        TestWorld::writeBytes(world.path(QStringLiteral("UsersData/")) + aliceFile.left(8) + QStringLiteral(".kwd"),
                              "钢筋\r\n");
    }
    QString root() const { return world.folder(); }
};

// Saves an environment variable at construction and puts it back in the destructor. QVERIFY or
// QFAIL returning early still restores it, so later tests see the original environment.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name)
        : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {}
    ~EnvironmentGuard() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_old;
    // Tells "unset" from "set to empty", since qgetenv returns an empty array in both cases.
    bool m_had;
};

} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestDataFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void chooseOrder_data();
    void chooseOrder();
    void templatesBesideTheProgramOrInstalled();

    void prepareMakesAnOwnerOnlyFolder();
    void prepareKeysTheRegistryWithTheSetting();
    void prepareNeverReplacesLiveData();
    void prepareTightensExistingFiles();
    void prepareRemovesTheOldScratchFile();
    void prepareRemovesEmptyStrayDiaries();
    void prepareReportsAStrayDiaryWithDataOnce_data();
    void prepareReportsAStrayDiaryWithDataOnce();

    void migratesEarlierData();
    void migrationNeedsLiveData();
    void migrationLeavesAFolderInUseAlone();
    void failedMigrationLeavesNothingHalfDone();

    void templateStepKeepsLiveRegistry();
    void mkdbRefusesToReplace();
};

// Test mode points QStandardPaths at test locations, so the "standard" row never touches a real
// user's data. The application name sets the folder that AppDataLocation ends in.
void TestDataFolder::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("quillon"));
}

// Each row switches sources on; the expected root is the highest-ranked source that is on. For
// example, the second row has the environment and marker on, and the environment wins.
void TestDataFolder::chooseOrder_data() {
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<bool>("environment");
    QTest::addColumn<bool>("portableMarker");
    QTest::addColumn<QString>("expected");

    QTest::newRow("command line first") << true << true << true << QStringLiteral("commandLine");
    QTest::newRow("then the environment") << false << true << true << QStringLiteral("environment");
    QTest::newRow("then a portable program folder") << false << false << true << QStringLiteral("program");
    QTest::newRow("no marker") << false << false << false << QStringLiteral("standard");
}

void TestDataFolder::chooseOrder() {
    QFETCH(bool, commandLine);
    QFETCH(bool, environment);
    QFETCH(bool, portableMarker);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(program));
    // The portable marker is an empty file named "portable" in the program folder.
    if (portableMarker)
        QVERIFY(TestWorld::writeBytes(program + QStringLiteral("/portable"), QByteArray()));
    // Restores QUILLON_DATA_DIR after the row, whichever branch below changed it.
    EnvironmentGuard guard("QUILLON_DATA_DIR");
    if (environment)
        qputenv("QUILLON_DATA_DIR", dir.filePath(QStringLiteral("from env")).toUtf8());
    else
        qunsetenv("QUILLON_DATA_DIR");

    // The given path "given/../from args" must come back cleaned to ".../from args/". An empty
    // string means no command-line choice.
    const DataFolder chosen =
        DataFolder::choose(commandLine ? dir.filePath(QStringLiteral("given/../from args")) : QString(), program);

    // Every expected root ends in '/', so root() is compared with its trailing separator, and
    // registry and settings paths are the root with a relative name appended directly.
    const QHash<QString, QString> roots{
        {QStringLiteral("commandLine"), dir.filePath(QStringLiteral("from args/"))},
        {QStringLiteral("environment"), dir.filePath(QStringLiteral("from env/"))},
        {QStringLiteral("program"), program + QLatin1Char('/')},
        {QStringLiteral("standard"),
         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/')},
    };
    QCOMPARE(chosen.root(), roots.value(expected));
    QCOMPARE(chosen.registryPath(), roots.value(expected) + QStringLiteral("CommData/JrnlUsers.mdb"));
    QCOMPARE(chosen.settingsPath(), roots.value(expected) + QStringLiteral("quillon.ini"));
}

// Without a CommData folder beside bin, templateFolder resolves to prefix/share/quillon/CommData/.
// Once that folder exists beside bin with a template in it, that folder is returned instead.
void TestDataFolder::templatesBesideTheProgramOrInstalled() {
    QTemporaryDir dir;
    const QString prefix = dir.path();
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
    // An install: nothing beside the executable, the templates under share.
    QCOMPARE(DataFolder::templateFolder(prefix + QStringLiteral("/bin")),
             prefix + QStringLiteral("/share/quillon/CommData/"));
    // A build tree: the templates beside it.
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin/CommData")));
    // QUILLON_COMMDATA_DIR is a build-time macro naming the folder of built templates.
    QVERIFY(QFile::copy(QStringLiteral(QUILLON_COMMDATA_DIR "/JrnlComm.mdb"),
                        prefix + QStringLiteral("/bin/CommData/JrnlComm.mdb")));
    QCOMPARE(DataFolder::templateFolder(prefix + QStringLiteral("/bin")), prefix + QStringLiteral("/bin/CommData/"));
}

// The root a/b/data does not exist yet, so prepare must create every level. An empty result means
// no notice, since nothing was migrated.
void TestDataFolder::prepareMakesAnOwnerOnlyFolder() {
    TestWorld templates;
    QTemporaryDir dir;
    const DataFolder folder(dir.filePath(QStringLiteral("a/b/data")), templates.path(QStringLiteral("CommData")));
    QCOMPARE(folder.prepare(dir.filePath(QStringLiteral("bin"))), QString());

    for (const QString& path :
         QStringList{folder.root(), folder.root() + QStringLiteral("CommData"), folder.usersDataPath()})
        QCOMPARE(mode(path), 0700);
    // The fresh registry is 0600 and opens with the default password with zero users.
    QCOMPARE(mode(folder.registryPath()), 0600);
    QCOMPARE(count(folder.registryPath(), AppSettings::defaultDatabasePassword(), QStringLiteral("JrnlUsers")), 0);

    // A new user's diary is made the same way.
    UserRegistry users(folder);
    // signUp creates the diary through the same folder, and it must get 0600 as well.
    const std::optional<UserProfile> alice = signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
    QVERIFY(alice);
    QCOMPARE(mode(folder.diaryPath(alice->fileName)), 0600);
}

// The settings file is written before prepare, so the registry is keyed with its password. The
// count succeeds with site-key-7 and not with the default.
void TestDataFolder::prepareKeysTheRegistryWithTheSetting() {
    TestWorld templates;
    QTemporaryDir dir;
    const DataFolder folder(dir.path(), templates.path(QStringLiteral("CommData")));
    TestWorld::writeBytes(folder.settingsPath(), "[Database]\nPassword=site-key-7\n");
    folder.prepare(dir.filePath(QStringLiteral("bin")));
    QCOMPARE(count(folder.registryPath(), QStringLiteral("site-key-7"), QStringLiteral("JrnlUsers")), 0);

    UserRegistry users(folder);
    const std::optional<UserProfile> alice = signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
    QVERIFY(alice);
    // A diary made after sign-up is keyed with the same setting.
    QCOMPARE(count(folder.diaryPath(alice->fileName), QStringLiteral("site-key-7"), QStringLiteral("JrnlDocs")), 0);
}

// The program path given is the data folder itself, so prepare finds live data in place. It must
// leave the registry and diary byte for byte as they were.
void TestDataFolder::prepareNeverReplacesLiveData() {
    TestWorld world;
    UserRegistry users(world.dataFolder());
    const QString file = registerWithDiary(world, users, QStringLiteral("Alice"), QStringLiteral("pw"));
    const QByteArray registry = TestWorld::readBytes(world.registryPath());
    const QByteArray diary = TestWorld::readBytes(world.dataFolder().diaryPath(file));

    QCOMPARE(world.dataFolder().prepare(world.folder()), QString());
    QCOMPARE(TestWorld::readBytes(world.registryPath()), registry);
    QCOMPARE(TestWorld::readBytes(world.dataFolder().diaryPath(file)), diary);
}

// Loosens modes first (files 0644, folders 0755), then checks that prepare brings them back to
// 0600 and 0700.
void TestDataFolder::prepareTightensExistingFiles() {
    TestWorld world;
    UserRegistry users(world.dataFolder());
    const QString file = registerWithDiary(world, users, QStringLiteral("Alice"), QStringLiteral("pw"));
    const QString diary = world.dataFolder().diaryPath(file);
    const QString history = world.path(QStringLiteral("UsersData/")) + file.left(8) + QStringLiteral(".kwd");
    TestWorld::writeBytes(history, "钢筋\r\n");
    QTemporaryDir outside;
    const QString shared = outside.filePath(QStringLiteral("shared.txt"));
    TestWorld::writeBytes(shared, "not ours to change");
    // The outside file is 0604: owner read-write, others read.
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // A symbolic link inside UsersData points outside the data folder. If prepare changed mode
    // through it, the target would become 0600.
    QVERIFY(QFile::link(shared, world.path(QStringLiteral("UsersData/link.txt"))));
    for (const QString& path : {diary, history, world.registryPath(), world.dataFolder().settingsPath()})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    // The empty name is the root folder itself.
    for (const char* folder : {"", "CommData", "UsersData"})
        QVERIFY(::chmod(QFile::encodeName(world.path(QString::fromLatin1(folder))).constData(), 0755) == 0);

    world.dataFolder().prepare(world.folder());
    for (const QString& path : {diary, history, world.registryPath(), world.dataFolder().settingsPath()})
        QCOMPARE(mode(path), 0600);
    for (const char* folder : {"", "CommData", "UsersData"})
        QCOMPARE(mode(world.path(QString::fromLatin1(folder))), 0700);
    // A link is never followed.
    QCOMPARE(mode(shared), 0604);
}

// Pointing TMPDIR at a temporary folder makes the scratch file JrnlMemoString.tmp land there.
// prepare is expected to delete it from there.
void TestDataFolder::prepareRemovesTheOldScratchFile() {
    TestWorld world;
    QTemporaryDir temp;
    EnvironmentGuard guard("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    const QString scratch = temp.filePath(QStringLiteral("JrnlMemoString.tmp"));

    TestWorld::writeBytes(scratch, QStringLiteral("上一次查询的记事").toUtf8());
    world.dataFolder().prepare(world.folder());
    QVERIFY(!QFileInfo::exists(scratch));

    // A link in its place is taken away, never what it points at.
    const QString victim = temp.filePath(QStringLiteral("victim.txt"));
    TestWorld::writeBytes(victim, "keep me");
    // With the scratch name now a link, prepare must remove only the link; victim keeps its text.
    QVERIFY(QFile::link(victim, scratch));
    world.dataFolder().prepare(world.folder());
    QCOMPARE(TestWorld::readBytes(victim), QByteArray("keep me"));
}

// A .bak file is added next to Alice's diary. It must reach the new folder with mode 0600, like
// every other file there.
void TestDataFolder::migratesEarlierData() {
    const OldProgramFolder old(true);
    TestWorld::writeBytes(old.world.path(QStringLiteral("UsersData/")) + old.aliceFile + QStringLiteral(".bak"), "x");
    const QString oldRegistry = old.world.registryPath();
    const QString oldDiary = old.world.dataFolder().diaryPath(old.aliceFile);
    const QByteArray registryBytes = TestWorld::readBytes(oldRegistry);
    const QByteArray diaryBytes = TestWorld::readBytes(oldDiary);

    QTemporaryDir dir;
    const DataFolder folder(dir.filePath(QStringLiteral("data")), old.world.path(QStringLiteral("CommData")));
    // The old program folder is the migration source; the notice must name the new root with
    // native separators.
    const QString notice = folder.prepare(old.root());
    QVERIFY2(notice.contains(QDir::toNativeSeparators(folder.root())), qPrintable(notice));

    QCOMPARE(TestWorld::readBytes(folder.registryPath()), registryBytes);
    QCOMPARE(TestWorld::readBytes(folder.diaryPath(old.aliceFile)), diaryBytes);
    QCOMPARE(TestWorld::readBytes(folder.usersDataPath() + old.aliceFile.left(8) + QStringLiteral(".kwd")),
             QByteArray("钢筋\r\n"));
    QVERIFY(QFileInfo::exists(folder.settingsPath()));
    // The settings file written during migration reports an ops limit of 1.
    QCOMPARE(folder.settings().passwordOpsLimit(), 1ULL);
    for (const QString& file : QDir(folder.usersDataPath()).entryList(QDir::Files))
        QCOMPARE(mode(folder.usersDataPath() + file), 0600);
    // The old files stay where they were.
    QCOMPARE(TestWorld::readBytes(oldRegistry), registryBytes);
    QCOMPARE(TestWorld::readBytes(oldDiary), diaryBytes);

    // The user signs in from the new place, and the notice is given once.
    UserRegistry users(folder);
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
    // Once the new folder holds live data, a second prepare finds nothing to migrate and returns
    // no notice.
    QCOMPARE(folder.prepare(old.root()), QString());
}

// With only templates in the old folder, prepare makes a fresh default-keyed registry and writes
// no settings file, unlike a real migration.
void TestDataFolder::migrationNeedsLiveData() {
    // A program folder with only the empty templates has nothing to move.
    const OldProgramFolder old(false);
    QTemporaryDir dir;
    const DataFolder folder(dir.path(), old.world.path(QStringLiteral("CommData")));
    QCOMPARE(folder.prepare(old.root()), QString());
    QCOMPARE(count(folder.registryPath(), AppSettings::defaultDatabasePassword(), QStringLiteral("JrnlUsers")), 0);
    QVERIFY(!QFileInfo::exists(folder.settingsPath()));
}

// The current folder already has Bob registered. Migration from a folder with Alice must return no
// notice, keep Bob's registry bytes and copy no diary of Alice's.
void TestDataFolder::migrationLeavesAFolderInUseAlone() {
    const OldProgramFolder old(true);
    TestWorld current;
    UserRegistry users(current.dataFolder());
    registerWithDiary(current, users, QStringLiteral("Bob"), QStringLiteral("pw"));
    const QByteArray registry = TestWorld::readBytes(current.registryPath());

    QCOMPARE(current.dataFolder().prepare(old.root()), QString());
    QCOMPARE(TestWorld::readBytes(current.registryPath()), registry);
    QVERIFY(!QFileInfo::exists(current.dataFolder().diaryPath(old.aliceFile)));
}

// Writes 4096 bytes of 'x', which is not a database, so the copy of that diary cannot be verified
// and the whole migration must fail.
void TestDataFolder::failedMigrationLeavesNothingHalfDone() {
    const OldProgramFolder old(true);
    // A second diary that cannot be read: its copy cannot be checked.
    const QString broken = old.world.path(QStringLiteral("UsersData/99999999.mdb"));
    TestWorld::writeBytes(broken, QByteArray(4096, 'x'));
    const QByteArray registryBytes = TestWorld::readBytes(old.world.registryPath());

    QTemporaryDir dir;
    const DataFolder folder(dir.path(), old.world.path(QStringLiteral("CommData")));
    try {
        folder.prepare(old.root());
        // Reached only if prepare returns normally instead of throwing.
        QFAIL("a copy that cannot be checked was taken");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(old.root())), qPrintable(e.message()));
    }
    // After the failure, the new folder has no registry and no user files, and the old folder is
    // unchanged, broken file included.
    QVERIFY(!QFileInfo::exists(folder.registryPath()));
    QCOMPARE(QDir(folder.usersDataPath()).entryList(QDir::Files), QStringList());
    QCOMPARE(TestWorld::readBytes(old.world.registryPath()), registryBytes);
    QVERIFY(QFileInfo::exists(broken));

    // Once the bad file is gone the next start moves the rest.
    QVERIFY(QFile::remove(broken));
    // With the unreadable file gone, the next prepare migrates and gives a notice, and Alice can
    // sign in.
    QVERIFY(!folder.prepare(old.root()).isEmpty());
    UserRegistry users(folder);
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
}

namespace {

// Waits at most 120000 ms, that is two minutes. A timeout or a crash gives -1; otherwise the
// process exit code is returned.
int run(const QString& program, const QStringList& arguments, QString* errors = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    // The error text is standard error followed by standard output, so a message is found
    // whichever stream it went to.
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Creates the folder first, then runs quillon-mkdb with it as the only argument.
int makeTemplates(const QString& folder) {
    QDir().mkpath(folder);
    return run(QStringLiteral(QUILLON_MKDB), {folder});
}

// Runs CMake in script mode. The -D definitions come before -P because CMake only applies those
// given ahead of the script.
int installTemplates(const QString& stage, const QString& dest, const QString& record, QString* output = nullptr) {
    return run(QStringLiteral(QUILLON_CMAKE_COMMAND),
               {QStringLiteral("-DSTAGE=") + stage, QStringLiteral("-DDEST=") + dest,
                QStringLiteral("-DRECORD=") + record, QStringLiteral("-P"), QStringLiteral(QUILLON_TEMPLATE_SCRIPT)},
               output);
}

} // namespace

// What the build does when a source of the core changes: quillon-mkdb is linked
// again, makes fresh templates, and they are put beside the executable.
void TestDataFolder::templateStepKeepsLiveRegistry() {
    QTemporaryDir dir;
    const QString stage = dir.filePath(QStringLiteral("stage"));
    const QString record = dir.filePath(QStringLiteral("record"));
    // The live folder below has bin as its root, so its registry lives inside the folder the
    // templates are installed into.
    const QString bin = dir.filePath(QStringLiteral("bin/CommData"));
    QCOMPARE(makeTemplates(stage), 0);

    // The first build puts both templates in place.
    QCOMPARE(installTemplates(stage, bin, record), 0);
    const QByteArray firstDiaryTemplate = TestWorld::readBytes(bin + QStringLiteral("/JrnlComm.mdb"));
    QCOMPARE(firstDiaryTemplate, TestWorld::readBytes(stage + QStringLiteral("/JrnlComm.mdb")));

    // Users of an earlier version registered beside the program; so does a portable copy.
    TestWorld data;
    const DataFolder live(dir.filePath(QStringLiteral("bin")), bin);
    // Gives the live folder the same settings file that a TestWorld uses.
    QFile::copy(data.path(QStringLiteral("quillon.ini")), live.settingsPath());
    UserRegistry users(live);
    QVERIFY(signUp(users, QStringLiteral("Alice"), QStringLiteral("pw")));
    const QByteArray registry = TestWorld::readBytes(live.registryPath());

    // A rebuild makes new templates: the registry with a user stays, the diary
    // template is renewed, even one that an older build left without a record.
    QVERIFY(QFile::remove(record + QStringLiteral("/JrnlComm.mdb.sha256")));
    QVERIFY(QDir(stage).removeRecursively());
    QCOMPARE(makeTemplates(stage), 0);
    QString output;
    QCOMPARE(installTemplates(stage, bin, record, &output), 0);
    // The script reports that the registry holding a user was "left as it is".
    QVERIFY2(output.contains(QStringLiteral("left as it is")), qPrintable(output));
    QCOMPARE(TestWorld::readBytes(live.registryPath()), registry);
    QVERIFY(users.checkLogin(QStringLiteral("Alice"), QStringLiteral("pw")));
    QCOMPARE(TestWorld::readBytes(bin + QStringLiteral("/JrnlComm.mdb")),
             TestWorld::readBytes(stage + QStringLiteral("/JrnlComm.mdb")));
    // The renewed diary template must differ from the first one, so the byte comparison above
    // shows a real replacement.
    QVERIFY(TestWorld::readBytes(bin + QStringLiteral("/JrnlComm.mdb")) != firstDiaryTemplate);
}

// Running quillon-mkdb on a CommData whose registry holds a user must exit with 1, name
// JrnlUsers.mdb and leave the file unchanged.
void TestDataFolder::mkdbRefusesToReplace() {
    TestWorld world;
    UserRegistry users(world.dataFolder());
    signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
    const QByteArray registry = TestWorld::readBytes(world.registryPath());

    QString errors;
    QCOMPARE(run(QStringLiteral(QUILLON_MKDB), {world.path(QStringLiteral("CommData"))}, &errors), 1);
    QVERIFY2(errors.contains(QStringLiteral("JrnlUsers.mdb")), qPrintable(errors));
    QCOMPARE(TestWorld::readBytes(world.registryPath()), registry);
}

namespace {

// A diary as a registration leaves it when it is killed after naming the
// diary and before storing the row: the template, under a stamp's name.
QString strayDiary(const TestWorld& world, const QString& fileName) {
    // Copies the template to the diary path with the world's password and stores no registry row
    // for it.
    const QString path = world.dataFolder().diaryPath(fileName);
    DiaryFiles::copyTemplate(world.templatePath(), path, world.password());
    return path;
}

// Opens the file read-write and runs one statement.
void addRow(const QString& path, const QString& password, const QString& sql) {
    SqlCipherConnection::open(path, password)->execute(sql);
}

} // namespace

// Only an empty diary that no row names, under a name registration gives, is
// removed; a registered diary, even an empty one, its keyword file and
// backups, and files of other names stay.
void TestDataFolder::prepareRemovesEmptyStrayDiaries() {
    // Alice's diary is registered. A stray diary named 20261214.mdb is then made without a row.
    TestWorld world;
    UserRegistry users(world.dataFolder());
    const QString registered = registerWithDiary(world, users, QStringLiteral("Alice"), QStringLiteral("pw"));
    const QString stray = strayDiary(world, QStringLiteral("20261214.mdb"));
    const QString usersData = world.dataFolder().usersDataPath();
    // Each of these is also a template copy and so looks just as empty. Only its name (keyword
    // file, backup, or a name registration does not give) keeps it.
    const QStringList others{QStringLiteral("20261214.kwd"), QStringLiteral("20261214.mdb.20261201-080000.bak"),
                             QStringLiteral("工地.mdb")};
    for (const QString& other : others)
        DiaryFiles::copyTemplate(world.templatePath(), usersData + other, world.password());

    QCOMPARE(world.dataFolder().prepare(world.folder()), QString());
    QVERIFY(!QFileInfo::exists(stray));
    QStringList left = others;
    left << registered;
    left.sort();
    // Hidden files are listed too, so nothing unexpected may be left; the list is sorted by name
    // to match the sorted expectation.
    QCOMPARE(QDir(usersData).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
}

// Each row fills one different table; any single row is enough for the stray diary to count as
// holding data.
void TestDataFolder::prepareReportsAStrayDiaryWithDataOnce_data() {
    QTest::addColumn<QString>("sql");
    QTest::newRow("a day") << QStringLiteral("INSERT INTO JrnlDocs (hd_date) VALUES ('2026-12-01')");
    QTest::newRow("a crew") << QStringLiteral("INSERT INTO JrnlClassDocs (hd_name) VALUES ('钢筋班')");
    QTest::newRow("a crew row") << QStringLiteral("INSERT INTO JrnlClassStatus (hd_did, hd_actual) VALUES (1, 8)");
    QTest::newRow("a photo") << QStringLiteral("INSERT INTO JrnlPhotos (hd_did, hd_order, hd_image, hd_thumb) "
                                               "VALUES (1, 1, x'ffd8', x'ffd8')");
}

// A stray diary that holds anything is the user's data: it stays, and the
// notice names it at the first start after it appeared, not at every start.
void TestDataFolder::prepareReportsAStrayDiaryWithDataOnce() {
    // The first prepare names the stray diary and leaves it intact. The second prepare returns no
    // notice and still leaves the file's bytes unchanged.
    QFETCH(QString, sql);
    TestWorld world;
    const QString stray = strayDiary(world, QStringLiteral("20261214.mdb"));
    addRow(stray, world.password(), sql);
    const QByteArray bytes = TestWorld::readBytes(stray);

    const QString notice = world.dataFolder().prepare(world.folder());
    QVERIFY2(notice.contains(QDir::toNativeSeparators(stray)), qPrintable(notice));
    QCOMPARE(TestWorld::readBytes(stray), bytes);
    QCOMPARE(world.dataFolder().prepare(world.folder()), QString());
    QCOMPARE(TestWorld::readBytes(stray), bytes);

    // Another one found later is told of by itself.
    const QString second = strayDiary(world, QStringLiteral("20261215.mdb"));
    addRow(second, world.password(), sql);
    const QString next = world.dataFolder().prepare(world.folder());
    // The later notice names only the new stray diary, not the one already reported.
    QVERIFY2(next.contains(QDir::toNativeSeparators(second)) && !next.contains(QDir::toNativeSeparators(stray)),
             qPrintable(next));
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
