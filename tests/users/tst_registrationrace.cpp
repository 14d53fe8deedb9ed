// Registrations from several programs at once, each a process of its own as in
// real use: this program starts copies of itself that register users in one
// data folder.
#include "core/DataError.h"
#include "store/DataFolder.h"
#include "store/Schema.h"
#include "store/SqlCipherConnection.h"
#include "users/UserRegistry.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString ChildFlag = QStringLiteral("--register-as-child");

// Registers the names given, one after the other, with the diary template in
// templates; prints one line for every registration that did not succeed.
int registerUsers(const QString& folder, const QString& templates, const QStringList& names) {
    // Each name is tried even after an earlier one failed, so one child reports every failure.
    // Stderr gets one line per failed name: "taken:" when signUp returns no profile, "error:" when
    // it throws DataError. The parent reads those lines back.
    UserRegistry users(DataFolder(folder, templates));
    int failures = 0;
    for (const QString& name : names) {
        bool added = false;
        try {
            added = signUp(users, name, QStringLiteral("pw")).has_value();
            if (!added)
                std::fprintf(stderr, "taken: %s\n", name.toUtf8().constData());
        } catch (const DataError& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
        }
        if (!added)
            ++failures;
    }
    // The exit code is 0 only when every name was added. With an empty name list it is also 0.
    return failures == 0 ? 0 : 1;
}

struct Child {
    // QProcess is a QObject and can be neither copied nor moved, so it is held through a
    // unique_ptr; that lets Child sit in a std::vector and be returned by value.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // Filled only by finishChild, from everything the child wrote to stderr.
    QString errors;
};

void startChild(Child& child, const QString& folder, const QString& templates, const QStringList& names) {
    // Starts this very executable again. The child runs main with the flag and registers through a
    // UserRegistry and connections of its own, as a separate program would.
    child.process->start(QCoreApplication::applicationFilePath(), QStringList{ChildFlag, folder, templates} + names);
}

void finishChild(Child& child) {
    // Waits at most 120000 ms, two minutes, before the child's stderr is read.
    child.process->waitForFinished(120000);
    child.errors = QString::fromUtf8(child.process->readAllStandardError());
}

std::vector<Child> startChildren(const QString& folder, const QList<QStringList>& nameLists) {
    // Every child is started before any is waited for, so their registrations overlap in time.
    // Waiting inside the first loop would run them one after the other, with no race left to test.
    std::vector<Child> children(static_cast<size_t>(nameLists.size()));
    for (qsizetype i = 0; i < nameLists.size(); ++i)
        startChild(children[static_cast<size_t>(i)], folder, folder + QStringLiteral("CommData"), nameLists.at(i));
    for (Child& child : children)
        finishChild(child);
    return children;
}

void expectRegistered(const Child& child) {
    // A normal exit rules out a crash, empty stderr rules out a taken name or an error, and exit
    // code 0 confirms that every name went in.
    QCOMPARE(child.process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.errors.isEmpty(), qPrintable(child.errors));
    QCOMPARE(child.process->exitCode(), 0);
}

QList<QStringList> registryRows(const TestWorld& world) {
    // A read-only connection of its own sees only what the children committed to the registry
    // file.
    const auto db = SqlCipherConnection::openReadOnly(world.registryPath(), world.password());
    QList<QStringList> rows;
    for (const SqlRow& row : db->select(QStringLiteral("SELECT hd_name, hd_filename FROM JrnlUsers")).rows)
        rows << QStringList{QString::fromUtf8(row.at(0).toByteArray()), QString::fromUtf8(row.at(1).toByteArray())};
    return rows;
}

} // namespace

class TestRegistrationRace : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void threeProgramsRegisterAtOnce();
    void oneNameFromThreeProgramsAtOnce();
    void heldRegistrySaysSoAndLeavesNothing();
    void oneDiaryBeingMadeHoldsNobodyUp();
};

void TestRegistrationRace::threeProgramsRegisterAtOnce() {
    // Three programs with eight names each give 24 distinct names, numbered by program and then by
    // name; program 2's fourth name, for example, ends in 2-3.
    TestWorld world;
    QList<QStringList> names;
    for (int program = 0; program < 3; ++program) {
        names << QStringList();
        for (int i = 0; i < 8; ++i)
            names.last() << QStringLiteral("用户%1-%2").arg(program).arg(i);
    }
    const std::vector<Child> children = startChildren(world.folder(), names);
    for (const Child& child : children) {
        QCOMPARE(child.process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.errors.isEmpty(), qPrintable(child.errors));
        QCOMPARE(child.process->exitCode(), 0);
    }

    // Every user has a row with a diary of his own, and no diary is left without a row.
    const QList<QStringList> rows = registryRows(world);
    // 24 rows: no registration was lost while other programs wrote at the same time.
    QCOMPARE(rows.size(), 24);
    QSet<QString> files;
    for (const QStringList& row : rows) {
        files.insert(row.at(1));
        QVERIFY(QFileInfo::exists(world.dataFolder().diaryPath(row.at(1))));
    }
    // 24 distinct file names mean no two users were given the same diary, and the loop above found
    // each named diary on disk.
    QCOMPARE(files.size(), 24);
    // Exactly 24 .mdb files: no child left a diary behind without a row naming it.
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 24);
}

