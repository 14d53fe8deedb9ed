#pragma once

#include "core/Session.h"

#include <QString>
#include <QStringList>
#include <optional>

class TestWorld;
class UserRegistry;

// A user that no dialog or registry operation would produce by itself, to see
// that a session is left alone.
UserProfile sentinelUser();
bool sameUser(const UserProfile& a, const UserProfile& b);

// Registers a user through the registry: the user as registered, nothing when
// the name is taken.
std::optional<UserProfile> signUp(UserRegistry& users, const QString& name, const QString& pass,
                                  const QString& position = {}, const QString& project = {},
                                  const QStringList& notes = {});
// Registers a user, which makes his diary. Returns his diary file name.
QString registerWithDiary(const TestWorld& world, UserRegistry& users, const QString& name, const QString& pass,
                          const QString& position = {}, const QString& project = {}, const QStringList& notes = {});
