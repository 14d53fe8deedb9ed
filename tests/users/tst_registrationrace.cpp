// Registrations from several programs at once, each a process of its own as in
// real use: this program starts copies of itself that register users in one
// data folder.
#include "shell/MessageBox.h"
#include "shell/UnitJrnlGlobal.h"
#include "store/DataError.h"
#include "store/DataFolder.h"
#include "store/SqlCipherConnection.h"
#include "users/DMJrnlUsers.h"
#include "util/BoxRecorder.h"
#include "util/TestWorld.h"
#include "util/UserFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace {

const QString ChildFlag = QStringLiteral("--register-as-child");

// Registers the names given, one after the other; prints one line for every
// registration that did not succeed.
int registerUsers(const QString& folder, const QStringList& names) {
    BoxRecorder::install();
    TJrnlUsersDataModule users(DataFolder(folder, folder + QStringLiteral("/CommData")));
    int failures = 0;
    for (const QString& name : names) {
        BoxRecorder::clearShown();
        try {
            signUp(users, name, QStringLiteral("pw"));
        } catch (const DataError& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
        }
        for (const MessageBox::Shown& box : BoxRecorder::shown())
            std::fprintf(stderr, "box: %s\n", box.text.toUtf8().constData());
        if (!CurUser.Logined)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}

struct Child {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString errors;
};

std::vector<Child> startChildren(const QString& folder, const QList<QStringList>& nameLists) {
    std::vector<Child> children(static_cast<size_t>(nameLists.size()));
    for (qsizetype i = 0; i < nameLists.size(); ++i)
        children[static_cast<size_t>(i)].process->start(QCoreApplication::applicationFilePath(),
                                                        QStringList{ChildFlag, folder} + nameLists.at(i));
    for (Child& child : children) {
        child.process->waitForFinished(120000);
        child.errors = QString::fromUtf8(child.process->readAllStandardError());
    }
    return children;
}

QList<QStringList> registryRows(const TestWorld& world) {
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
};

void TestRegistrationRace::threeProgramsRegisterAtOnce() {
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
    QCOMPARE(rows.size(), 24);
    QSet<QString> files;
    for (const QStringList& row : rows) {
        files.insert(row.at(1));
        QVERIFY(QFileInfo::exists(world.dataFolder().diaryPath(row.at(1))));
    }
    QCOMPARE(files.size(), 24);
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 24);
}

void TestRegistrationRace::oneNameFromThreeProgramsAtOnce() {
    TestWorld world;
    const QStringList same{QStringLiteral("张工")};
    const std::vector<Child> children = startChildren(world.folder(), {same, same, same});
    int registered = 0;
    for (const Child& child : children) {
        QCOMPARE(child.process->exitStatus(), QProcess::NormalExit);
        if (child.process->exitCode() == 0) {
            ++registered;
            QVERIFY2(child.errors.isEmpty(), qPrintable(child.errors));
        } else {
            // The others are told the name is taken, in the program's own words.
            QCOMPARE(child.errors.trimmed(), QStringLiteral("box: 该用户已经存在，请重新取名！"));
        }
    }
    QCOMPARE(registered, 1);
    QCOMPARE(registryRows(world).size(), 1);
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList({QStringLiteral("*.mdb")}, QDir::Files).size(), 1);
}

void TestRegistrationRace::heldRegistrySaysSoAndLeavesNothing() {
    TestWorld world;
    auto holder = SqlCipherConnection::open(world.registryPath(), world.password());
    holder->executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    TJrnlUsersDataModule users(world.dataFolder());
    try {
        signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
        QFAIL("registered while another program held the registry");
    } catch (const DataError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("正被其他程序使用")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("INSERT")) && !e.message().contains(QStringLiteral("BEGIN")),
                 qPrintable(e.message()));
    }
    holder->executeScript(QStringLiteral("ROLLBACK"));
    QVERIFY(!CurUser.Logined);
    QCOMPARE(QDir(world.dataFolder().usersDataPath()).entryList(QDir::Files), QStringList());

    signUp(users, QStringLiteral("Alice"), QStringLiteral("pw"));
    QVERIFY(CurUser.Logined);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == ChildFlag)
        return registerUsers(arguments.at(2), arguments.mid(3));
    TestRegistrationRace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registrationrace.moc"