void TestRegistrationRace::oneNameFromThreeProgramsAtOnce() {
    TestWorld world;
    const QStringList same{QStringLiteral("张工")};
    const std::vector<Child> children = startChildren(world.folder(), {same, same, same});
    int registered = 0;
    for (const Child& child : children) {
        QCOMPARE(child.process->exitStatus(), QProcess::NormalExit);
        // Exit code 0 marks the one child that won the name.
        if (child.process->exitCode() == 0) {
            ++registered;
            QVERIFY2(child.errors.isEmpty(), qPrintable(child.errors));
        } else {
            // The others are told the name is taken.
            QCOMPARE(child.errors.trimmed(), QStringLiteral("taken: 张工"));
        }
    }
    // Exactly one winner, one row and one diary: the losers neither inserted a row nor kept a
    // diary.
    QCOMPARE(registered, 1);
    QCOMPARE(registryRows(world).size(), 1);
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 1);
}

void TestRegistrationRace::heldRegistrySaysSoAndLeavesNothing() {
    TestWorld world;
    // BEGIN IMMEDIATE takes the registry's write lock on a separate connection, so the sign-up
    // below cannot write and must give up with a DataError.
    auto holder = SqlCipherConnection::open(world.registryPath(), world.password());
    holder->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    UserRegistry users(world.dataFolder());
    try {
        signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
        QFAIL("registered while another program held the registry");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("正被其他程序使用")), qPrintable(e.message()));
        // The message must be the user-facing text, with no SQL statement words such as INSERT or
        // BEGIN in it.
        QVERIFY2(!e.message().contains(QStringLiteral("INSERT")) && !e.message().contains(QStringLiteral("BEGIN")),
                 qPrintable(e.message()));
    }
    // Rolling back frees the lock. The failed sign-up must have left no file at all in the users
    // data folder.
    holder->executeScript(QStringLiteral("ROLLBACK"));
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList(QDir::Files), QStringList());

    // The same UserRegistry succeeds once the lock is gone, so a failed sign-up leaves it usable.
    QVERIFY(signUp(users, QStringLiteral("Alice"), QStringLiteral("pw")));
}

// Making a diary takes a while (copying, keying) and on a loaded machine
// longer than another program waits for the registry. Here one program's
// diary template is a pipe that gives its bytes only when the test says so:
// that program stays in the middle of making its diary while two others
// register five users each, and all of them succeed.
void TestRegistrationRace::oneDiaryBeingMadeHoldsNobodyUp() {
    TestWorld world;
    QTemporaryDir slow;
    const QString pipe = slow.filePath(Schema::DiaryTemplateFile());
    // The pipe carries the template's file name in a folder of its own. Opening it for reading
    // blocks until a writer opens the other end.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Child held;
    startChild(held, world.folder(), slow.path(), {QStringLiteral("慢工")});
    // The program waits in the opening of the pipe until it has a writer.
    const QString waitsIn = QStringLiteral("/proc/%1/wchan").arg(held.process->processId());
    // /proc/<pid>/wchan names the kernel function a process sleeps in; wait_for_partner is where
    // an open of a FIFO waits for its other end. waitForFinished(10) serves as a 10 ms pause that
    // also ends the loop if the child exits.
    while (held.process->state() != QProcess::NotRunning && TestWorld::readBytes(waitsIn) != "wait_for_partner")
        held.process->waitForFinished(10);
    // A child that has already ended failed before it reached the pipe, and its stderr becomes the
    // failure message.
    QVERIFY2(held.process->state() != QProcess::NotRunning, held.process->readAllStandardError().constData());

    std::vector<Child> others(2);
    for (int i = 0; i < 2; ++i) {
        QStringList names;
        for (int n = 0; n < 5; ++n)
            names << QStringLiteral("快工%1-%2").arg(i).arg(n);
        startChild(others[static_cast<size_t>(i)], world.folder(), world.folder() + QStringLiteral("CommData"), names);
    }
    // These ten registrations must complete while the held child is still blocked making its
    // diary, so making a diary must not keep the registry locked.
    for (Child& child : others) {
        finishChild(child);
        expectRegistered(child);
    }

    const QByteArray templateBytes = TestWorld::readBytes(world.templatePath());
    // Opening the write end releases the held child's blocked open. O_CLOEXEC keeps this
    // descriptor out of any process started later.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    // The whole template goes out in one write, and closing the write end then gives the reader
    // end of file after the last byte.
    const ssize_t written = ::write(writer, templateBytes.constData(), static_cast<size_t>(templateBytes.size()));
    ::close(writer);
    QCOMPARE(written, ssize_t(templateBytes.size()));
    finishChild(held);
    expectRegistered(held);

    const QList<QStringList> rows = registryRows(world);
    // 11 rows: the held child's one name plus two programs of five names each.
    QCOMPARE(rows.size(), 11);
    for (const QStringList& row : rows)
        QVERIFY(SqlCipherConnection::openReadOnly(world.dataFolder().diaryPath(row.at(1)), world.password()));
    // QDir::Hidden also counts hidden files, so a temporary file left behind while making a diary
    // would push the count past 11.
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList(QDir::Files | QDir::Hidden).size(), 11);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The same binary serves as both test and child. Program name, flag, data folder and template
    // folder make at least four arguments, and the names to register are the rest.
    if (arguments.size() >= 4 && arguments.at(1) == ChildFlag)
        return registerUsers(arguments.at(2), arguments.at(3), arguments.mid(4));
    TestRegistrationRace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registrationrace.moc"
