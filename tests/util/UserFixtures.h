#pragma once

#include "core/Session.h"

#include <QString>
#include <QStringList>

class TestWorld;
class UserRegistry;

// A sign-in state that no dialog or registry operation would produce by itself,
// to see that it is left alone.
UserProfile sentinelUser();
bool sameUser(const UserProfile& a, const UserProfile& b);

// Registers a user through the registry; CurUser is left as addUser leaves it.
// False when the name is taken.
bool signUp(UserRegistry& users, const QString& name, const QString& pass, const QString& position = {},
            const QString& project = {}, const QStringList& notes = {});
// Registers a user, which makes his diary; nobody is signed in afterwards.
// Returns his diary file name.
QString registerWithDiary(const TestWorld& world, UserRegistry& users, const QString& name, const QString& pass,
                          const QString& position = {}, const QString& project = {}, const QStringList& notes = {});
