#pragma once

#include "shell/UnitJrnlGlobal.h"

#include <QString>
#include <QStringList>

class TestWorld;
class TJrnlUsersDataModule;

// A sign-in state that no dialog or registry operation would produce by itself,
// to see that it is left alone.
TJrnlUser sentinelUser();
bool sameUser(const TJrnlUser& a, const TJrnlUser& b);

// Registers a user through the registry; CurUser is left as AddUser leaves it.
void signUp(TJrnlUsersDataModule& users, const QString& name, const QString& pass, const QString& position = {},
            const QString& project = {}, const QStringList& notes = {});
// Registers a user, which makes his diary; nobody is signed in afterwards.
// Returns his diary file name.
QString registerWithDiary(const TestWorld& world, TJrnlUsersDataModule& users, const QString& name, const QString& pass,
                          const QString& position = {}, const QString& project = {}, const QStringList& notes = {});
