#include "util/UserFixtures.h"

#include "users/UserRegistry.h"
#include "util/TestWorld.h"

#include <QFileInfo>
#include <QTest>

UserProfile sentinelUser() {
    UserProfile user;
    user.Name = QStringLiteral("before");
    user.Pass = QStringLiteral("before-pass");
    user.Position = QStringLiteral("旧职位");
    user.Logined = false;
    user.FileName = QStringLiteral("00000001.mdb");
    user.Project = QStringLiteral("旧项目");
    user.UserNotes = QStringList{QStringLiteral("stale note"), QStringLiteral("旧的")};
    return user;
}

bool sameUser(const UserProfile& a, const UserProfile& b) {
    return a.Name == b.Name && a.Pass == b.Pass && a.Position == b.Position && a.Logined == b.Logined &&
           a.FileName == b.FileName && a.Project == b.Project && a.UserNotes == b.UserNotes;
}

bool signUp(UserRegistry& users, const QString& name, const QString& pass, const QString& position,
            const QString& project, const QStringList& notes) {
    CurUser = UserProfile{};
    CurUser.Name = name;
    CurUser.Pass = pass;
    CurUser.Position = position;
    CurUser.Project = project;
    CurUser.UserNotes = notes;
    return users.addUser();
}

QString registerWithDiary(const TestWorld& world, UserRegistry& users, const QString& name, const QString& pass,
                          const QString& position, const QString& project, const QStringList& notes) {
    signUp(users, name, pass, position, project, notes);
    const QString fileName = CurUser.FileName;
    if (!QFileInfo::exists(world.path(QStringLiteral("UsersData/")) + fileName))
        QTest::qFail("registration made no diary", __FILE__, __LINE__);
    CurUser = UserProfile{};
    return fileName;
}
