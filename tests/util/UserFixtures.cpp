/*
 * User helpers: a profile filled with recognisable values, equality over five fields, and
 * registration through UserRegistry::addUser. registerWithDiary fails the running test when
 * registration gives no profile, or when the diary it names is missing from UsersData.
 */
#include "util/UserFixtures.h"

#include "users/UserRegistry.h"
#include "util/TestWorld.h"

#include <QFileInfo>
#include <QTest>

UserProfile sentinelUser() {
    UserProfile user;
    user.name = QStringLiteral("before");
    user.position = QStringLiteral("旧职位");
    user.fileName = QStringLiteral("00000001.mdb");
    user.project = QStringLiteral("旧项目");
    user.notes = QStringList{QStringLiteral("stale note"), QStringLiteral("旧的")};
    return user;
}

// Compares name, position, fileName, project and notes.
bool sameUser(const UserProfile& a, const UserProfile& b) {
    return a.name == b.name && a.position == b.position && a.fileName == b.fileName && a.project == b.project &&
           a.notes == b.notes;
}

// fileName is left empty here; whatever addUser returns, including no profile, is passed back.
std::optional<UserProfile> signUp(UserRegistry& users, const QString& name, const QString& pass,
                                  const QString& position, const QString& project, const QStringList& notes) {
    UserProfile user;
    user.name = name;
    user.position = position;
    user.project = project;
    user.notes = notes;
    return users.addUser(user, pass);
}

QString registerWithDiary(const TestWorld& world, UserRegistry& users, const QString& name, const QString& pass,
                          const QString& position, const QString& project, const QStringList& notes) {
    const std::optional<UserProfile> user = signUp(users, name, pass, position, project, notes);
    const QString fileName = user ? user->fileName : QString();
    // With no profile the name is empty, so the check fails before the file is looked for.
    if (fileName.isEmpty() || !QFileInfo::exists(world.path(QStringLiteral("UsersData/")) + fileName))
        QTest::qFail("registration made no diary", __FILE__, __LINE__);
    return fileName;
}
